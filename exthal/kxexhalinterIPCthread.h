#ifndef EXTHAL_KXEXHALINTERIPCTHREAD_H
#define EXTHAL_KXEXHALINTERIPCTHREAD_H

// Commands of another process on the board, through queues 5432 and 2345.

int interIPC_thread_create(void);
int interIPC_thread_join(void);
void *interIPC_cmd_thread(void *);

#endif
