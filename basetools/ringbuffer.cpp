/*
 * Records are copied in at head_index and out at tail_index, and both wrap by masking, which needs
 * RING_BUFFER_MASK to be a power of two minus one. Equal indices mean empty, so one slot stays
 * unused to tell full from empty. ring_buffer_init must come before the other calls.
 */
#include "basetools/ringbuffer.h"

#include <string.h>

void ring_buffer_init(ring_buffer_t *buffer)
{
    buffer->tail_index = 0;
    buffer->head_index = 0;
}

uint8_t ring_buffer_is_empty(ring_buffer_t *buffer)
{
    return buffer->head_index == buffer->tail_index;
}

uint8_t ring_buffer_is_full(ring_buffer_t *buffer)
{
    return ring_buffer_num_items(buffer) == RING_BUFFER_MASK;
}

ring_buffer_size_t ring_buffer_num_items(ring_buffer_t *buffer)
{
    // The mask keeps the count right after head has wrapped: with mask 15, head 2 and tail 14 give
    // -12 & 15 = 4.
    return (ring_buffer_size_t)((buffer->head_index - buffer->tail_index) & RING_BUFFER_MASK);
}

void ring_buffer_queue(ring_buffer_t *buffer, COMMAND_INTERACTION data)
{
    // Without this step head would land on tail and the full ring would read as empty.
    if (ring_buffer_is_full(buffer)) {
        // Losing the oldest record beats losing the newest one.
        buffer->tail_index = (ring_buffer_size_t)((buffer->tail_index + 1) & RING_BUFFER_MASK);
    }
    memcpy(&buffer->buffer[buffer->head_index], &data, sizeof data);
    buffer->head_index = (ring_buffer_size_t)((buffer->head_index + 1) & RING_BUFFER_MASK);
}

// Of a batch larger than the capacity, only the last RING_BUFFER_MASK records remain.
void ring_buffer_queue_arr(ring_buffer_t *buffer, const COMMAND_INTERACTION *data,
                           ring_buffer_size_t size)
{
    for (ring_buffer_size_t i = 0; i < size; ++i) {
        ring_buffer_queue(buffer, data[i]);
    }
}

uint8_t ring_buffer_dequeue(ring_buffer_t *buffer, COMMAND_INTERACTION *data)
{
    if (ring_buffer_is_empty(buffer)) {
        return 0;
    }
    memcpy(data, &buffer->buffer[buffer->tail_index], sizeof *data);
    buffer->tail_index = (ring_buffer_size_t)((buffer->tail_index + 1) & RING_BUFFER_MASK);
    return 1;
}

ring_buffer_size_t ring_buffer_dequeue_arr(ring_buffer_t *buffer, COMMAND_INTERACTION *data,
                                           ring_buffer_size_t len)
{
    ring_buffer_size_t taken = 0;
    // The length is tested first, so no record is removed without room for it.
    while (taken < len && ring_buffer_dequeue(buffer, &data[taken])) {
        ++taken;
    }
    return taken;
}

uint8_t ring_buffer_peek(ring_buffer_t *buffer, COMMAND_INTERACTION *data,
                         ring_buffer_size_t index)
{
    // Past this check, masking would wrap a too-large index onto a wrong slot.
    if (index >= ring_buffer_num_items(buffer)) {
        return 0;
    }
    ring_buffer_size_t slot = (ring_buffer_size_t)((buffer->tail_index + index) & RING_BUFFER_MASK);
    memcpy(data, &buffer->buffer[slot], sizeof *data);
    return 1;
}
