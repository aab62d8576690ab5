#ifndef PLCBRIDGE_FIELDBUS_ABCC_APPL_H
#define PLCBRIDGE_FIELDBUS_ABCC_APPL_H

// The bridge's application on the slave module: the handler's state machine
// run once per PLC period, the two 128-word application data instances, and
// the process-data exchange that byte-swaps the words around the PLC
// library. The driver's callbacks (ABCC_Cbf*, APPL_Reset) are defined here
// with the names abcc.h gives them.

#include <stdint.h>

#include "abcc.h"

namespace plcbridge {

#define ABCC_ADI_WORDS 128
#define ABCC_IMAGE_SIZE 256
#define ABCC_MODULE_PATH "/usr/local/etc/controller/idlkm_64.ko"
#define ABCC_MODULE_NAME "idlkm"

enum APPL_AbccHandlerStatus {
    APPL_MODULE_NO_ERROR = 0,
    APPL_MODULE_NOT_DETECTED = 1,
    APPL_MODULE_NOT_SUPPORTED = 2,
    APPL_MODULE_NOT_ANSWERING = 3,
    APPL_MODULE_RESET = 4,
    APPL_MODULE_SHUTDOWN = 5,
    APPL_MODULE_UNEXPECTED_ERROR = 6,
};

enum appl_AbccHandlerState {
    APPL_INIT = 0,
    APPL_WAITCOM = 1,
    APPL_RUN = 2,
    APPL_SHUTDOWN = 3,
    APPL_ABCCRESET = 4,
    APPL_DEVRESET = 5,
    APPL_HALT = 6,
};

// The two instances offered to the network: read (PLC to robot) and write.
extern uint16_t U16MapPLC2ROBOT_ADI10[ABCC_ADI_WORDS];
extern uint16_t U16MapROBOT2PLC_ADI20[ABCC_ADI_WORDS];
// The PLC's image in wire order, the read instance as last processed, and
// the answer in the write instance's word order.
extern unsigned char PLC2ROBOTData[ABCC_IMAGE_SIZE];
extern unsigned char InputLast[ABCC_IMAGE_SIZE];
extern unsigned char OutputLast[ABCC_IMAGE_SIZE];

extern appl_AbccHandlerState appl_eAbccHandlerState;
extern ABP_AnbStateType appl_eAnbState;
extern volatile int appl_fRdPdReceivedEvent;
extern volatile int appl_fMsgReceivedEvent;
extern volatile int appl_fTransmitMsgEvent;
extern volatile int appl_fAbccStatusEvent;

// One pass of the handler.
APPL_AbccHandlerStatus APPL_HandleAbcc(IDL_CTRL_HDL hCtrl);
void APPL_Shutdown(void);
void APPL_RestartAbcc(void);
uint16_t APPL_GetNumAdi(void);
// The exchange: the library runs only on a changed read instance.
void Read_AND_Write(void);
// A 16-bit value as two bytes and back: high byte first when mode is 1, low
// byte first otherwise.
void DataToUnchar(unsigned char *buffer, uint16_t value, int mode);
uint16_t DataToUnshort(const unsigned char *buffer, int mode);
// The printed name of a module state ("" outside the table).
const char *AbccAnbStateName(int state);

// One pass of the thread's loop without its sleep: the close request, the
// handler, the driver's timers advanced by the period.
APPL_AbccHandlerStatus AbccThreadPass(IDL_CTRL_HDL hCtrl, int periodMs);
// "PN Device Close", the module released and closed, the kernel module removed.
void AbccCloseSequence(IDL_CTRL_HDL *hCtrl);
void DelayMs(int ms);
// The host-reset hook: nothing to do on this board.
void Reset(void);

}  // namespace plcbridge

#endif
