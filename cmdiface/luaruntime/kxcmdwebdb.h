#ifndef CMDIFACE_LUARUNTIME_KXCMDWEBDB_H
#define CMDIFACE_LUARUNTIME_KXCMDWEBDB_H

// The web front end's databases of named teaching points, tool frames,
// workpiece frames and payloads (SQLite files under
// /usr/local/etc/web/file/). Each call opens its database, does one query and
// closes it again; 0 on success, -1 on any database, query or key error.

#include <stdint.h>

// ROBOT_TEACHING_POINT, one named point of web_point.db, is shared with the
// motion built-ins.
#include "luaruntime_types.h"

// One tool frame of coordinate_system.db.
typedef struct ROBOT_TOOLCOORDSYS {
    double tool_cart[6];
    int32_t type;
    int32_t install;
    uint8_t toolID;
    uint8_t loadNo;
    uint8_t toolNo;  // kept by the caller, not read or written here
} ROBOT_TOOLCOORDSYS;

// One workpiece frame of wobj_coordinate_system.db.
typedef struct ROBOT_WOBJCOORDSYS {
    double wobj_cart[6];
    uint8_t frameNo;  // kept by the caller, not read or written here
    int32_t refFrame;
} ROBOT_WOBJCOORDSYS;

// One payload of load.db.
typedef struct ROBOT_PAYLOAD_INFO {
    int32_t loadNo;
    double cog[3];
    double mass;
} ROBOT_PAYLOAD_INFO;

// Database files, as system paths.
#define WEB_POINT_DB "/usr/local/etc/web/file/points/web_point.db"
#define WEB_TOOL_DB "/usr/local/etc/web/file/cdsystem/coordinate_system.db"
#define WEB_WOBJ_DB "/usr/local/etc/web/file/cdsystem/wobj_coordinate_system.db"
#define WEB_LOAD_DB "/usr/local/etc/web/file/cdsystem/load.db"

// The last row of table points whose name equals point_name.
int GetWebTeachingPoint(const char *point_name, ROBOT_TEACHING_POINT *rt_point);
int GetWebToolCoordSys(int toolNo, ROBOT_TOOLCOORDSYS *tool);
int SetWebToolCoordSys(int toolNo, const ROBOT_TOOLCOORDSYS *tool);
int GetWebWobjCoordSys(int wobjNo, ROBOT_WOBJCOORDSYS *wobj);
int SetWebWobjCoordSys(int wobjNo, const ROBOT_WOBJCOORDSYS *wobj);
int GetWebPayload(int loadNo, ROBOT_PAYLOAD_INFO *payload);
int SetWebPayload(int loadNo, const ROBOT_PAYLOAD_INFO *payload);

#endif
