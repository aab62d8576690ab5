#ifndef EXTHAL_KXEXHALTCPCYCLEDATATHREAD_H
#define EXTHAL_KXEXHALTCPCYCLEDATATHREAD_H

// Periods of the open-state and real-time-state packets, kept in memory and
// in the controller database.

#define EXHAL_CONTROLLER_DB "/usr/local/etc/controller/kx_controller_data.db"

int jtcRealtimeStatePeriodInit(void);
int jtcOpenStatePeriodInit(void);
int jtcSetRealtimeStatePeriod(int period);
int jtcSetRobotOpenStatePeriod(int period);
int jtcGetRealtimeStatePeriod(int *period);
int jtcGetRobotOpenStatePeriod(int *period);

#endif
