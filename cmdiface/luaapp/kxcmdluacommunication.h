#ifndef CMDIFACE_LUAAPP_KXCMDLUACOMMUNICATION_H
#define CMDIFACE_LUAAPP_KXCMDLUACOMMUNICATION_H

// C entries of the robot programs' TCP sockets for the rest of the controller.
// The flags reach the state packet through GetSocketTimeout
// (cmdiface/clientlink/kxcmdfbkgetters.h).

// Shuts down and closes every client slot, the listening socket and every
// accepted client; the server count becomes 0. Safe while a program thread is
// blocked on one of them (its receive, accept or send returns). A close while
// the motion issue is blocked, as every stop and fault route does first, is a
// stop's: a socket built-in it ends, or that meets a socket it closed, ends
// its line with the stopped error (14), never with a result.
int TCP_SocketClose(void);
// Called by a command line's thread as the line begins: from then on its
// socket built-ins count the stop closes from the line's start, not from
// their own. A stop closes the sockets before the line's stop hook is set,
// so a call that begins between the two would see no close of its own and
// run on with the closed socket's result.
void SocketLineBegin(void);
// Clears the connect and read time-out flags.
void SocketTimeoutClear(void);

// The limit of an outgoing XML-RPC call, connecting and answering together,
// in ms; 0 restores the default of 30 s. A call that runs out fails as a
// transport failure.
void XmlrpcClientCallSetTimeout(unsigned ms);

#endif
