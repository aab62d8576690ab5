#ifndef PLCBRIDGE_FIELDBUS_ABCC_SETUP_H
#define PLCBRIDGE_FIELDBUS_ABCC_SETUP_H

// The module's set-up messages: the user initialisation the driver asks for
// in set-up (network type, firmware, serial number, the switch values, then
// completion), the exception reading, and the later update of changed switch
// values. The handler advances each by one step per pass.

#include <stdint.h>

#include "abcc.h"

namespace plcbridge {

enum APPL_AbccUserInitState {
    APPL_ABCC_USER_INIT_IDLE = 0,
    APPL_ABCC_USER_NW_TYPE = 1,
    APPL_ABCC_USER_FIRMWARE = 2,
    APPL_ABCC_USER_SERIAL_NO = 3,
    APPL_ABCC_USER_INIT_NODE_ID = 4,
    APPL_ABCC_USER_INIT_IP_ADDR = 5,
    APPL_ABCC_USER_INIT_BAUD_RATE = 6,
    APPL_ABCC_USER_INIT_COMPLETE = 7,
    APPL_ABCC_USER_INIT_DONE = 8,
};

enum appl_ReadExceptionState {
    APPL_NO_EXCEPTION = 0,
    APPL_READ_EXCEPTION = 1,
    APPL_READ_EXCEPTION_INFO = 2,
    APPL_READ_EXCEPTION_DONE = 3,
};

extern int appl_eUserInitState;
extern int appl_eReadExceptionState;
extern int appl_fUserInitWaitForResp;
extern int appl_fExceptionWaitForResp;
// Never cleared: the handler ends the thread on it.
extern int appl_fUnexpectedError;
extern int appl_fNwSupportsNodeId;
extern int appl_fNwSupportsBaudRate;
// Switch values and the values last sent to the module.
extern uint8_t appl_bNwNodeAddress;
extern uint8_t appl_abNwIpAddress[4];
extern uint8_t appl_bNwBaudRate;
extern int appl_fSetAddr;
extern int appl_fSetBaudRate;
extern uint8_t appl_bLastSetNwNodeAddress;
extern uint8_t appl_bLastSetNwIpAddress;
extern uint8_t appl_bLastSetNwBaudRate;

void RunUserInitSM(IDL_CTRL_HDL hCtrl);
void ReadException(IDL_CTRL_HDL hCtrl);
void RunExceptionSM(IDL_CTRL_HDL hCtrl);
void UpdateSwitchValues(IDL_CTRL_HDL hCtrl);
// Attribute 5 of a network configuration instance with one byte: 1 when
// sent, 0 when no buffer was free or the send failed (an unexpected error).
int SetSw1Sw2NcInstance(IDL_CTRL_HDL hCtrl, uint16_t instance, uint8_t value, ABCC_MsgHandlerFuncType handler);
// The IP address into instance 3; results as above.
int SetIpAddressNcInstance(IDL_CTRL_HDL hCtrl, ABCC_MsgHandlerFuncType handler);
void HandleUserInitResp(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg);
void HandleExceptionResp(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg);
void HandleExceptionInfoResp(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg);
void HandleResp(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg);

// Switch-value entry points; nothing in the program calls them.
void APPL_SetAddress(uint8_t value);
void APPL_SetBaudrate(uint8_t value);
void APPL_UnexpectedError(void);

// The sequences back to their first steps with both wait flags clear.
void AbccSetupRestart(void);

}  // namespace plcbridge

#endif
