// Hardware image and HAL start-up: `how` and `jlc`, the semaphores, the bus
// thread's creation and release, and the seeding of the image at motion start.

#include "ecathal/jhalintf.h"

#include <stdio.h>
#include <string.h>

#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jecatbasic/jecatio.h"

HOW how;
JLC jlc;

pthread_t hal_thread_id;
sem_t hal_sem, motion_sem;

int kxHalSemCreate(uint8_t halSemValue, uint8_t motionSemValue)
{
    sem_init(&hal_sem, 0, halSemValue);
    sem_init(&motion_sem, 0, motionSemValue);
    return 0;
}

int kxHalSemDestroy(void)
{
    sem_destroy(&hal_sem);
    sem_destroy(&motion_sem);
    return 0;
}

int kxHalThreadCreate(void)
{
    jecatStopEcatLoop(0);
    if (jecatActiveMaster() != 0) {
        printf("ActiveMaster failed\n");
        return -1;
    }
    if (SysThreadCreate(&hal_thread_id, "jecat", 2, 80, 0, jecatThreadRoutine, nullptr) != 0) {
        hal_thread_id = 0;
        printf("pthread_create failed\n");
        return -1;
    }
    return 0;
}

int kxHalThreadRelease(void)
{
    jecatStopEcatLoop(1);
    if (hal_thread_id != 0) {
        pthread_join(hal_thread_id, nullptr);
        hal_thread_id = 0;
    }
    Write_Log(LOG_INFO, "HAL real-time bus terminated.");
    printf("HAL real-time bus terminated.\n");
    return 0;
}

int jhalinit(int sysJntsNo, HOW *how, JLC *jlc)
{
    if (sysJntsNo < 0) sysJntsNo = 0;
    if (sysJntsNo > HOW_JOINTS) sysJntsNo = HOW_JOINTS;
    if (jmcHalConfigLoad(VQRCFG, jlc) != 0) {
        printf("Can't load the SYS configure file.\n");
        return -1;
    }
    printf("Successfully load the SYS configure file.\n");
    kxHalGetSysServoPos(how->enc);
    encoderToAngle(sysJntsNo, how, jlc);
    for (int i = 0; i < sysJntsNo; ++i) {
        how->controlWord[i] = 0;
        how->encSet[i] = how->enc[i];
        how->lastEncSet[i] = how->enc[i];
        how->angSet[i] = (float)how->ang[i];
        how->lastAngSet[i] = (float)how->ang[i];
    }
    // The first targets equal the actual positions, so enabling does not move the arm.
    kxHalSetSysServoPos(how->encSet);
    how->pioOutput = how->pioInput;
    how->dacOutput[0] = how->adcInput[0];
    how->dacOutput[1] = how->adcInput[1];
    return 0;
}

int updateIoOutput(int pioOutputNo, uint16_t *pioOutput)
{
    // The image holds one cabinet output word.
    if (pioOutputNo > 0 && pioOutput != nullptr) how.pioOutput = pioOutput[0];
    return 0;
}
