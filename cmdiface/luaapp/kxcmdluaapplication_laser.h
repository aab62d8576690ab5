#ifndef CMDIFACE_LUAAPP_KXCMDLUAAPPLICATION_LASER_H
#define CMDIFACE_LUAAPP_KXCMDLUAAPPLICATION_LASER_H

// Laser seam sensor built-ins: the state they share (driver-loaded flag,
// sensor frame), the sensor-ready test, the point tables of the measured
// and recorded seam points, and the seams tests replace.

#include <stdint.h>

#include <lua5.2/lua.hpp>

#include "cmdiface/luaapp/laserdriverflag.h"
#include "motioncontroller_types.h"

// Sensor reference frame last loaded or set; the frame of a single reading.
extern uint8_t s_lasersensor_coord;

// Sensor-ready test. Loose: refused only when the driver is not loaded and
// the link is not up. Strict: also refused when the link is down, even with
// the driver loaded. A refusal raises code.
enum LaserReadyForm { LASER_READY_LOOSE, LASER_READY_STRICT };
void luaAppLaserSensorReady(lua_State *L, LaserReadyForm form, int code);

// Point tables handed to a program as move arguments.
enum LaserPointLayout {
    LASER_TABLE_JOINT_MOVE,   // 29 entries
    LASER_TABLE_LINEAR_MOVE,  // 30 entries
    LASER_TABLE_SHORT,        // 20 entries
};
// Pushes the table of pose with the selected tool and work-piece numbers.
void luaAppPushPointTable(lua_State *L, LaserPointLayout layout, const ROBPOS &pose, const EXAXIS_POS &axes,
                          double speed);
// Result text of a point: joints, pose, four external axes (16 values).
void luaAppPointText(const ROBPOS &pose, const EXAXIS_POS &axes);
// Logs the joints and pose of a point at level 2 after prefix.
void luaAppLogPoint(const char *prefix, const ROBPOS &pose);

// Runs a program without a shell: argv[0] is looked up on the path, the
// list ends with nullptr. 0 when it was started, -1 when it could not be.
typedef int (*LuaAppCommandRunner)(const char *const *argv);
// nullptr restores the runner that starts the program and waits for it.
void luaAppSetCommandRunner(LuaAppCommandRunner runner);

// Starts the sensor driver thread: 0, or an error number.
typedef int (*LuaAppLaserDriverStart)(void);
// nullptr restores the device layer's driver start.
void luaAppSetLaserDriverStart(LuaAppLaserDriverStart start);

// True when each angle of a computed sensor frame lies strictly inside
// (-180, 180); a value that is not a number passes.
bool luaAppLaserAnglesInRange(const TOOL &t);

// Accepts only a dotted IPv4 address: four decimal numbers 0..255 without
// leading zeros, three points, nothing else.
bool luaAppIsDottedIPv4(const char *text);

#endif
