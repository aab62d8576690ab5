#ifndef PLCBRIDGE_FIELDBUS_HMS_THREAD_H
#define PLCBRIDGE_FIELDBUS_HMS_THREAD_H

// The fieldbus thread for the second card maker's slave module.

namespace plcbridge {

void *HMS_PN_thread(void *arg);

}  // namespace plcbridge

#endif
