#ifndef EXTHAL_KXEXHALCYCLEDATAPROCESS_H
#define EXTHAL_KXEXHALCYCLEDATAPROCESS_H

// Check of the controller state frame in the task side's segment: a
// diagnostic that nothing starts in the running controller.

#define CYCLE_DATA_SIZE 10021

int cycle_data_thread_create(void);
int cycle_data_thread_join(void);
int cycle_data_update(const char *segment);
int cycle_data_read(const char *data, int length);

#endif
