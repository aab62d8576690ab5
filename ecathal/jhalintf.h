#ifndef ECATHAL_JHALINTF_H
#define ECATHAL_JHALINTF_H

// HAL start-up and shutdown: the semaphores, the bus bring-up and bus
// thread, and the motion thread's seeding of the hardware image.

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>

#include "ecathal_types.h"

#define VQRCFG "/usr/local/etc/controller/vqr.config"

extern pthread_t hal_thread_id;
extern sem_t hal_sem, motion_sem;

int kxHalSemCreate(uint8_t halSemValue, uint8_t motionSemValue);
int kxHalSemDestroy(void);
int kxHalThreadCreate(void);
int kxHalThreadRelease(void);
int jhalinit(int sysJntsNo, HOW *how, JLC *jlc);
int updateIoOutput(int pioOutputNo, uint16_t *pioOutput);

// Joint constants and the encoder conversion.
int jmcHalConfigLoad(const char *filename, JLC *jlc);
void encoderToAngle(int sysJntsNo, HOW *how, JLC *jlc);

#endif
