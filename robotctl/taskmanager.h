#ifndef ROBOTCTL_TASKMANAGER_H
#define ROBOTCTL_TASKMANAGER_H

// The task manager: its state record, its thread identifiers, the interpreter
// flags, start-up and shutdown, the command dispatchers and the Lua
// interpreter threads.

#include <pthread.h>
#include <atomic>
#include <stdint.h>

#include <lua5.2/lua.hpp>

#include "basetools_types.h"
#include "luaruntime_types.h"
#include "motioncontroller_types.h"
#include "motiondata_types.h"

typedef struct {
    uint16_t exceptions_id;
    char lua_program_name[255];
    uint8_t is_enable;
    uint8_t is_param_init;
    uint8_t is_exceptions_lua_program;
} ROBOT_EXCEPTIONS_PARAM;

typedef struct {
    char sensor_ip[30];
    uint16_t port;
    int sample_period;
    uint8_t coordsys_type;
    uint8_t protocol_id;
} LASER_SENSOR_CONFIG;

typedef struct {
    uint8_t is_NoArcDetect;
    int NoArcDetectTime;
    uint8_t ArcStartSuccess;
    uint8_t last_ArcStartSuccess;
    uint8_t is_NoArcFlag;
    uint8_t welding_recover;
    uint8_t welding_stop;
    uint8_t reWeldDIState;
    uint8_t abortWeldDIState;
    uint8_t weld_iotype;
} WELDING_PARAM;

typedef struct {
    uint8_t drag_start_box, drag_stop_box, drag_start_stop_box;
    uint8_t drag_start_tool, drag_stop_tool, drag_start_stop_tool;
} FORCETORQUE_SENSOR_DRAG;

// Whole state of the task manager. Plain data only: the process may end with
// task threads still running, so nothing here has a destructor.
typedef struct {
    uint8_t drag_timing_flag;
    int drag_timing_cnt;
    uint8_t drag_alarm_timing_flag;
    int drag_alarm_timing_cnt;
    uint8_t drag_btnsgl_check_flag;
    uint8_t drag_swhsgl_check_flag;
    uint8_t box_btn_check_flag;
    uint8_t box_btn1_drag_check_flag;
    uint8_t end_aux_drag_check_flag;
    uint8_t end_aux_recordpos_check_flag;
    uint8_t end_btn_recordpoint_check_flag;
    uint8_t idle_state_flag, acc;
    int hal_rb_servoerror;
    uint8_t hal_aux_servoalarm;
    uint8_t weld_ready_state;
    uint8_t robot_mode;
    uint8_t robot_runmode;
    uint8_t mc_end_btn_signal, mc_end_point_btn_signal;
    uint8_t mc_box_btn1_signal, mc_box_btn2_signal, mc_box_btn3_signal;
    uint8_t mc_box_btn4_signal, mc_box_btn5_signal, mc_box_btn6_signal;
    uint8_t mc_box_stop_signal;
    uint8_t mc_EmergencyStop;
    uint8_t mc_box_stop_flag;
    uint8_t mc_foot_btn_signal;
    uint8_t mc_end_aux_drag_signal, mc_end_aux_recordpos_signal;
    uint8_t IsWithTeachPendant;
    uint64_t SlaveErrors;
    int numbSlaves;
    uint8_t ProcessCmd_Enable;
    KX_CTL_SLAVE_NUM_ERROR aliveSlaveNumError;
    KX_CTL_SLAVE_ERROR slaveError[8];
    uint8_t isServoComError;
    uint8_t di_config_status_start, di_config_last_status_start;
    uint8_t di_config_status_main_start, di_config_last_status_main_start;
    uint8_t di_config_status_startstop, di_config_last_status_startstop;
    uint8_t di_config_status_pauseresume, di_config_last_status_pauseresume;
    uint8_t di_config_status_stop, di_config_last_status_stop;
    uint8_t di_config_status_phome, di_config_last_status_phome;
    uint8_t di_config_axle_status_mode, di_config_last_axle_status_mode;
    uint8_t di_config_ctrl_status_mode, di_config_last_ctrl_status_mode;
    uint8_t last_safety_stop0_state, safety_stop0_state, last_safety_stop1_state, safety_stop1_state;
    uint8_t di_config_axle_pause, di_config_axle_resume, di_config_axle_start, di_config_axle_stop;
    uint8_t di_config_axle_pauseresume, di_config_axle_startstop;
    uint8_t di_config_EmergencyStopIn1State, di_config_EmergencyStopIn2State;
    uint8_t di_config_last_EmergencyStopIn1State, di_config_last_EmergencyStopIn2State;
    uint8_t ReduceMode3State, last_ReduceMode3State;
    uint8_t alarm_check_emerg_stop_btn;
    uint8_t alarm_reboot_robot;
    uint8_t torquesys_web_state_com_error, torquesys_tm_cmd_com_error, torquesys_tm_state_com_error;
    uint8_t FT_Jog_actFlag;
    int FT_sensorNum;
    double FT_xyz[6];
    double First_FT_xyz[6];
    double FT_ref_xyz[6];
    float FT_gain;
    float FT_isFirst;
    uint8_t axle_sensor_act;
    uint8_t wire_search_flag, wire_search_start, wire_isAutoback, wire_search_error, wire_search_done;
    ROBCARTPOS wire_search_result;
    uint8_t RTDE_proc_flag;
    uint8_t safetyStopMode;
    uint8_t TCPVelReduceMode;
    uint8_t mcError;
    uint8_t ThreePEState;
    uint8_t is3PETeachPendant;
    uint16_t ExDevProtocol;
    uint8_t isConfigStartConfirm, StartConfirmState, lastStartConfirmState, StartConfirmFlag;
    uint8_t TPD_record_state, TPD_last_record_state;
    uint8_t BtnBoxTypeState;
    uint8_t LuaProgramState, lastLuaProgramState;
    uint8_t auxthread_call_error;
    uint8_t axleExtDI[32];
    ROBOT_EXCEPTIONS_PARAM exceptions_param;
    uint8_t CustSpeedMTAOnOff;
    float CustSpeedMTA;
    LASER_SENSOR_CONFIG laser_sensor_config;
    WELDING_PARAM welding_param;
    uint16_t AuxDI;
    uint8_t last_auxdi[8][16], auxdi[8][16], auxdi_changesign[8][16];
    uint8_t last_controller_err, controller_err;
    int robot_state_com_period;
    int robot_main_errcode, robot_sub_errcode;
    uint8_t ci02ci7_safety_status;
    FORCETORQUE_SENSOR_DRAG ft_sensor_drag;
    uint8_t stopLuaFileInterpreter;
    int remote_mode_plc;
    uint8_t stop_state;
    uint8_t stop_cmd;
    uint8_t stop_luafile_interpreter;
    uint8_t stop_luacmd_interpreter;
    uint8_t auxdi_id, auxdi_isreset;
    uint8_t weld_cmd;
    uint8_t robot_mode_switch;
    uint8_t tpd_cmd;
    int webcmd_bconnect, tpcmd_bconnect;
    uint8_t controlEndLedFlag;
    float btnBoxVersion;
} TASK_MANAGER_BLOCK;

typedef struct {
    pthread_t id_stateproc;
    pthread_t id_taskproc;
    pthread_t id_luaCmd;
    pthread_t id_luaInstCmd;
    pthread_t id_luaFileCmd;
    pthread_t id_taskmanager;
    pthread_t tid_cmdtask;
    pthread_t tid_instcmdtask;
    pthread_t tid_timedtask;
} THREAD_ID_CTRL;

extern TASK_MANAGER_BLOCK tmb;
extern THREAD_ID_CTRL thread_id_ctrl;
extern uint8_t ts_on_off;

// Interpreter state, shared between the interpreter threads, the dispatchers,
// the task cycle and the stop paths: atomic, so that a thread that sees an
// interpreter end also sees everything that interpreter wrote before.
extern std::atomic<int> LuaFile_state, LuaCmd_state, LuaInstCmd_state;
extern std::atomic<lua_State *> L_LuaFile;
extern std::atomic<lua_State *> L_LuaCmd;
extern std::atomic<lua_State *> L_LuaInstCmd;
extern std::atomic<uint8_t> LuaFileDoState;
extern std::atomic<uint8_t> s_isStop, s_isExternalStop, s_isStart;
extern int s_welding_stop_lua_line;  // shared: SharedLoad/SharedStore

// Command types named by the gates and the interpreters.
enum {
    INST_CMD_START = 101,
    INST_CMD_STOP = 102,
    INST_CMD_PAUSE = 103,
    INST_CMD_RESUME = 104,
    INST_CMD_RESETALLERROR = 107,
    INST_CMD_STOPJOINT = 216,
    INST_CMD_STOPJOG = 233,
    INST_CMD_STOPLIN = 234,
    INST_CMD_STOPTOOL = 235,
    INST_CMD_STOPEXTAXISJOG = 240,
    INST_CMD_STOPWORKPIECE = 241,
    INST_CMD_IMMSTOPJOG = 242,
    INST_CMD_SETRBTEN = 301,
    INST_CMD_ENCODER_ZERO = 312,
    FBK_CMD_TM_ALARM = 501,
    FBK_CMD_PBTNBOX = 502,
    MOVE_CMD_DMPMOTION = 352,
    MOVE_CMD_MOVEJ = 201,
    MOVE_CMD_MOVEC = 202,
    MOVE_CMD_MOVEL = 203,
    MOVE_CMD_STARTJOG = 232,
    MOVE_CMD_SERVOJ = 376,
    MOVE_CMD_CIRCLE = 540,
    LUA_CMD_PARALLEL = 505,
    PROG_INTER_CMD_START = 510,
    PROG_INTER_CMD_END = 520,
    SET_CMD_SAFETYSTOPSIGMODE = 587,
    SET_CMD_SETAO = 209,
    SET_CMD_SETTOOLAO = 211,
    SET_CMD_AUXAO = 668,
    SET_CMD_SETSPEED_INSTANT = 983,
    CONVEYOR_CMD_COMDETECTTRIGGER = 1149,
};

// Start-up and shutdown.
int kxTaskThreadCreate(void);
int kxTaskThreadRelease(void);
int ComTaskThreadCreate(void);
int GenTaskThreadCreate(void);
int AppTaskThreadCreate(void);
// Kept for outside callers: does nothing, returns 0.
int AdvTaskThreadCreate(void);
int CommandTaskThreadCreate(void);
int InstCmdTaskThreadCreate(void);
int LuaInstCmdTaskThreadCreate(void);
int TaskProcessThreadCreate(void);
int TimedTaskThreadCreate(void);
int TaskProcessThreadRelease(void);
int TimedTaskThreadRelease(void);
// Asks the dispatcher loops to end at their next pass; the thread that
// started them joins them, and ends the 10 ms and 1 ms loops once the
// dispatchers have ended.
void TaskThreadsStopRequest(void);
// The first step of an orderly stop, while the bus and the motion thread
// still run: the dispatchers take no further line, and the program and the
// command lines that run or wait in the queues are stopped and answered as a
// program stop answers them (14); waits up to boundMs for them to end. The
// 10 ms and 1 ms loops go on, as the waits of a stopped line learn of the
// stop through the 10 ms cycle, until the task threads are released.
void TaskStopWhatRuns(int boundMs);
// Ends the dispatcher loops at their next pass and joins them, then ends and
// joins the 10 ms and 1 ms loops (tests run the task manager in-process).
void TaskThreadsStop(void);
// Kept for outside callers, a start-up thread body without the client link:
// initialises the task manager, starts its threads as kxTaskThreadCreate
// does, and waits in TaskThreadJoin until they end.
void *TaskMainThread(void *);
// Joins the 10 ms, 1 ms and dispatcher threads, then releases the client link.
int TaskThreadJoin(void);
// Scale of the start-up pauses, from ROBOT_START_WAIT_SCALE (1 by default).
double StartWaitScale(void);

// Initialisation.
int TaskManagerInit(void);
int TaskDataBlockInit(void);
int SystemConfigInit(void);
int ExceptionsParamInit(void);
int CustSpeedMTAInit(void);
int WeldingParamInit(void);
int RobotComParamInit(void);
int RobotConfigInit(void);

// One pass of each dispatcher: takes at most one record and serves it.
void CommandTaskPass(void);
void InstCmdTaskPass(void);
void LuaInstCmdTaskPass(void);
// Kept for outside callers: empties the instant and the sequential queue.
int ClearCmdQueue(void);
// Kept for outside callers: serves one instant record, or one sequential
// record when no instant one waits; -1 when none was run.
int jtmProcessCmd(void);

// Interpreter threads and the stop operations.
int LuaFileInptrThreadCreate(COMMAND_INTERACTION cmd);
int LuaCmdInptrThreadCreate(COMMAND_INTERACTION cmd);
// Runs a command line that its dispatcher took from the sequential queue
// while the queue's drop count (SequentialDropCount) was dropsAtTake: a stop
// that emptied the queue since then came between the take and the start,
// and the line is answered as one that stop removed, without running.
int LuaCmdInptrThreadCreateTaken(COMMAND_INTERACTION cmd, uint32_t dropsAtTake);
int LuaInstCmdInptrThreadCreate(COMMAND_INTERACTION cmd);
int forceLuaFileInterpreter(void);
int forceLuaStringInterpreter(void);
int TmcLuaStopStateReset(void);
int jtmStopLuaFileInterpreter(void);
void jtmProgramStop(void);

// Empty the instant, the sequential or both command queues, each under its
// mutex; every record removed is answered (DropInstantCommands and its
// siblings of the client link): a removed stop, pause or jog stop as done.
void jtmClearInstQueue(void);
void jtmClearSeqQueue(void);
void jtmClearCommandQueues(void);

// Shorter stop of the fault phase: the program only.
void jtmFaultAbort(void);

// Immediate commands.
int HandleImdiCmd(COMMAND_INTERACTION cmd);
int ClearErrorFlag(void);

// The 10 ms task cycle: the four phases in turn.
int jtmProcessInputs(void);
int jtmCheckForFaults(void);
int jtmProcessTask(void);
int jtmProcessOutput(void);
void TaskProcessCycle(void);
int LuaFileProgramInterpretStateOutput(void);
int LuaCmdFileProgramInterpretStateOutput(void);

// Copies of the kernel log and the system messages into the log folder,
// made once per bus-slave fault episode by a worker thread.
void jtmFaultLogCopyRequest(void);
// Waits until a requested copy is done (tests).
void jtmFaultLogCopyWait(void);

// DI-configured actions and safety inputs.
void DICfgStartProg(void);
void DICfgStopProg(void);
void DICfgStartStopProg(void);
void DICfgPauseResumeProg(void);
void jtmDICfgMainProgramStart(void);
void jtmDICfgStartConfirm(void);
void DICfgMoveToPhome(void);
void SafetyStopSig0Proc(void);
void SafetyStopSig1Proc(void);
void SafetyEmStopSig0Proc(void);
void SafetyEmStopSig1Proc(void);
void ReduceMode3StateProc(void);
void DICfgAxleModeControl(void);
void DICfgCtrlModeControl(void);
void DICfgAxlePauseControl(void);
void DICfgAxleResumeControl(void);
void DICfgAxleStartControl(void);
void DICfgAxleStopControl(void);
void DICfgAxlePauseResumeControl(void);
void DICfgAxleStartStopControl(void);
void CollisionLevelResume(void);
void AxleExtDIRoutine(void);
void SendSignalToTeachPendant(int type, int state, int channel);
// Queue a request of the controller's own (CMD_SRC_INTERNAL, random head),
// which answers nobody, on the instant or the sequential queue, under its
// mutex.
void jtmQueueInstant(int type, const char *text);
void jtmQueueSequential(int type, const char *text);
// Counts down a mode toggle's wait after enabling; called every cycle.
void jtmModeToggleStep(void);

// Operator buttons, drag and mode switching.
void CheckEndRecordPointSignal(void);
void CheckEndAuxRecordPointSignal(void);
void CheckFootSwitchSignal(void);
void CheckEndAuxDragSignal(void);
void WebSwitchToDragMode(void);
void WebExitDragModeAlarm(void);
void FT_Jog_Enable(void);
void SendAlarmOfExitDrag(void);
// Automatic <-> manual with no program running and the planner idle;
// stopInterpreter also stops the program interpreter on leaving automatic.
void jtmRobotModeSwitch(bool stopInterpreter);
void CheckDragButtonSignal(void);
void jtmRobotFreeDriveSwitch(void);
// Button box.
void lBoxBtn1OperationProcess(void);
void lBoxBtn2OperationProcess(void);
void lBoxBtn5OperationProcess(void);
// Box handlers kept for the other box variants; the cycle does not call them.
void lBoxBtn3OperationProcess(void);
void lBoxBtn4OperationProcess(void);
void lBoxBtn6OperationProcess(void);
void jBoxBtn1OperationProcess(void);
void jBoxBtn2OperationProcess(void);
void jBoxBtn3OperationProcess(void);
void j60BoxBtn1OperationProcess(void);
void j60BoxBtn2OperationProcess(void);
void j60BoxBtn3OperationProcess(void);
void j60BoxBtn4OperationProcess(void);
void j60BoxBtn5OperationProcess(void);
void j60BoxBtn6OperationProcess(void);
void ControllerIPResetRoutine60(void);
// Exception restart, welding supervision and wire search.
void ExceptionsHandleRoutine(void);
void WeldingNoArcDetectRoutine(void);
void AuxDIChangeSignDetectRoutine(void);
void jtmWeldInterruptRequest(void);
void jtmWeldRestartRequest(void);
// Kept for outside callers: the break-off record of the weld interrupt, a
// program start for a re-weld, and the weld interrupt's arc end alone.
struct WELD_BREAK_OFF_LUA_DATA;
void jtmGetWeldBreakOffLua(WELD_BREAK_OFF_LUA_DATA *data);
void jtmDoReWeldLuaFile(const char *path);
void jtmWeldEnd(void);
void jtmWireSearchStart(void);
void jtmWireSearchProgress(void);
// Arc ends of the 10 ms cycle run on a worker, one at a time and in order,
// so that a welder that does not answer never holds the cycle.
void jtmArcEndRequest(uint8_t ioType, int curLine);
// Waits until the worker has no arc end left (tests).
void jtmArcEndWait(void);
// Trajectory recording and the 1 ms timed thread.
void TPDRecordControl(void);
// Kept for outside callers: does nothing, returns 0.
int jtmTPDSaveRecordThread(void);
void jtmTPDRecordRequest(uint8_t cmd);
void TimedTaskCycle(void);
// One 1 ms step of the recorder.
void TPDRecordRoutine(void);
// The client's 1 ms state sampling switch, copied in every 10 ms.
void jtmSetMsStateQueryFlag(uint8_t flag);
// The client's recording parameters into the recording record (every 10 ms).
void jtmTPDParamUpdate(void);
// Zeroes the recording record (start-up).
void jtmTPDRecordReset(void);
// Publishes the recording state and fill level (every 10 ms).
void jtmTPDRecordPublish(void);
// A successful drag exit ends a running recording and saves it.
void jtmTPDDragExitStop(void);

#endif
