#ifndef PLCBRIDGE_GLUE_MOX_GLUE_H
#define PLCBRIDGE_GLUE_MOX_GLUE_H

// The bridge's side of the PLC library: callback registration with the
// robot's identity and limits, and the two periodic update threads.

namespace plcbridge {

// Registers the bridge's callbacks with the library; every fieldbus thread
// calls it first.
void mox_init_functions(void);
// Sends the buffered moves (10 ms).
void *thread_update_cmd_calling(void *arg);
// Cyclic position and state feedback (8 ms).
void *thread_update_pos_cyc(void *arg);

}  // namespace plcbridge

#endif
