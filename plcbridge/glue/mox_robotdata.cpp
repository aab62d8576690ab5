// Robot data and setting executors: tools, frames, loads, dynamics, software
// limits, the actual position, forward kinematics, reset, operation mode,
// speed override and log level. Each keeps the mirror of the persistent
// data (data_reserve p1) up to date and answers from it; writes never roll
// the mirror back.

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcbridge/glue/mox_executors.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/clog.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"

namespace plcbridge {

// ---- shared checks ---------------------------------------------------------

int mox_check_op_mode(void)
{
    // Like the two link checks below, takes no argument and returns 0 for a pass or the error code
    // to report. That common shape is what lets FirstFailure take them as a list.
    return __atomic_load_n(&rci_ctrl_param.OPMode, __ATOMIC_SEQ_CST) != 4 ? OPERATIONAL_MODE_NOT_4 : 0;
}

int mox_check_cmd_link(void) { return socket_connect_status(&socket_cmd) == 0 ? SOCKET_CMD_DISCONNECT : 0; }

int mox_check_status_link(void)
{
    return socket_connect_status(&socket_status) == 0 ? SOCKET_STATUS_DISCONNECT : 0;
}

// Called by the tool, frame and load writes once the operation mode is accepted, but before their
// link and number checks. A write that is refused by one of those later checks has therefore
// already cleared the queue and stopped the robot if it came in an aborting mode.
void mox_aborting_mode_stop(int cmdid, const LRob_typeServerCmdHeader &header)
{
    // Only the low four bits select the mode, so 0x12 is treated as 2; the upper bits play no part
    // here.
    int mode = header.Reserved_ExecutionMode & 0x0F;
    if (mode != MOX_EXECMODE_PRIM_SEQ_BUFFER_ABORT && mode != MOX_EXECMODE_SEC_SEQ_BUFFER_ABORT) return;
    // The queue is cleared before the stop goes out. In the other order the sender thread could
    // still pass on a buffered move after the stop.
    cmdQueue::instance()->clear_allcmd_except_currentid(cmdid);
    kxRCIHalStop();
}

// Runs the checks in order; the first that fails gives the code.
template <typename... Checks>
static int FirstFailure(Checks... checks)
{
    // The order of the arguments is the priority of the codes, and checks after a failing one are
    // not called. With mode 3 and the command link down, the list mox_check_op_mode,
    // mox_check_cmd_link gives OPERATIONAL_MODE_NOT_4.
    int rc = 0;
    for (int (*check)(void) : {checks...}) {
        rc = check();
        if (rc != 0) break;
    }
    return rc;
}

// Guards the mirror arrays as well as the request: tools, frames and loads are indexed with the
// number afterwards, so this test has to come before any access to the mirror. With 20 entries, 19
// is the last number accepted.
static bool NumberOutOfRange(int no) { return no >= MOX_DATA_ENTRIES; }

// Tool and frame of a position request: 0 .. 19 or 255 for the current one.
static bool PositionNumberRefused(int no) { return no >= MOX_DATA_ENTRIES && no != MOX_CURRENT_TOOL_FRAME; }

// Holds the mirror's lock for the life of the object. References obtained through p1() are valid
// to use only while it lives, so values needed later are copied out first. The executors keep it
// in a short block or create it after the controller call, so no exchange with the controller runs
// with the mirror locked; keep it that way, or a slow link would block every other user of the
// mirror.
class MirrorLock {
public:
    MirrorLock() : ds_(data_reserve::instance()) { pthread_mutex_lock(&ds_->m_lock); }
    ~MirrorLock() { pthread_mutex_unlock(&ds_->m_lock); }
    LRob_typePersistentData &p1() { return ds_->p1; }

private:
    data_reserve *ds_;
};

// ---- tools -----------------------------------------------------------------

void mox_read_tool_data_funs(int, LRob_typeServerCmdReadToolData *cmd, LRob_typeServerRspReadToolData *rsp,
                             int *error_code)
{
    *error_code = FirstFailure(mox_check_cmd_link);
    // The number is tested only when the link check passed, so a missing link takes precedence
    // over a bad number.
    if (*error_code == 0 && NumberOutOfRange(cmd->ToolNo)) *error_code = TOOLNO_ERROR;
    if (*error_code != 0) return;
    TOOL_DATA tool;
    // Zeroed so that a field the read does not fill reaches the mirror and the response as 0 and
    // not as leftover stack contents. The other reads prepare their structures in the same way.
    memset(&tool, 0, sizeof tool);
    tool.toolNo = cmd->ToolNo;
    if (kxRCIHalReadToolData(&tool) != 0) *error_code = READ_TOOL_DATA_FALSE;
    {
        MirrorLock m;
        LRob_typeServerRobotToolDataValues &t = m.p1().tools[cmd->ToolNo].tool.Data;
        t.X = tool.X, t.Y = tool.Y, t.Z = tool.Z, t.RX = tool.RX, t.RY = tool.RY, t.RZ = tool.RZ;
        t.ID = tool.ID;
        t.LoadNo = tool.loadNo;
        t.ExternalTCP = 0;
        // The response is copied from the mirror entry under the lock, so both hold the same
        // values even if another executor writes this tool right afterwards.
        rsp->ToolData.Data = t;
    }
    rsp->ToolNo = cmd->ToolNo;
    const LRob_typeServerRobotToolDataValues &t = rsp->ToolData.Data;
    CLog(&kxpvl_logger, "%s, ToolNo:%d,toolData:%f,%f,%f,%f,%f,%f,LoadNo:%d,ID:%d\r\n", __func__, rsp->ToolNo, t.X,
         t.Y, t.Z, t.RX, t.RY, t.RZ, t.LoadNo, t.ID);
}

// Checks come in a fixed order: operation mode, aborting stop, links, tool number, external TCP.
// The first refusal returns before the controller or the mirror is touched. After that the data
// goes to the controller and then into the mirror; a failed controller write is reported through
// error_code only.
void mox_write_tool_data_funs(int cmdid, LRob_typeServerCmdWriteToolData *cmd, LRob_typeServerRspWriteToolData *,
                              int *error_code)
{
    *error_code = mox_check_op_mode();
    if (*error_code != 0) return;
    mox_aborting_mode_stop(cmdid, cmd->Header);
    *error_code = FirstFailure(mox_check_cmd_link, mox_check_status_link);
    if (*error_code == 0 && NumberOutOfRange(cmd->ToolNo)) *error_code = TOOLNO_ERROR;
    // An external TCP cannot be written, which matches the read above: it reports ExternalTCP as 0
    // for each tool.
    if (*error_code == 0 && cmd->ToolData.Data.ExternalTCP) *error_code = ERROR_CMD_NOT_SUPPORTED_EXTERNALTCP;
    if (*error_code != 0) return;
    const LRob_typeServerRobotToolDataValues &d = cmd->ToolData.Data;
    CLog(&kxpvl_logger, "%s, ToolNo:%d,toolData:%f,%f,%f,%f,%f,%f,loadNo:%d,ID:%d\r\n", __func__, cmd->ToolNo, d.X,
         d.Y, d.Z, d.RX, d.RY, d.RZ, d.LoadNo, d.ID);
    TOOL_DATA tool;
    memset(&tool, 0, sizeof tool);
    tool.ID = d.ID;
    tool.loadNo = d.LoadNo;
    tool.toolNo = cmd->ToolNo;
    tool.X = d.X, tool.Y = d.Y, tool.Z = d.Z, tool.RX = d.RX, tool.RY = d.RY, tool.RZ = d.RZ;
    if (kxRCIHalWriteToolData(&tool) != 0) *error_code = WRITE_TOOL_DATA_FALSE;
    MirrorLock m;
    m.p1().tools[cmd->ToolNo].tool.Data = d;
}

// ---- frames ----------------------------------------------------------------

void mox_read_frame_data_funs(int, LRob_typeServerCmdReadFrameData *cmd, LRob_typeServerRspReadFrameData *rsp,
                              int *error_code)
{
    *error_code = FirstFailure(mox_check_cmd_link, mox_check_status_link);
    // Reading a frame needs both links, whereas reading a tool or a load needs only the command
    // link.
    if (*error_code == 0 && NumberOutOfRange(cmd->FrameNo)) *error_code = FRAMENO_ERROR;
    if (*error_code != 0) return;
    FRAME_DATA frame;
    memset(&frame, 0, sizeof frame);
    frame.frameNo = cmd->FrameNo;
    if (kxRCIHalReadFrameData(&frame) != 0) *error_code = READ_FRAME_DATA_FALSE;
    {
        MirrorLock m;
        LRob_typeServerRobotFrameDataValues &f = m.p1().frames[cmd->FrameNo].frame.Data;
        f.X = frame.X, f.Y = frame.Y, f.Z = frame.Z, f.RX = frame.RX, f.RY = frame.RY, f.RZ = frame.RZ;
        // The reference number is stored along with the pose because mox_write_frame_data_funs
        // looks it up here to refuse nested references.
        f.ReferenceFrame = frame.referenceFrame;
        rsp->FrameData.Data = f;
    }
    rsp->FrameNo = cmd->FrameNo;
    const LRob_typeServerRobotFrameDataValues &f = rsp->FrameData.Data;
    CLog(&kxpvl_logger, "%s, frameNo:%d,frameData:%f,%f,%f,%f,%f,%f,referenceFrame:%d\r\n", __func__, rsp->FrameNo,
         f.X, f.Y, f.Z, f.RX, f.RY, f.RZ, f.ReferenceFrame);
}

void mox_write_frame_data_funs(int cmdid, LRob_typeServerCmdWriteFrameData *cmd, LRob_typeServerRspWriteFrameData *,
                               int *error_code)
{
    *error_code = mox_check_op_mode();
    if (*error_code != 0) return;
    mox_aborting_mode_stop(cmdid, cmd->Header);
    *error_code = FirstFailure(mox_check_cmd_link, mox_check_status_link);
    const LRob_typeServerRobotFrameDataValues &d = cmd->FrameData.Data;
    // The reference is looked up in the mirror's 20 frames, so a number
    // beyond them is refused like the frame's own.
    if (*error_code == 0 && (NumberOutOfRange(cmd->FrameNo) || NumberOutOfRange(d.ReferenceFrame)))
        *error_code = FRAMENO_ERROR;
    // A frame may refer to another frame only if that one refers to frame 0. If frame 3 is stored
    // with reference 1, writing frame 5 with reference 3 is refused; writing it with reference 1
    // passes as long as frame 1 itself has reference 0. The decision rests on the mirror, not on a
    // fresh read from the controller, so it is as current as the last read or write of the
    // reference frame.
    if (*error_code == 0) {
        MirrorLock m;
        if (m.p1().frames[d.ReferenceFrame].frame.Data.ReferenceFrame != 0)
            *error_code = ERROR_CMD_SPECIFIC_WRITE_FRAME_NESTED_REFERENCE_NOT_ALLOWED;
    }
    if (*error_code != 0) return;
    CLog(&kxpvl_logger, "%s, frameNo:%d,frameData:%f,%f,%f,%f,%f,%f,referenceFrame:%d\r\n", __func__, cmd->FrameNo,
         d.X, d.Y, d.Z, d.RX, d.RY, d.RZ, d.ReferenceFrame);
    FRAME_DATA frame;
    memset(&frame, 0, sizeof frame);
    frame.frameNo = cmd->FrameNo;
    frame.X = d.X, frame.Y = d.Y, frame.Z = d.Z, frame.RX = d.RX, frame.RY = d.RY, frame.RZ = d.RZ;
    frame.referenceFrame = d.ReferenceFrame;
    if (kxRCIHalWriteFrameData(&frame) != 0) *error_code = WRITE_FRAME_DATA_FALSE;
    MirrorLock m;
    m.p1().frames[cmd->FrameNo].frame.Data = d;
}

// ---- loads -----------------------------------------------------------------

// Heaviest point mass the arm type carries, in kg; negative for no limit.
static float LoadMassLimit(int robotType)
{
    // Each test relies on the ones before it having failed, so the order must stay ascending. Type
    // 99 gives 3, type 100 gives 5, type 250 gives 10, and types from 500 on get -1.
    if (robotType < 100) return 3;
    if (robotType < 200) return 5;
    if (robotType < 300) return 10;
    if (robotType < 400) return 16;
    if (robotType < 500) return 20;
    return -1;
}

// Follows the same sequence as the tool write, with two extra refusals before anything is sent:
// data other than a point mass, and a mass above the limit of the arm type.
void mox_write_load_data_funs(int cmdid, LRob_typeServerCmdWriteLoadData *cmd, LRob_typeServerRspWriteLoad_Data *,
                              int *error_code)
{
    *error_code = mox_check_op_mode();
    if (*error_code != 0) return;
    mox_aborting_mode_stop(cmdid, cmd->Header);
    *error_code = FirstFailure(mox_check_cmd_link, mox_check_status_link);
    const LRob_typeServerRobotLoadDataValues &d = cmd->LoadData.Data;
    if (*error_code == 0 && NumberOutOfRange(cmd->LoadNo)) *error_code = LOADNO_ERROR;
    // Only a point mass: no orientation, no inertia.
    if (*error_code == 0 && (d.RX != 0.0f || d.RY != 0.0f || d.RZ != 0.0f || d.IX != 0.0f || d.IY != 0.0f ||
                             d.IZ != 0.0f))
        *error_code = ERROR_CMD_INVALID_EXECUTION_MODE;
    if (*error_code == 0) {
        // The limit itself is still accepted: for type 250 a mass of 10 passes and 10.5 gives
        // LOAD_MASS_ERROR. A negative limit skips the comparison, so it must not be compared
        // directly, or each mass from 0 up would be refused.
        float limit = LoadMassLimit(m_robot_ctrl_param.robotType);
        if (limit >= 0 && d.Mass > limit) *error_code = LOAD_MASS_ERROR;
    }
    if (*error_code != 0) return;
    CLog(&kxpvl_logger, "%s, loadNo:%d,loadData:%f,%f,%f,mass:%f\r\n", __func__, cmd->LoadNo, d.X, d.Y, d.Z, d.Mass);
    LOAD_DATA load;
    memset(&load, 0, sizeof load);
    load.loadNo = cmd->LoadNo;
    // Position and mass are all that is passed on. Orientation and inertia have been checked to be
    // zero above, so nothing of the request is lost.
    load.X = d.X, load.Y = d.Y, load.Z = d.Z, load.mass = d.Mass;
    if (kxRCIHalWriteLoadData(&load) != 0) *error_code = WRITE_LOAD_DATA_FALSE;
    MirrorLock m;
    m.p1().loads[cmd->LoadNo].load.Data = d;
}

void mox_read_load_data_funs(int, LRob_typeServerCmdReadLoad_Data *cmd, LRob_typeServerRspReadLoadData *rsp,
                             int *error_code)
{
    *error_code = mox_check_cmd_link();
    if (*error_code == 0 && NumberOutOfRange(cmd->LoadNo)) *error_code = LOADNO_ERROR;
    if (*error_code != 0) return;
    LOAD_DATA load;
    memset(&load, 0, sizeof load);
    load.loadNo = cmd->LoadNo;
    if (kxRCIHalReadLoadData(&load) != 0) *error_code = READ_LOAD_DATA_FALSE;
    {
        MirrorLock m;
        LRob_typeServerRobotLoadDataValues &l = m.p1().loads[cmd->LoadNo].load.Data;
        // Only position and mass come from the controller. Orientation and inertia in the response
        // are whatever the mirror entry already held, because the whole entry is copied on the
        // next line.
        l.X = load.X, l.Y = load.Y, l.Z = load.Z, l.Mass = load.mass;
        rsp->LoadData.Data = l;
    }
    rsp->LoadNo = cmd->LoadNo;
    const LRob_typeServerRobotLoadDataValues &l = rsp->LoadData.Data;
    CLog(&kxpvl_logger, "%s, loadNo:%d,loadData:%f,%f,%f,mass:%f\r\n", __func__, rsp->LoadNo, l.X, l.Y, l.Z, l.Mass);
}

// ---- dynamics --------------------------------------------------------------

// Deceleration and jerk are not settable: only -1 ("keep") is accepted.
static bool IsMinusOne(float v) { return fabs(static_cast<double>(v) + 1.0) <= 1e-6; }

// A negative velocity or acceleration means "keep the stored value". The request is first merged
// with the mirror in a local copy, then checked, stored and sent, so each refusal leaves the
// mirror unchanged. The response is built from the mirror after the write.
void mox_write_robot_reference_dynamic_funs(int, LRob_typeServerCmdWriteRobotReferenceDynamics *cmd,
                                            LRob_typeServerRspWriteRobotReferenceDynamics *rsp, int *error_code)
{
    *error_code = FirstFailure(mox_check_op_mode, mox_check_cmd_link);
    if (*error_code != 0) return;
    // A copy, because the kept values are filled in below and the caller's command must stay as it
    // was sent; v refers into this copy.
    LRob_typeServerRobotReferenceDynamics req = cmd->ReferenceDynamics;
    LRob_typeServerRobotReferenceDynamicsValues &v = req.Data;
    // Only the upper ends are tested, since negative values are still to be replaced. Velocity
    // comes first, so a request with both values too high reports INVALID_PARAM_VELOCITY.
    if (v.VelocityReference > 1000) *error_code = INVALID_PARAM_VELOCITY;
    else if (v.AccelerationReference > 2000) *error_code = INVALID_PARAM_ACCELERATION;
    if (*error_code != 0) return;
    {
        MirrorLock m;
        const LRob_typeServerRobotReferenceDynamicsValues &stored = m.p1().referenceDynamics.data.Data;
        // With 250 and 1000 stored, a request of -1 and 1500 becomes 250 and 1500.
        if (v.VelocityReference < 0) v.VelocityReference = stored.VelocityReference;
        if (v.AccelerationReference < 0) v.AccelerationReference = stored.AccelerationReference;
    }
    if (!IsMinusOne(v.DecelerationReference)) *error_code = ERROR_CMD_PARAMETER_NOT_SUPORTED_DEC_RATE;
    else if (!IsMinusOne(v.JerkReference)) *error_code = ERROR_CMD_PARAMETER_NOT_SUPORTED_JERK_RATE;
    if (*error_code != 0) return;
    CLog(&kxpvl_logger, "%s, VelocityReference:%f,AccelerationReference:%f\r\n", __func__, v.VelocityReference,
         v.AccelerationReference);
    LRob_typeServerRobotReferenceDynamicsValues out;
    {
        // Stores the merged request, not the raw one; otherwise a -1 would replace the value it
        // asks to keep.
        MirrorLock m;
        m.p1().referenceDynamics.data = req;
    }
    if (kxRCIHalWriteReferenceDynamics(v.VelocityReference, v.AccelerationReference, -1, -1) != 0)
        *error_code = WRITE_REFERENCE_DYNAMIC_FALSE;
    {
        // The lock was released during the controller call, so the values are read again here. The
        // global parameters and the response thus match the mirror at this moment, even if another
        // executor changed it in between.
        MirrorLock m;
        LRob_typeServerRobotReferenceDynamicsValues &stored = m.p1().referenceDynamics.data.Data;
        m_robot_ctrl_param.VelocityReference = stored.VelocityReference;
        m_robot_ctrl_param.AccelerationReference = stored.AccelerationReference;
        stored.DecelerationReference = -1;
        stored.JerkReference = -1;
        // Copied out so that the response can be filled after the lock is released.
        out = stored;
    }
    rsp->ReferenceDynamicValues = out;
}

void mox_read_robot_reference_dynamic_funs(int, LRob_typeServerCmdReadRobotReferenceDynamics *,
                                           LRob_typeServerRspReadRobotReferenceDynamics *rsp, int *error_code)
{
    *error_code = mox_check_cmd_link();
    if (*error_code != 0) return;
    float vel = 0, acc = 0, dece = 0, jerk = 0;
    // Deceleration and jerk have to be fetched because the call returns four values, but they are
    // not used: the mirror and the response carry -1 for both.
    if (kxRCIHalReadReferenceDynamics(&vel, &acc, &dece, &jerk) != 0) *error_code = READ_REFERENCE_DYNAMIC_FALSE;
    {
        MirrorLock m;
        LRob_typeServerRobotReferenceDynamics &stored = m.p1().referenceDynamics.data;
        stored.Data.VelocityReference = vel;
        stored.Data.AccelerationReference = acc;
        stored.Data.DecelerationReference = -1;
        stored.Data.JerkReference = -1;
        rsp->ReferenceDynamics = stored;
    }
    m_robot_ctrl_param.VelocityReference = vel;
    m_robot_ctrl_param.AccelerationReference = acc;
    CLog(&kxpvl_logger, "%s, VelocityReference:%f,AccelerationReference:%f\r\n", __func__, vel, acc);
}

// Rates travel in units of 0.01 %; 0xFFFF (-1) means "not given".
static const UInt RATE_UNSET = 0xFFFF;
// Any rate with the top bit set leaves the stored value as it is, not just 0xFFFF. The highest
// rate that is taken over is 0x7FFF.
static const UInt RATE_KEEP_FROM = 0x8000;

// Converts percent to telegram units and cuts off what is left: 12.5 becomes 1250, 12.345 becomes
// 1234. The step through int matters for negative input, since converting a negative float
// straight to an unsigned type is undefined.
static UInt RateUnits(float percent) { return static_cast<UInt>(static_cast<int>(percent * 100)); }

// Velocity and acceleration can be given singly; the one left out keeps its stored value.
// Deceleration and jerk must be left out, and are refused before the mirror is touched.
void mox_write_robot_defualt_dynamic_funs(int, LRob_typeServerCmdWriteRobotDefaultDynamics *cmd,
                                          LRob_typeServerRspWriteRobotDefaultDynamics *rsp, int *error_code)
{
    *error_code = FirstFailure(mox_check_op_mode, mox_check_cmd_link);
    if (*error_code != 0) return;
    const LRob_typeServerRobotDynamicsTelegramm &d = cmd->DefaultDynamics.Data;
    if (d.DecelerationRate != RATE_UNSET) *error_code = ERROR_CMD_PARAMETER_NOT_SUPORTED_DEC_RATE;
    else if (d.JerkRate != RATE_UNSET) *error_code = ERROR_CMD_PARAMETER_NOT_SUPORTED_JERK_RATE;
    if (*error_code != 0) return;
    float vel, acc;
    {
        MirrorLock m;
        LRob_typeServerRobotDefaultDynamicsValues &stored = m.p1().defaultDynamics.data.Data;
        // The mirror holds percent, the telegram hundredths of a percent: 5000 is stored as 50.0,
        // while 0xFFFF leaves the stored rate alone.
        if (d.VelocityRate < RATE_KEEP_FROM) stored.VelocityRate = d.VelocityRate / 100.0f;
        if (d.AccelerationRate < RATE_KEEP_FROM) stored.AccelerationRate = d.AccelerationRate / 100.0f;
        // The merged rates are copied under the lock, and these copies go to the controller and
        // into the response, so both see the same pair.
        vel = stored.VelocityRate;
        acc = stored.AccelerationRate;
    }
    CLog(&kxpvl_logger, "%s, VelocityRate:%f, AccelerationRate:%f\r\n", __func__, vel, acc);
    if (kxRCIHalWriteDefaultDynamics(vel, acc, -1, -1) != 0) *error_code = WRITE_DEFAULT_DYNAMIC_FALSE;
    rsp->DefaultDynamicValues.VelocityRate = RateUnits(vel);
    rsp->DefaultDynamicValues.AccelerationRate = RateUnits(acc);
    rsp->DefaultDynamicValues.DecelerationRate = RATE_UNSET;
    rsp->DefaultDynamicValues.JerkRate = RATE_UNSET;
}

void mox_read_robot_defualt_dynamics_funs(int, LRob_typeServerCmdReadRobotDefaultDynamics *,
                                          LRob_typeServerRspReadRobotDefaultDynamics *rsp, int *error_code)
{
    *error_code = mox_check_cmd_link();
    if (*error_code != 0) return;
    float vel = 0, acc = 0, dece = 0, jerk = 0;
    if (kxRCIHalReadDefaultDynamics(&vel, &acc, &dece, &jerk) != 0) *error_code = READ_DEFAULT_DYNAMIC_FALSE;
    {
        MirrorLock m;
        LRob_typeServerRobotDefaultDynamicsValues &stored = m.p1().defaultDynamics.data.Data;
        stored.VelocityRate = vel;
        stored.AccelerationRate = acc;
        // In the mirror "not given" is -1, in the telegram below it is 0xFFFF. The two forms must
        // not be mixed, as the mirror holds floats in percent.
        stored.DecelerationRate = -1;
        stored.JerkRate = -1;
    }
    // No time is recorded for these values, so the field is cleared and does not carry over old
    // contents of the response buffer.
    memset(&rsp->DefaultDynamics.Timestamp, 0, sizeof rsp->DefaultDynamics.Timestamp);
    rsp->DefaultDynamics.Data.VelocityRate = RateUnits(vel);
    rsp->DefaultDynamics.Data.AccelerationRate = RateUnits(acc);
    rsp->DefaultDynamics.Data.DecelerationRate = RATE_UNSET;
    rsp->DefaultDynamics.Data.JerkRate = RATE_UNSET;
    CLog(&kxpvl_logger, "%s, VelocityRate:%f, AccelerationRate:%f\r\n", __func__, vel, acc);
}

// ---- software limits -------------------------------------------------------

static void JointsToArray(const LRob_typeServerRobotShortJointPosition &j, float *out)
{
    // J1 goes to index 0 and J6 to index 5. ArrayToJoints is the exact reverse, so the two must be
    // changed together.
    out[0] = j.J1, out[1] = j.J2, out[2] = j.J3, out[3] = j.J4, out[4] = j.J5, out[5] = j.J6;
}

static void ArrayToJoints(const float *in, LRob_typeServerRobotShortJointPosition *j)
{
    j->J1 = in[0], j->J2 = in[1], j->J3 = in[2], j->J4 = in[3], j->J5 = in[4], j->J6 = in[5];
}

// Takes the lower limits first, whereas the controller calls for reading and writing limits take
// the upper ones first. All of these are plain float arrays, so swapped arguments would compile
// without a warning.
static void LogLimits(const char *name, const float *lower, const float *upper)
{
    CLog(&kxpvl_logger, "%s, JointLowerLimit:%f,%f,%f,%f,%f,%f, JointUpperLimit:%f,%f,%f,%f,%f,%f\r\n", name,
         lower[0], lower[1], lower[2], lower[3], lower[4], lower[5], upper[0], upper[1], upper[2], upper[3], upper[4],
         upper[5]);
}

void mox_write_robot_software_limit_funs(int, LRob_typeServerCmdWriteRobotSWLimit *cmd,
                                         LRob_typeServerRspWriteRobotSWLimit *, int *error_code)
{
    *error_code = FirstFailure(mox_check_op_mode, mox_check_cmd_link, mox_check_status_link);
    if (*error_code != 0) return;
    float upper[6], lower[6];
    JointsToArray(cmd->SWLimits.Data.JointUpperLimit, upper);
    JointsToArray(cmd->SWLimits.Data.JointLowerLimit, lower);
    LogLimits(__func__, lower, upper);
    if (kxRCIHALWriteSWLimits(upper, lower) != 0) *error_code = WRITE_SOFTWARE_LIMIT_FALSE;
    MirrorLock m;
    // The whole limit structure is stored, not just the twelve values passed to the controller.
    m.p1().swLimits.data.Data = cmd->SWLimits.Data;
}

void mox_read_robot_software_limit_funs(int, LRob_typeServerCmdReadRobotSWLimit *,
                                        LRob_typeServerRspReadRobotSWLimit *rsp, int *error_code)
{
    *error_code = mox_check_cmd_link();
    if (*error_code != 0) return;
    float upper[6] = {0}, lower[6] = {0};
    if (kxRCIHALReadSWLimits(upper, lower) != 0) *error_code = READ_SOFTWARE_LIMIT_FALSE;
    {
        MirrorLock m;
        LRob_typeServerRobotSWLimitValues &stored = m.p1().swLimits.data.Data;
        // Fills both halves of the stored limits before the response copies them, so the response
        // never mixes new limits with old ones.
        ArrayToJoints(lower, &stored.JointLowerLimit);
        ArrayToJoints(upper, &stored.JointUpperLimit);
        rsp->SWLimit.Data = stored;
    }
    LogLimits(__func__, lower, upper);
}

// ---- positions and kinematics ----------------------------------------------

// 255 stands for the controller's current tool or frame.
static void ResolveCurrentNumbers(ACTUAL_POSITION *pos)
{
    // When neither number is 255 there is nothing to look up, and the state lock is not taken.
    if (pos->toolNo != MOX_CURRENT_TOOL_FRAME && pos->frameNo != MOX_CURRENT_TOOL_FRAME) return;
    pthread_mutex_lock(&ctrl_state_lock);
    // Both numbers are read under one lock, so they come from the same state frame and belong
    // together.
    int tool = ctrl_state.toolNum, frame = ctrl_state.workPieceNum;
    pthread_mutex_unlock(&ctrl_state_lock);
    // Each number is resolved separately: a request for tool 255 and frame 3 while tool 2 is
    // active becomes tool 2 and frame 3.
    if (pos->toolNo == MOX_CURRENT_TOOL_FRAME) pos->toolNo = tool;
    if (pos->frameNo == MOX_CURRENT_TOOL_FRAME) pos->frameNo = frame;
}

static int PositionNumbersCheck(const LRob_typeServerRobotCoordinateSystemParameters &cs)
{
    // Accepts 255 as well as the stored numbers, so ResolveCurrentNumbers has to run before the
    // numbers are used in a request. The tool is tested first; if both are wrong the caller gets
    // TOOLNO_ERROR.
    if (PositionNumberRefused(cs.ToolNo)) return TOOLNO_ERROR;
    if (PositionNumberRefused(cs.FrameNo)) return FRAMENO_ERROR;
    return 0;
}

static void ConfigFromBits(uint8_t bits, LRob_typeServerRobotConfig *config)
{
    // Bit 0 is the shoulder, bit 1 the elbow, bit 2 the wrist; higher bits are ignored. A value of
    // 5 gives shoulder 1, elbow 0, wrist 1.
    config->Shoulder = bits & 1;
    config->Elbow = (bits >> 1) & 1;
    config->Wrist = (bits >> 2) & 1;
}

static void CartesianFromLink(const ACTUAL_POSITION &pos, LRob_typeServerRobotShortCartesianPosition *c)
{
    // Shared by the single and the cyclic position read, so both responses use the same axis order
    // and decode the configuration in the same way.
    c->X = pos.cartesianPosition[0], c->Y = pos.cartesianPosition[1], c->Z = pos.cartesianPosition[2];
    c->RX = pos.cartesianPosition[3], c->RY = pos.cartesianPosition[4], c->RZ = pos.cartesianPosition[5];
    ConfigFromBits(pos.robotConfig, &c->Config);
    memcpy(c->TurnNumber, pos.turnNumber, sizeof c->TurnNumber);
    c->E1 = 0;
}

// Reports the position in the tool and frame asked for, as Cartesian values and as joints. The
// response carries the numbers after resolution, so a caller that asked with 255 learns which tool
// and frame were used.
void mox_read_actual_position_funs(int, LRob_typeServerCmdReadActualPosition *cmd,
                                   LRob_typeServerRspReadActualPosition *rsp, int *error_code)
{
    *error_code = FirstFailure(mox_check_cmd_link, mox_check_status_link);
    if (*error_code == 0) *error_code = PositionNumbersCheck(cmd->coordinateSystem);
    if (*error_code != 0) return;
    ACTUAL_POSITION pos;
    memset(&pos, 0, sizeof pos);
    pos.toolNo = cmd->coordinateSystem.ToolNo;
    pos.frameNo = cmd->coordinateSystem.FrameNo;
    ResolveCurrentNumbers(&pos);
    *error_code = kxRCIHalReadActualPosition(&pos);
    rsp->CoordinateSystem.ToolNo = static_cast<USInt>(pos.toolNo);
    rsp->CoordinateSystem.FrameNo = static_cast<USInt>(pos.frameNo);
    CartesianFromLink(pos, &rsp->Cartesian);
    float joints[6];
    memcpy(joints, pos.jointPosition, sizeof joints);
    ArrayToJoints(joints, &rsp->Joint);
}

// Cyclic counterpart of the read above. It needs only the status link and tests the numbers before
// the link, so a bad number with the link down gives a number error here and a link error there.
// It returns no joint values.
void mox_read_actual_position_cyclic_funs(int, LRob_typeServerRobotCoordinateSystemParameters *cmd,
                                          LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data *rsp,
                                          int *error_code)
{
    *error_code = PositionNumbersCheck(*cmd);
    if (*error_code == 0) *error_code = mox_check_status_link();
    if (*error_code != 0) return;
    ACTUAL_POSITION pos;
    memset(&pos, 0, sizeof pos);
    pos.toolNo = cmd->ToolNo;
    pos.frameNo = cmd->FrameNo;
    ResolveCurrentNumbers(&pos);
    *error_code = kxRCIHalReadActualPositionCyClic(&pos);
    CartesianFromLink(pos, &rsp->Position);
    rsp->CoordinateSystem.ToolNo = static_cast<USInt>(pos.toolNo);
    rsp->CoordinateSystem.FrameNo = static_cast<USInt>(pos.frameNo);
    // These come from the controller call and are separate from the two numbers above, which are
    // the ones the position was requested in.
    rsp->CurrentCoordinateSystem.ToolNo = static_cast<USInt>(pos.currentToolNo);
    rsp->CurrentCoordinateSystem.FrameNo = static_cast<USInt>(pos.currentFrameNo);
}

void mox_forward_kinematics_funs(int, LRob_typeServerRobotJointPosition *cmd,
                                 LRob_typeServerRobotCartesianPosition *rsp, int *error_code)
{
    *error_code = mox_check_status_link();
    if (*error_code != 0) return;
    KINEMATICS_PARAM kin;
    memset(&kin, 0, sizeof kin);
    float joints[6];
    JointsToArray(cmd->Joint, joints);
    memcpy(kin.jointPosition, joints, sizeof joints);
    *error_code = kxRCIHalGetForwardKinematics(&kin);
    // Only X to RZ are filled in. The configuration, turn numbers and E1 of the response stay as
    // the caller passed them.
    LRob_typeServerRobotShortCartesianPosition &p = rsp->Position;
    p.X = kin.cartesianPosition[0], p.Y = kin.cartesianPosition[1], p.Z = kin.cartesianPosition[2];
    p.RX = kin.cartesianPosition[3], p.RY = kin.cartesianPosition[4], p.RZ = kin.cartesianPosition[5];
}

// ---- reset, modes, override, configuration --------------------------------

void mox_group_reset_funs(int, LRob_typeServerCmdResetMessages *, LRob_typeServerRspResetMessages *,
                          int *error_code)
{
    // No mode or link check comes first; the result of the controller call is passed on unchanged
    // as the error code.
    CLog(&kxpvl_logger, "%s\r\n", __func__);
    *error_code = kxRCIHalreset();
}

void mox_set_operate_mode_funs(int, LRob_typeServerCmdSetOperationMode *cmd, LRob_typeServerRspSetOperationMode *,
                               int *error_code)
{
    // The operation mode is deliberately not checked here: a change of mode must be possible from
    // modes other than 4, which mox_check_op_mode would refuse.
    CLog(&kxpvl_logger, "%s, opMode:%d\r\n", __func__, cmd->OperationMode);
    *error_code = kxHalRCISetOperationMode(cmd->OperationMode);
}

void mox_change_speed_override_funs(int, LRob_typeServerCmdChangeSpeedOverride *cmd,
                                    LRob_typeServerRspChangeSpeedOverride *, int *error_code)
{
    *error_code = FirstFailure(mox_check_op_mode, mox_check_cmd_link);
    if (*error_code != 0) return;
    // Units of 0.01 %, truncated to whole percent.
    int percent = cmd->Override / 100;
    // Tested after the division, so the fraction is already gone: 7599 becomes 75, 10099 becomes
    // 100 and is accepted, 10100 becomes 101 and is refused.
    if (percent > 100) {
        *error_code = SPEED_OVERRIDE_RANGE_ERR;
        return;
    }
    CLog(&kxpvl_logger, "%s, override:%d\r\n", __func__, percent);
    if (kxRCIChangeSpeedOverride(percent) != 0) *error_code = SPEED_OVERRIDE_Change_FALSE;
}

void mox_exchange_configure_funs(int, LRob_typeServerCmdExchangeConfiguration *cmd,
                                 LRob_typeServerRspExchangeConfiguration *, int *error_code)
{
    *error_code = 0;
    // The state thread reads the level for each frame's alarms.
    if (__atomic_load_n(&m_robot_ctrl_param.logLevel, __ATOMIC_SEQ_CST) != cmd->LogLevel) {
        // Stored and logged only when the level differs, so repeated requests with the same level
        // add no log lines.
        __atomic_store_n(&m_robot_ctrl_param.logLevel, (int)cmd->LogLevel, __ATOMIC_SEQ_CST);
        CLog(&kxpvl_logger, "%s, logLevel:%d\r\n", __func__, cmd->LogLevel);
    }
}

// ---- executors no callback uses ---------------------------------------------

void mox_fill_robot_identity(LRob_typeServerRspReadRobotData *rsp)
{
    // Clears the whole response first, so that each field not set below is returned as zero.
    memset(static_cast<void *>(rsp), 0, sizeof *rsp);
    snprintf(rsp->RobotID, sizeof rsp->RobotID, "%s", "PVL_InterpRob");
    snprintf(rsp->RCManufacturer, sizeof rsp->RCManufacturer, "%s", "testRCM");
    snprintf(rsp->RCOrderID, sizeof rsp->RCOrderID, "%s", "testRCO");
    snprintf(rsp->RCSerialNumber, sizeof rsp->RCSerialNumber, "%s", "testRCS");
    snprintf(rsp->RASerialNumber, sizeof rsp->RASerialNumber, "%s", "testRAS");
    snprintf(rsp->RCFirmwareVersion, sizeof rsp->RCFirmwareVersion, "%s", "testRCF");
    rsp->RCInterpreterVersion[0] = 1;
    rsp->AxisJointUsed = 0x7E;
}

void mox_robot_read_data_funs(int, LRob_typeServerCmdReadRobotData *, LRob_typeServerRspReadRobotData *rsp,
                              int *error_code)
{
    *error_code = 0;
    mox_fill_robot_identity(rsp);
}

void mox_read_digital_io_input_funs(int, LRob_typeServerCmdReadDigitalInputs *, LRob_typeServerRspReadDigitalInputs *,
                                    int *error_code)
{
    *error_code = 0;
}

void mox_read_digital_io_output_funs(int, LRob_typeServerCmdReadDigitalOutputs *,
                                     LRob_typeServerRspReadDigitalOutputs *, int *error_code)
{
    *error_code = 0;
}

void mox_write_digital_io_output_funs(int, LRob_typeServerCmdWriteDigitalOutputs *,
                                      LRob_typeServerRspWriteDigitalOutputs *, int *error_code)
{
    *error_code = 0;
}

// The mirror holds 11 work areas; other numbers are left alone.
static bool WorkAreaKnown(int no) { return no >= 0 && no < static_cast<int>(sizeof(LRob_typePersistentData::workAreas) / sizeof(LRob_typeRobotServerWorkArea)); }

void mox_read_workarea_data_funs(int, LRob_typeServerCmdReadWorkArea *cmd, LRob_typeServerRspReadWorkArea *rsp,
                                 int *error_code)
{
    *error_code = 0;
    // The number is echoed before it is checked, so the caller gets it back even for an area the
    // mirror does not hold. In that case the data is left untouched and the code stays 0.
    rsp->WorkAreaNo = cmd->WorkAreaNo;
    if (!WorkAreaKnown(cmd->WorkAreaNo)) return;
    MirrorLock m;
    rsp->WorkAreaData.Data = m.p1().workAreas[cmd->WorkAreaNo].Workarea.Data;
}

void mox_write_workarea_data_funs(int, LRob_typeServerCmdWriteWorkArea *cmd, LRob_typeServerRspWriteWorkArea *,
                                  int *error_code)
{
    *error_code = 0;
    // An unknown number is ignored and still answered with 0, because the index must not reach
    // past the mirror's array. Known areas are stored in the mirror only; no controller call is
    // made.
    if (!WorkAreaKnown(cmd->WorkAreaNo)) return;
    MirrorLock m;
    m.p1().workAreas[cmd->WorkAreaNo].Workarea.Data = cmd->WorkAreaData.Data;
}

void mox_inverse_kinematics_funs(int, LRob_typeServerRobotCartesianPosition *, LRob_typeServerRobotJointPosition *,
                                 int *error_code)
{
    *error_code = 0;
}

void mox_clear_cmd_in_rc_buffer_funs(int cmdid)
{
    // Frees the table entry by its id, the same call mox_set_robot_motion_state_1 makes when a
    // move ends. Unlike that function, this one does not set the current motion id to 0 itself.
    cmdQueue::instance()->clear_cmdinfo(cmdid);
    printf("clear rc buffer :%d\n", cmdid);
}

}  // namespace plcbridge
