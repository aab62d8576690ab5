// The state-packet segment and its semaphore. Both ends of the segment are
// threads of this process, so it is created readable and writable by its
// owner only.

#include "exthal/shm_app.h"

#include <stdio.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

char *shm_p = nullptr;
int shmid_task = -1;
int semid_task = -1;

namespace {

const int kShmMode = 0600;

union semun {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

// A segment nobody is attached to is left from an earlier run: removing it
// makes the next creation start from zeros.
void RemoveStaleSegment(key_t key)
{
    int id = shmget(key, 0, 0);
    if (id < 0) return;
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_nattch == 0) shmctl(id, IPC_RMID, nullptr);
}

int SemOp(short delta)
{
    struct sembuf op = {0, delta, SEM_UNDO};
    return semop(semid_task, &op, 1);
}

}  // namespace

int shm_create(int projectId)
{
    key_t key = ftok(".", projectId);
    printf("shmid: 0x%x, key: %d\n", projectId, (int)key);
    int id = shmget(key, TASK_SHM_SIZE, IPC_CREAT | kShmMode);
    if (id < 0) {
        perror("task shmget");
        return -1;
    }
    // A kept segment of an earlier start may carry wider permissions.
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) == 0 && (ds.shm_perm.mode & 0777) != kShmMode) {
        ds.shm_perm.mode = (ds.shm_perm.mode & ~0777) | kShmMode;
        shmctl(id, IPC_SET, &ds);
    }
    return id;
}

char *shm_addr_get(int shmid)
{
    void *addr = shmat(shmid, nullptr, 0);
    if (addr == (void *)-1) {
        perror("shmat");
        return nullptr;
    }
    return static_cast<char *>(addr);
}

int shm_init(void)
{
    // A second start in the same process lets go of its first attachment.
    if (shm_p != nullptr) {
        shmdt(shm_p);
        shm_p = nullptr;
    }
    RemoveStaleSegment(ftok(".", TASK_SHM_ID));
    shmid_task = shm_create(TASK_SHM_ID);
    shm_p = shmid_task >= 0 ? shm_addr_get(shmid_task) : nullptr;

    semid_task = semget(ftok(".", TASK_SEM_ID), 1, IPC_CREAT | kShmMode);
    if (semid_task >= 0) {
        struct semid_ds ds;
        union semun arg;
        arg.buf = &ds;
        if (semctl(semid_task, 0, IPC_STAT, arg) == 0 && (ds.sem_perm.mode & 0777) != kShmMode) {
            ds.sem_perm.mode = (ds.sem_perm.mode & ~0777) | kShmMode;
            semctl(semid_task, 0, IPC_SET, arg);
        }
        arg.val = 1;
        semctl(semid_task, 0, SETVAL, arg);
    } else {
        perror("task semget");
    }
    return 0;
}

int shm_lock(pthread_mutex_t *mutex) { return pthread_mutex_lock(mutex); }
int shm_trylock(pthread_mutex_t *mutex) { return pthread_mutex_trylock(mutex); }
int shm_unlock(pthread_mutex_t *mutex)
{
    pthread_mutex_unlock(mutex);
    return 0;
}

int shm_sem_lock(void) { return SemOp(-1); }
int shm_sem_unlock(void) { return SemOp(1); }
