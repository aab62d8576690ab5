#ifndef PLATFORM_ABCC_ABCC_H
#define PLATFORM_ABCC_ABCC_H

// The slave module's driver interface as the PLC bridge uses it: controller
// handle, start-up and shutdown, the event triggers and periodic work, the
// command and response messages, the application data object and the
// application object's few entries. The driver calls back into the
// application by the ABCC_Cbf* names below. Behind it is the simulated module
// of abccsim.h.

#include <stdint.h>

extern "C" {

// Controller handle of the carrier's PCI kit.
typedef uint32_t IDL_CTRL_HDL;

// Module states.
typedef enum ABP_AnbStateType {
    ABP_ANB_STATE_SETUP = 0,
    ABP_ANB_STATE_NW_INIT = 1,
    ABP_ANB_STATE_WAIT_PROCESS = 2,
    ABP_ANB_STATE_IDLE = 3,
    ABP_ANB_STATE_PROCESS_ACTIVE = 4,
    ABP_ANB_STATE_ERROR = 5,
    ABP_ANB_STATE_EXCEPTION = 7,
} ABP_AnbStateType;

typedef enum ABCC_CommunicationStateType {
    ABCC_NOT_READY_FOR_COMMUNICATION = 0,
    ABCC_READY_FOR_COMMUNICATION = 1,
    ABCC_COMMUNICATION_ERROR = 2,
} ABCC_CommunicationStateType;

// Event bits of ABCC_CbfEvent.
#define ABCC_EVENT_RDPDI 0x01
#define ABCC_EVENT_RDMSGI 0x02
#define ABCC_EVENT_WRMSG 0x04
#define ABCC_EVENT_STATUS 0x08

// Message header bits and object numbers.
#define ABP_MSG_HEADER_C_BIT 0x40  // a command (clear in a response)
#define ABP_MSG_HEADER_E_BIT 0x80  // an error response
#define ABP_CMD_GET_ATTR 0x01
#define ABP_CMD_SET_ATTR 0x02
#define ABP_CMD_RESET 0x05
#define ABP_ERR_UNSUP_OBJ 0x03
#define ABP_OBJ_NUM_ANB 1
#define ABP_OBJ_NUM_NW 3
#define ABP_OBJ_NUM_NC 4
#define ABP_OBJ_NUM_APPD 254
#define ABP_OBJ_NUM_APP 255
#define ABP_MAX_MSG_DATA_BYTES 1524

// ADI data types and descriptors.
#define ABP_UINT16 5
#define AD_DESC_GET 0x01
#define AD_DESC_SET 0x02
#define AD_DESC_MAP_WRITE 0x08  // mappable as write process data
#define AD_DESC_MAP_READ 0x10   // mappable as read process data

#pragma pack(push, 1)
struct ABP_MsgHeaderType {
    uint16_t iDataSize;
    uint8_t bSourceId;
    uint8_t bDestObj;
    uint16_t iInstance;
    uint8_t bCmd;       // command code with the C and E bits
    uint8_t bCmdExt0;   // attribute
    uint8_t bCmdExt1;
    uint8_t bReserved;
};
struct ABP_MsgType {
    ABP_MsgHeaderType sHeader;
    uint8_t abData[ABP_MAX_MSG_DATA_BYTES];
};
#pragma pack(pop)

// One application data instance offered to the network.
struct AD_AdiEntryType {
    uint16_t iInstance;
    const char *pacName;
    uint8_t bDataType;
    uint8_t bNumOfElements;
    uint8_t bDesc;
    void *pxValuePtr;  // bNumOfElements values of bDataType
    uint16_t iMinValue, iMaxValue, iDefaultValue;
};

typedef enum PD_DirType { PD_READ = 0, PD_WRITE = 1, PD_END_MAP = 2 } PD_DirType;

// One entry of the default process-data map; instance 0xFFFF ends it.
struct AD_DefaultMapType {
    uint16_t iInstance;
    PD_DirType eDir;
    uint8_t bNumElem;
    uint8_t bElemStartIndex;
};
#define AD_DEFAULT_MAP_ALL_ELEM 0xFF
#define AD_MAP_END_ENTRY 0xFFFF

typedef void (*ABCC_MsgHandlerFuncType)(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg);

// ---- controller and driver ----
int ABCC_OpenController(uint32_t hwIndex, void *hwParams, IDL_CTRL_HDL *hCtrl);  // 1: opened
int ABCC_HwInit(IDL_CTRL_HDL hCtrl);                                             // 0: ready
int ABCC_ModuleDetect(IDL_CTRL_HDL hCtrl);                                       // 1: present
int ABCC_StartDriver(IDL_CTRL_HDL hCtrl, uint32_t maxStartupTimeMs);             // 0: started
void ABCC_HWReleaseReset(IDL_CTRL_HDL hCtrl);
void ABCC_HWReset(IDL_CTRL_HDL hCtrl);
ABCC_CommunicationStateType ABCC_isReadyForCommunication(IDL_CTRL_HDL hCtrl);
void ABCC_TriggerRdPdUpdate(IDL_CTRL_HDL hCtrl);
void ABCC_TriggerReceiveMessage(IDL_CTRL_HDL hCtrl);
void ABCC_TriggerTransmitMessage(IDL_CTRL_HDL hCtrl);
void ABCC_TriggerAnbStatusUpdate(IDL_CTRL_HDL hCtrl);
void ABCC_TriggerWrPdUpdate(IDL_CTRL_HDL hCtrl);
void ABCC_RunDriver(IDL_CTRL_HDL hCtrl);
void ABCC_RunTimerSystem(IDL_CTRL_HDL hCtrl, int16_t elapsedMs);
void ABCC_ShutdownDriver(IDL_CTRL_HDL hCtrl);
void ABCC_CloseController(IDL_CTRL_HDL *hCtrl);
int ABCC_SendRespMsg(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg);  // 0: sent

// ---- messages ----
ABP_MsgType *ABCC_GetCmdMsgBuffer(IDL_CTRL_HDL hCtrl);  // nullptr: none free
uint8_t ABCC_GetNewSourceId(IDL_CTRL_HDL hCtrl);
void ABCC_GetAttribute(ABP_MsgType *psMsg, uint8_t bObj, uint16_t iInst, uint8_t bAttr, uint8_t bSourceId);
void ABCC_SetByteAttribute(ABP_MsgType *psMsg, uint8_t bObj, uint16_t iInst, uint8_t bAttr, uint8_t bVal,
                           uint8_t bSourceId);
void ABCC_SetMsgHeader(ABP_MsgType *psMsg, uint8_t bObj, uint16_t iInst, uint8_t bAttr, uint8_t bCmd,
                       uint16_t iDataSize, uint8_t bSourceId);
void ABCC_SetMsgString(ABP_MsgType *psMsg, const char *pcString, uint16_t iNumChar, uint16_t iOctetOffset);
// 0 when sent; the handler gets the response later, inside ABCC_RunDriver.
int ABCC_SendCmdMsg(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg, ABCC_MsgHandlerFuncType pnHandler);
int ABCC_VerifyMessage(const ABP_MsgType *psMsg);  // 0: a response without error
void ABCC_GetMsgData8(const ABP_MsgType *psMsg, uint8_t *pbData, uint16_t iOctetOffset);
void ABCC_UserInitComplete(IDL_CTRL_HDL hCtrl);
uint16_t ABCC_NetworkType(IDL_CTRL_HDL hCtrl);

// ---- application data object ----
int AD_Init(const AD_AdiEntryType *psAdiEntry, uint16_t iNumAdi, const AD_DefaultMapType *psDefaultMap);  // 0: ready
// Hands over the lists; 16-bit values are swapped when the network is big-endian.
uint16_t AD_AdiMappingReq(IDL_CTRL_HDL hCtrl, const AD_AdiEntryType **ppsAdiEntry,
                          const AD_DefaultMapType **ppsDefaultMap);
void AD_UpdatePdReadData(IDL_CTRL_HDL hCtrl, const void *pxReadPd);
int AD_UpdatePdWriteData(IDL_CTRL_HDL hCtrl, void *pxWritePd);  // 1: data written
void AD_RemapDone(IDL_CTRL_HDL hCtrl);
void AD_ProcObjectRequest(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg);

// ---- application object ----
int APP_GetCandidateFwAvailable(void);  // 1: a firmware update is waiting
// Answers a command to the application object; a reset request calls APPL_Reset.
void APP_ProcessCmdMsg(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg);
void APP_HwConfAddress(int fHwConfAddress);

// ---- the application's callbacks (the driver refers to them weakly) ----
uint16_t ABCC_CbfAdiMappingReq(IDL_CTRL_HDL hCtrl, const AD_AdiEntryType **ppsAdiEntry,
                               const AD_DefaultMapType **ppsDefaultMap);
void ABCC_CbfNewReadPd(IDL_CTRL_HDL hCtrl, void *pxReadPd);
int ABCC_CbfUpdateWriteProcessData(IDL_CTRL_HDL hCtrl, void *pxWritePd);
void ABCC_CbfRemapDone(IDL_CTRL_HDL hCtrl);
void ABCC_CbfEvent(IDL_CTRL_HDL hCtrl, uint16_t iEvents);
void ABCC_CbfAnbStateChanged(IDL_CTRL_HDL hCtrl, ABP_AnbStateType eNewAnbState);
void ABCC_CbfUserInitReq(IDL_CTRL_HDL hCtrl);
void ABCC_CbfReceiveMsg(IDL_CTRL_HDL hCtrl, ABP_MsgType *psReceivedMsg);
void ABCC_CbfDriverError(IDL_CTRL_HDL hCtrl, int eSeverity, int iErrorCode, uint32_t lAddInfo);
void ABCC_CbfWdTimeout(IDL_CTRL_HDL hCtrl);
void ABCC_CbfWdTimeoutRecovered(IDL_CTRL_HDL hCtrl);
// The network asked for a reset.
void APPL_Reset(void);
}

#endif
