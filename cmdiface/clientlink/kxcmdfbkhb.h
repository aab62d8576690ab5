#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKHB_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKHB_H

// Heartbeat command and state packets and the PLC exchange variables.

#include <stdbool.h>
#include <stdint.h>

#pragma pack(push, 1)
typedef struct _ROBOT_HB_CMD_PKG {
    int16_t RB_Info_IoIIn[16];
    float RB_Info_IoAin[16];
    uint32_t SimDI;
    uint32_t SimEXDI;
} ROBOT_HB_CMD_PKG;

typedef struct _ROBOT_HB_STATE_PKG {
    int16_t RB_Info_IoIOut[16];
    float RB_Info_IoAOut[16];
    float RB_Pos_Axis[9];
    float RB_Pos_Vel[9];
    float RB_Pos_Acc[9];
    float RB_Pos_XYZ[6];
    uint32_t RB_ModeStatus;
    float RB_Speed_Percent;
    uint32_t RB_Status;
    uint32_t RBDI;
    uint32_t RBDO;
    uint32_t EXDI;
    uint32_t EXDO;
} ROBOT_HB_STATE_PKG;
#pragma pack(pop)

static_assert(sizeof(ROBOT_HB_CMD_PKG) == 104, "heartbeat command packet is 104 bytes");
static_assert(sizeof(ROBOT_HB_STATE_PKG) == 256, "heartbeat state packet is 256 bytes");

#define PLC_CUST_VAR_COUNT 20
typedef struct _PLC_CUST_VAR {
    bool b8[PLC_CUST_VAR_COUNT];
    uint8_t u8[PLC_CUST_VAR_COUNT];
    uint16_t u16[PLC_CUST_VAR_COUNT];
    int16_t i16[PLC_CUST_VAR_COUNT];
    uint32_t u32[PLC_CUST_VAR_COUNT];
    int32_t i32[PLC_CUST_VAR_COUNT];
    float r32[PLC_CUST_VAR_COUNT];
    double r64[PLC_CUST_VAR_COUNT];
} PLC_CUST_VAR;

extern ROBOT_HB_STATE_PKG rb_hb_state;
// The PLC exchange variables are guarded by this module: other threads go
// through GetPLCCustData and SetPLCCustData.
extern PLC_CUST_VAR plc_cust_var_get;
extern PLC_CUST_VAR plc_cust_var_set;

int GetPLCCustData(PLC_CUST_VAR *var);
// Copies the one value of the named type at index (1 to 20) into the
// variables sent to the client; an unknown type name changes nothing.
int SetPLCCustData(const PLC_CUST_VAR *var, const char *type, int index);
int GetSimDI(uint16_t *value);
int GetSimToolDI(uint16_t *value);

#endif
