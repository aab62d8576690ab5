// Interim stand-ins until the library callbacks are built: nothing is
// registered, the callback interface stays closed and the two update threads
// end at once.

#include "plcbridge/glue/mox_glue.h"
#include "plcsrv_interface.h"

namespace plcbridge {

void mox_init_functions(void) { pvl_set_open_callback_funs(false); }

void *thread_update_cmd_calling(void *) { return nullptr; }

void *thread_update_pos_cyc(void *) { return nullptr; }

}  // namespace plcbridge
