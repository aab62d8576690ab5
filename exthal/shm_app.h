#ifndef EXTHAL_SHM_APP_H
#define EXTHAL_SHM_APP_H

// The shared-memory segment of the state packets, its area map and its
// semaphore.

#include <pthread.h>

#define TASK_SHM_ID 0x6666
#define TASK_SEM_ID 1
#define TASK_SHM_SIZE 65536

// Areas of the segment: offsets and the bytes a sender reads.
#define SHM_OFFSET_CTRL_STATE 0
#define SHM_SIZE_CTRL_STATE 10021
#define SHM_OFFSET_MS_FRAME 20000
#define SHM_SIZE_MS_FRAME 26100
#define SHM_OFFSET_OPEN_STATE 46100
#define SHM_SIZE_OPEN_STATE 429
#define SHM_OFFSET_HB_STATE 48100
#define SHM_SIZE_HB_STATE 256
#define SHM_OFFSET_COMMON_STATE 50100
#define SHM_SIZE_COMMON_STATE 221
#define SHM_OFFSET_SPECIAL_STATE 52100
#define SHM_SIZE_SPECIAL_STATE 293
#define SHM_OFFSET_REALTIME_STATE 54100
#define SHM_SIZE_REALTIME_STATE 950

extern char *shm_p;
extern int shmid_task;
extern int semid_task;

int shm_create(int projectId);
char *shm_addr_get(int shmid);
int shm_init(void);
int shm_lock(pthread_mutex_t *mutex);
int shm_trylock(pthread_mutex_t *mutex);
int shm_unlock(pthread_mutex_t *mutex);
int shm_sem_lock(void);
int shm_sem_unlock(void);

#endif
