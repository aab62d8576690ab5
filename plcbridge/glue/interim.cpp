// Interim stand-ins until the library callbacks and the power executors are
// built: nothing is registered, the callback interface stays closed, and the
// library's remote interface dropping does not disable the robot yet.

#include "plcbridge/glue/mox_glue.h"
#include "plcsrv_interface.h"

namespace plcbridge {

void mox_init_functions(void) { pvl_set_open_callback_funs(false); }

void mox_disable_robot_funs(void) {}

}  // namespace plcbridge
