/*
 * Lets other modules read and set parts of the shared task-manager record, and hold bytes in
 * first-in, first-out order in a ring they own. The ring calls work on the caller's SAMPLE_QUEUE,
 * and jtmSqInit has to come before the others.
 */
#ifndef ROBOTCTL_TM_ACCESSORS_H
#define ROBOTCTL_TM_ACCESSORS_H

// Accessors of the task-manager record and a byte ring of 127 positions.

#include <stdint.h>

#include "robotctl/taskmanager.h"

#define SAMPLE_QUEUE_SLOTS 127

typedef struct {
    uint8_t size;
    uint8_t head;
    uint8_t tail;
    // Positions wrap at SAMPLE_QUEUE_SLOTS, so the ring calls use indices 0 to 126.
    uint8_t data[128];
    uint8_t spaceReserved;
} SAMPLE_QUEUE;

int GetLuaFileDoState(uint8_t *out);
int GetStartConfirmState(uint8_t *isConfig, uint8_t *flag);
int SetStartConfirmState(uint8_t flag);
int jtmSetExceptionsLuaProgramState(uint8_t state);
int jtmGetExceptionsLuaProgramState(uint8_t *out);
int jtmSetExceptionsHandleRoutineOnOff(uint8_t status);
int jtmGetAuxDIChangeSign(int id, uint8_t reset, uint8_t *out);
int jtmSetLaserSensorIP(const char *address, uint16_t port);
int jtmGetLaserSensorIP(char *address, uint16_t *port);
uint8_t GetLuaFileInterpreState(void);
uint8_t GetLuaCmdInterpreState(void);

int jtmSqInit(SAMPLE_QUEUE *q);
int jtmSqClear(SAMPLE_QUEUE *q);
int jtmSqLength(const SAMPLE_QUEUE *q);
int jtmSqIsEmpty(const SAMPLE_QUEUE *q);
int jtmSqIsFull(const SAMPLE_QUEUE *q);
int jtmSqAddToTail(SAMPLE_QUEUE *q, uint8_t value);
int jtmSqGetAtHead(SAMPLE_QUEUE *q, uint8_t *out);
int jtmSqPeek(const SAMPLE_QUEUE *q, uint8_t *out, int index);

#endif
