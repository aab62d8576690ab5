/*
 * Keeps command records in singly linked heap nodes and stores the queue's length in its rear
 * node. Adding, removing and moving records keep that one number right; the numbers in the other
 * nodes can be out of date and must not be read as positions. The functions that return a queue
 * build it through enQueue_Command, and the caller then owns its nodes and frees them with
 * clearQueue_Command.
 */
#include "basetools/myqueue_command.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "basetools/tools_log.h"

LiQueue_Command g_Qinstcmd;
LiQueue_Command g_Qseqcmd;
LiQueue_Command g_Qseqinstcmd;
LiQueue_Command g_Qsendcmd;

namespace {

const char kEmptyQueueText[] = "队列为空，无法删除！ ";

// Copies of every record of src, in order, into a fresh queue; stops at the
// first failed allocation (the copy is then short).
LiQueue_Command copyQueue(const LiQueue_Command *src, int skipPosition)
{
    LiQueue_Command out;
    initQueue_Command(&out);
    int position = 1;
    for (const QNode_Command *n = src->front; n != NULL; n = n->next, ++position) {
        if (position == skipPosition) {
            continue;
        }
        if (enQueue_Command(&out, n->data) != 0) {
            break;
        }
    }
    return out;
}

}  // namespace

void initQueue_Command(LiQueue_Command *hq)
{
    hq->front = NULL;
    hq->rear = NULL;
}

int enQueue_Command(LiQueue_Command *hq, elemType x)
{
    QNode_Command *node = static_cast<QNode_Command *>(malloc(sizeof(QNode_Command)));
    if (node == NULL) {
        printf("malloc failed1\n ");
        Write_Log(LOG_ERR, "command queue: no memory for a node, command %d not queued", x.nType);
        return -1;
    }
    memcpy(&node->data, &x, sizeof x);
    node->next = NULL;
    if (hq->rear == NULL) {
        node->lenth = 1;
        hq->front = node;
    } else {
        node->lenth = hq->rear->lenth + 1;
        hq->rear->next = node;
    }
    hq->rear = node;
    return 0;
}

int outQueue_Command(LiQueue_Command *hq, elemType *data)
{
    QNode_Command *node = hq->front;
    if (node == NULL) {
        printf("%s", kEmptyQueueText);
        return ERROR;
    }
    memcpy(data, &node->data, sizeof *data);
    // When the last node leaves, rear must be cleared as well, since enQueue_Command tells an
    // empty queue by it.
    if (node == hq->rear) {
        hq->front = NULL;
        hq->rear = NULL;
    } else {
        hq->front = node->next;
        // Only the rear's count is lowered: nodes numbered 1, 2, 3 become 2, 2, and the next one
        // queued gets 3.
        hq->rear->lenth -= 1;
    }
    free(node);
    return 1;
}

int peekQueue_Command(LiQueue_Command *hq, elemType *data)
{
    if (hq->front == NULL) {
        return ERROR;
    }
    memcpy(data, &hq->front->data, sizeof *data);
    return 1;
}

int getNumQueue_Command(LiQueue_Command *hq)
{
    return hq->front == NULL ? 0 : hq->rear->lenth;
}

// Returns the count, so 0 means empty; the stored count plays no part in it.
int CheckQueueEmpty_Command(LiQueue_Command *hq)
{
    int count = 0;
    for (const QNode_Command *n = hq->front; n != NULL; n = n->next) {
        ++count;
    }
    return count;
}

void clearQueue_Command(LiQueue_Command *hq)
{
    QNode_Command *n = hq->front;
    while (n != NULL) {
        QNode_Command *next = n->next;
        free(n);
        n = next;
    }
    initQueue_Command(hq);
}

void moveQueue_Command(LiQueue_Command *into, LiQueue_Command *from)
{
    if (from->front == NULL) {
        return;
    }
    // The count is the rear node's: the moved nodes are numbered on from
    // into's count.
    int position = getNumQueue_Command(into);
    // With 2 records in into and 3 in from, the moved nodes become 3, 4 and 5.
    for (QNode_Command *n = from->front; n != NULL; n = n->next) {
        n->lenth = ++position;
    }
    if (into->rear == NULL) {
        into->front = from->front;
    } else {
        into->rear->next = from->front;
    }
    into->rear = from->rear;
    // The nodes now belong to into; if from kept them too, clearing both queues would free them
    // twice.
    initQueue_Command(from);
}

LiQueue_Command insertIntoData_Command(LiQueue_Command *hq, int x, elemType data)
{
    LiQueue_Command out;
    initQueue_Command(&out);
    int length = getNumQueue_Command(hq);
    if (x < 0 || x > length) {
        return out;
    }
    int position = 0;
    // With records A and B and x = 1, A is copied at position 0, data and then B at position 1,
    // and the null n at position 2 ends the loop. The null test comes after the insertion so that
    // x equal to the length appends.
    for (const QNode_Command *n = hq->front;; n = n->next, ++position) {
        if (position == x && enQueue_Command(&out, data) != 0) {
            break;
        }
        if (n == NULL || enQueue_Command(&out, n->data) != 0) {
            break;
        }
    }
    return out;
}

LiQueue_Command deleteData_Command(LiQueue_Command *hq, int x)
{
    LiQueue_Command out;
    initQueue_Command(&out);
    int length = getNumQueue_Command(hq);
    if (length == 0) {
        printf("%s", kEmptyQueueText);
        return out;
    }
    if (x < 1 || x > length) {
        printf("error input data\n");
        return out;
    }
    return copyQueue(hq, x);
}
