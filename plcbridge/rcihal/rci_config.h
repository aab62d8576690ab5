#ifndef PLCBRIDGE_RCIHAL_RCI_CONFIG_H
#define PLCBRIDGE_RCIHAL_RCI_CONFIG_H

// The robot's configuration as the bridge loads it once at start-up: robot
// type, joint soft limits, the DH set of the type, dynamics, and the 20 tool,
// work-object and payload entries of the controller's web databases.

#include <pthread.h>
#include <stdint.h>

namespace plcbridge {

#define USER_CFG "/usr/local/etc/controller/user.config"
#define SPEED_CFG "/usr/local/etc/controller/speed.config"
#define DHPARA_CFG "/usr/local/etc/controller/rci_dhpara.config"
#define EX_DEVICE_CFG "/usr/local/etc/controller/ex_device.config"
#define DB_TOOL_COORDINATE_SYSTEM "/usr/local/etc/web/file/cdsystem/coordinate_system.db"
#define DB_FRAME_COORDINATE_SYSTEM "/usr/local/etc/web/file/cdsystem/wobj_coordinate_system.db"
#define DB_LOAD_CONFIG "/usr/local/etc/web/file/cdsystem/load.db"

#define ROBOT_TABLE_ENTRIES 20

#pragma pack(push, 1)
struct TOOL_COORDINATE_SYSTEM {
    float x, y, z, rx, ry, rz;
    unsigned char ID;
    unsigned char loadNo;
};
struct FRAME_COORDINATE_SYSTEM {
    float x, y, z, rx, ry, rz;
    unsigned char referenceFrame;
};
#pragma pack(pop)

struct LOAD_CONFIG {
    float x, y, z, weight;
};

struct ROBOT_COORDINATE_SYSTEM {
    TOOL_COORDINATE_SYSTEM tool_coordinate_system[ROBOT_TABLE_ENTRIES];
    FRAME_COORDINATE_SYSTEM frame_coordinate_system[ROBOT_TABLE_ENTRIES];
    LOAD_CONFIG load_config[ROBOT_TABLE_ENTRIES];
};

struct ROBOT_CTRL_PARAM {
    float AccelerationReference;
    float DecelerationReference;
    float JerkReference;
    float VelocityReference;
    float AccelerationRate;
    float DecelerationRate;
    float JerkRate;
    float VelocityRate;
    int flag_377;
    ROBOT_COORDINATE_SYSTEM robot_coordinate_system;
    int toolNo, frameNo, loadNo;
    int enableFlag, preExecutionMode;
    int robotType;
    int stopCMDFlag, robot_ctrl_mode, interruptCMDFlag, stopJogFlag, logLevel;
};

struct ROBOT_SWLimit {
    float jointLowerLimit[6];
    float jointUpperLimit[6];
};

struct ROBOT_DH_PARAMETER {
    float A[6];
    float Alpha[6];
    float D[6];
    float Theta[6];
};

// The bridge's interface and mode record; the fieldbus selection fills the
// interface fields, the controller link the rest.
struct RCI_CTRL_PARAM {
    pthread_t rci_ctrl_thread_t;
    int inf_type;
    int inf_param[2];
    int rci_state;
    int remote_ctrl_interface_state;
    uint8_t OPMode;  // operation mode last reported to the library
    int32_t changeRemoteCtrl;
    int32_t stopCmdFlag;
};

extern ROBOT_CTRL_PARAM m_robot_ctrl_param;
extern ROBOT_SWLimit m_robot_swlimit;
extern ROBOT_DH_PARAMETER m_robotDHParam;
extern RCI_CTRL_PARAM rci_ctrl_param;

int kxRCIHALInit(void);
int kxRCIHALInitRobotType(const char *fileName, int *robotType);
int kxRCIHALInitSWLimits(const char *fileName);
int kxRCIHALInitDHConfig(const char *fileName, int robotType);
int kxRCIHALInitCoordinateSystem(void);
int kxRCIHALInitLoad(void);
int kxRCIHALInitSpeed(void);

}  // namespace plcbridge

#endif
