#include "plcbridge/fieldbus/abcc_setup.h"
#include "plcbridge/fieldbus/abcc_setup_testhooks.h"

#include <stdio.h>
#include <string.h>

namespace plcbridge {

int appl_eUserInitState = APPL_ABCC_USER_INIT_IDLE;
int appl_eReadExceptionState = APPL_NO_EXCEPTION;
int appl_fUserInitWaitForResp;
int appl_fExceptionWaitForResp;
int appl_fUnexpectedError;
int appl_fNwSupportsNodeId;
int appl_fNwSupportsBaudRate;
uint8_t appl_bNwNodeAddress;
// The module's default address; the last byte takes the address switch.
uint8_t appl_abNwIpAddress[4] = {192, 168, 0, 0};
uint8_t appl_bNwBaudRate;
int appl_fSetAddr;
int appl_fSetBaudRate;
uint8_t appl_bLastSetNwNodeAddress;
uint8_t appl_bLastSetNwIpAddress;
uint8_t appl_bLastSetNwBaudRate;

// Objects, attributes and instances of the module's object model.
enum {
    NW_ATTR_TYPE_TEXT = 2,
    ANB_ATTR_FW_VERSION = 2,
    ANB_ATTR_SERIAL_NUM = 3,
    ANB_ATTR_EXCEPTION = 6,
    NW_ATTR_EXCEPTION_INFO = 7,
    NC_ATTR_VALUE = 5,
    NC_INST_NODE_ADDRESS = 1,
    NC_INST_BAUD_RATE = 2,
    NC_INST_IP_ADDRESS = 3,
};

static int NodeIdSettable(uint16_t type)
{
    switch (type) {
    case 0x0001: case 0x0005: case 0x0020: case 0x0025: case 0x0065:
    case 0x0087: case 0x0090: case 0x0095: case 0x009F:
        return 1;
    default:
        return 0;
    }
}

static int BaudRateSettable(uint16_t type) { return type == 0x0020 || type == 0x0025 || type == 0x0090; }

void APPL_UnexpectedError(void) { appl_fUnexpectedError = 1; }

void APPL_SetAddress(uint8_t value)
{
    appl_abNwIpAddress[3] = value;
    appl_bNwNodeAddress = value;
    appl_fSetAddr = 1;
    APP_HwConfAddress(1);
}

void APPL_SetBaudrate(uint8_t value)
{
    appl_bNwBaudRate = value;
    appl_fSetBaudRate = 1;
}

void AbccSetupRestart(void)
{
    appl_eUserInitState = APPL_ABCC_USER_INIT_IDLE;
    appl_eReadExceptionState = APPL_NO_EXCEPTION;
    appl_fUserInitWaitForResp = 0;
    appl_fExceptionWaitForResp = 0;
}

void AbccSetupResetForTest(void)
{
    AbccSetupRestart();
    appl_fUnexpectedError = 0;
    appl_fNwSupportsNodeId = appl_fNwSupportsBaudRate = 0;
    appl_bNwNodeAddress = appl_bNwBaudRate = 0;
    appl_abNwIpAddress[0] = 192;
    appl_abNwIpAddress[1] = 168;
    appl_abNwIpAddress[2] = 0;
    appl_abNwIpAddress[3] = 0;
    appl_fSetAddr = appl_fSetBaudRate = 0;
    appl_bLastSetNwNodeAddress = appl_bLastSetNwIpAddress = appl_bLastSetNwBaudRate = 0;
}

// Sends a prepared command: 0 when sent, else an unexpected error.
static int Send(IDL_CTRL_HDL hCtrl, ABP_MsgType *msg, ABCC_MsgHandlerFuncType handler)
{
    if (ABCC_SendCmdMsg(hCtrl, msg, handler) == 0) return 1;
    APPL_UnexpectedError();
    return 0;
}

int SetSw1Sw2NcInstance(IDL_CTRL_HDL hCtrl, uint16_t instance, uint8_t value, ABCC_MsgHandlerFuncType handler)
{
    ABP_MsgType *msg = ABCC_GetCmdMsgBuffer(hCtrl);
    if (msg == nullptr) return 0;
    ABCC_SetByteAttribute(msg, ABP_OBJ_NUM_NC, instance, NC_ATTR_VALUE, value, ABCC_GetNewSourceId(hCtrl));
    if (!Send(hCtrl, msg, handler)) return 0;
    appl_fUserInitWaitForResp = 1;
    return 1;
}

int SetIpAddressNcInstance(IDL_CTRL_HDL hCtrl, ABCC_MsgHandlerFuncType handler)
{
    ABP_MsgType *msg = ABCC_GetCmdMsgBuffer(hCtrl);
    if (msg == nullptr) return 0;
    ABCC_SetMsgHeader(msg, ABP_OBJ_NUM_NC, NC_INST_IP_ADDRESS, NC_ATTR_VALUE, ABP_CMD_SET_ATTR, 4,
                      ABCC_GetNewSourceId(hCtrl));
    ABCC_SetMsgString(msg, reinterpret_cast<const char *>(appl_abNwIpAddress), 4, 0);
    if (!Send(hCtrl, msg, handler)) return 0;
    appl_fUserInitWaitForResp = 1;
    return 1;
}

// One reading step: get an attribute; the wait flag is set once it is sent.
static void GetAttribute(IDL_CTRL_HDL hCtrl, uint8_t obj, uint8_t attr, ABCC_MsgHandlerFuncType handler,
                         int *waitFlag)
{
    ABP_MsgType *msg = ABCC_GetCmdMsgBuffer(hCtrl);
    if (msg == nullptr) return;  // no free buffer: again next pass
    ABCC_GetAttribute(msg, obj, 1, attr, ABCC_GetNewSourceId(hCtrl));
    // A command that could not be sent has no response to wait for.
    *waitFlag = Send(hCtrl, msg, handler);
}

void RunUserInitSM(IDL_CTRL_HDL hCtrl)
{
    if (appl_fUserInitWaitForResp) return;
    switch (appl_eUserInitState) {
    case APPL_ABCC_USER_NW_TYPE:
        GetAttribute(hCtrl, ABP_OBJ_NUM_NW, NW_ATTR_TYPE_TEXT, HandleUserInitResp, &appl_fUserInitWaitForResp);
        break;
    case APPL_ABCC_USER_FIRMWARE:
        GetAttribute(hCtrl, ABP_OBJ_NUM_ANB, ANB_ATTR_FW_VERSION, HandleUserInitResp, &appl_fUserInitWaitForResp);
        break;
    case APPL_ABCC_USER_SERIAL_NO:
        GetAttribute(hCtrl, ABP_OBJ_NUM_ANB, ANB_ATTR_SERIAL_NUM, HandleUserInitResp, &appl_fUserInitWaitForResp);
        if (appl_fUserInitWaitForResp) printf("Network type %x\n", ABCC_NetworkType(hCtrl));
        break;
    case APPL_ABCC_USER_INIT_NODE_ID:
        if (appl_fNwSupportsNodeId && appl_fSetAddr) {
            if (SetSw1Sw2NcInstance(hCtrl, NC_INST_NODE_ADDRESS, appl_bNwNodeAddress, HandleUserInitResp))
                appl_bLastSetNwNodeAddress = appl_bNwNodeAddress;
        } else {
            appl_eUserInitState = APPL_ABCC_USER_INIT_IP_ADDR;
        }
        break;
    case APPL_ABCC_USER_INIT_IP_ADDR:
        if (!appl_fNwSupportsNodeId && appl_fSetAddr && appl_abNwIpAddress[3] != 0) {
            if (SetIpAddressNcInstance(hCtrl, HandleUserInitResp)) appl_bLastSetNwIpAddress = appl_abNwIpAddress[3];
        } else {
            appl_eUserInitState = APPL_ABCC_USER_INIT_BAUD_RATE;
        }
        break;
    case APPL_ABCC_USER_INIT_BAUD_RATE:
        if (appl_fNwSupportsBaudRate && appl_fSetBaudRate) {
            if (SetSw1Sw2NcInstance(hCtrl, NC_INST_BAUD_RATE, appl_bNwBaudRate, HandleUserInitResp))
                appl_bLastSetNwBaudRate = appl_bNwBaudRate;
        } else {
            appl_eUserInitState = APPL_ABCC_USER_INIT_COMPLETE;
        }
        break;
    case APPL_ABCC_USER_INIT_COMPLETE:
        ABCC_UserInitComplete(hCtrl);
        appl_eUserInitState = APPL_ABCC_USER_INIT_DONE;
        break;
    default:  // idle or done
        break;
    }
}

void HandleUserInitResp(IDL_CTRL_HDL, ABP_MsgType *psMsg)
{
    if (ABCC_VerifyMessage(psMsg) != 0) {
        APPL_UnexpectedError();
        return;
    }
    uint8_t b[4] = {};
    switch (appl_eUserInitState) {
    case APPL_ABCC_USER_NW_TYPE: {
        char text[ABP_MAX_MSG_DATA_BYTES + 1];
        size_t size = psMsg->sHeader.iDataSize;
        if (size > ABP_MAX_MSG_DATA_BYTES) size = ABP_MAX_MSG_DATA_BYTES;
        memcpy(text, psMsg->abData, size);
        text[size] = '\0';
        printf("\nNetwork type:     %s\n", text);
        break;
    }
    case APPL_ABCC_USER_FIRMWARE:
        for (uint16_t i = 0; i < 3; ++i) ABCC_GetMsgData8(psMsg, &b[i], i);
        printf("\nFirmware version: %d.%.2d build %d\n", b[0], b[1], b[2]);
        break;
    case APPL_ABCC_USER_SERIAL_NO:
        for (uint16_t i = 0; i < 4; ++i) ABCC_GetMsgData8(psMsg, &b[i], i);
        printf("\nSerial number:    %X:%X:%X:%X\n\n", b[3], b[2], b[1], b[0]);
        break;
    default:  // the setting steps print nothing
        break;
    }
    appl_fUserInitWaitForResp = 0;
    if (appl_eUserInitState >= APPL_ABCC_USER_NW_TYPE && appl_eUserInitState < APPL_ABCC_USER_INIT_COMPLETE)
        ++appl_eUserInitState;
}

void ReadException(IDL_CTRL_HDL) { appl_eReadExceptionState = APPL_READ_EXCEPTION; }

void RunExceptionSM(IDL_CTRL_HDL hCtrl)
{
    if (appl_fExceptionWaitForResp) return;
    if (appl_eReadExceptionState == APPL_READ_EXCEPTION)
        GetAttribute(hCtrl, ABP_OBJ_NUM_ANB, ANB_ATTR_EXCEPTION, HandleExceptionResp, &appl_fExceptionWaitForResp);
    else if (appl_eReadExceptionState == APPL_READ_EXCEPTION_INFO)
        GetAttribute(hCtrl, ABP_OBJ_NUM_NW, NW_ATTR_EXCEPTION_INFO, HandleExceptionInfoResp,
                     &appl_fExceptionWaitForResp);
}

// An exception response: printed with its first data byte, then the next step.
static void ExceptionStep(ABP_MsgType *psMsg, const char *format, int next)
{
    if (ABCC_VerifyMessage(psMsg) != 0) {
        APPL_UnexpectedError();
        return;
    }
    uint8_t b = 0;
    ABCC_GetMsgData8(psMsg, &b, 0);
    printf(format, b);
    appl_fExceptionWaitForResp = 0;
    appl_eReadExceptionState = next;
}

void HandleExceptionResp(IDL_CTRL_HDL, ABP_MsgType *psMsg)
{
    ExceptionStep(psMsg, "Exception Code:    %X:\n\n", APPL_READ_EXCEPTION_INFO);
}

void HandleExceptionInfoResp(IDL_CTRL_HDL, ABP_MsgType *psMsg)
{
    ExceptionStep(psMsg, "Exception Info:    %X:\n\n", APPL_READ_EXCEPTION_DONE);
}

void HandleResp(IDL_CTRL_HDL, ABP_MsgType *psMsg)
{
    if (ABCC_VerifyMessage(psMsg) != 0) APPL_UnexpectedError();
}

void UpdateSwitchValues(IDL_CTRL_HDL hCtrl)
{
    if (appl_abNwIpAddress[3] != appl_bLastSetNwIpAddress && appl_abNwIpAddress[3] != 0 && !appl_fNwSupportsNodeId &&
        appl_fSetAddr) {
        if (SetIpAddressNcInstance(hCtrl, HandleResp)) appl_bLastSetNwIpAddress = appl_abNwIpAddress[3];
    } else if (appl_bNwNodeAddress != appl_bLastSetNwNodeAddress && appl_fNwSupportsNodeId && appl_fSetAddr) {
        if (SetSw1Sw2NcInstance(hCtrl, NC_INST_NODE_ADDRESS, appl_bNwNodeAddress, HandleResp))
            appl_bLastSetNwNodeAddress = appl_bNwNodeAddress;
    }
    if (appl_bNwBaudRate != appl_bLastSetNwBaudRate && appl_fNwSupportsBaudRate && appl_fSetBaudRate) {
        if (SetSw1Sw2NcInstance(hCtrl, NC_INST_BAUD_RATE, appl_bNwBaudRate, HandleResp))
            appl_bLastSetNwBaudRate = appl_bNwBaudRate;
    }
}

}  // namespace plcbridge

extern "C" void ABCC_CbfUserInitReq(IDL_CTRL_HDL hCtrl)
{
    uint16_t type = ABCC_NetworkType(hCtrl);
    plcbridge::appl_fNwSupportsNodeId = plcbridge::NodeIdSettable(type);
    plcbridge::appl_fNwSupportsBaudRate = plcbridge::BaudRateSettable(type);
    if (plcbridge::appl_eUserInitState == plcbridge::APPL_ABCC_USER_INIT_IDLE)
        plcbridge::appl_eUserInitState = plcbridge::APPL_ABCC_USER_NW_TYPE;
}
