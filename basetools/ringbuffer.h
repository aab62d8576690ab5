#ifndef BASETOOLS_RINGBUFFER_H
#define BASETOOLS_RINGBUFFER_H

// Fixed ring of command records, no allocation. It holds at most
// RING_BUFFER_SIZE - 1 records; queuing into a full ring drops the oldest.
// The ring takes no lock: a ring shared by several threads needs one around
// every call.

#include "basetools_types.h"

void ring_buffer_init(ring_buffer_t *buffer);
uint8_t ring_buffer_is_empty(ring_buffer_t *buffer);
uint8_t ring_buffer_is_full(ring_buffer_t *buffer);
ring_buffer_size_t ring_buffer_num_items(ring_buffer_t *buffer);

void ring_buffer_queue(ring_buffer_t *buffer, COMMAND_INTERACTION data);
void ring_buffer_queue_arr(ring_buffer_t *buffer, const COMMAND_INTERACTION *data,
                           ring_buffer_size_t size);

// 1 and the oldest record in *data, or 0 when empty (*data untouched).
uint8_t ring_buffer_dequeue(ring_buffer_t *buffer, COMMAND_INTERACTION *data);

// Takes up to len records, oldest first; returns how many were taken.
ring_buffer_size_t ring_buffer_dequeue_arr(ring_buffer_t *buffer, COMMAND_INTERACTION *data,
                                           ring_buffer_size_t len);

// Copies the record at position index from the oldest without removing it:
// 1, or 0 when index is not below the number of records.
uint8_t ring_buffer_peek(ring_buffer_t *buffer, COMMAND_INTERACTION *data,
                         ring_buffer_size_t index);

#endif
