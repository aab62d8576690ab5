#ifndef MOTIONCTL_IOFAULT_JMCSAFETYSIGNAL_H
#define MOTIONCTL_IOFAULT_JMCSAFETYSIGNAL_H

// The safety-signal handlers of the motion thread's fault phase: safety door,
// pause and resume inputs, the two safety-stop inputs, the emergency-stop
// inputs and the reduced-speed inputs. Each acts on edges of its inputs and
// only writes requests; each returns 0.

int safetyDoorSignalHandle(void);
int pauseResumeSignalHandle(void);
int safetyStopSignalHandle(void);
int emergencyStopInSignalHandle(void);
int reduceModeSignalHandle(void);

#endif
