#ifndef CMDIFACE_TASKMODULES_JTCERRORDATASAVE_H
#define CMDIFACE_TASKMODULES_JTCERRORDATASAVE_H

// Error-data recorder: the last 15 s of robot state, sampled every 1 ms,
// kept in a ring; a new motion-controller error writes them and the next
// 15 s into a CSV under /usr/local/etc/controller/errordata/, which is then
// packed into "<csv>.tar.gz". At most ten files stay in the folder.
//
// Three threads on CPU 3: the sampler (FIFO 63), the trigger checker (FIFO
// 64) and one writer per recording (FIFO 64). Each body is a step function
// that tests call one period at a time.

#include <pthread.h>
#include <stdint.h>

#define QUEUE_SIZE 15000
#define FILE_NUM 10
#define ERRORDATAPATH "/usr/local/etc/controller/errordata/"

#pragma pack(push, 1)
typedef struct ERROR_RECORD_DATA {
    int32_t main_code, sub_code;
    float jt_tgt_pos[6];
    float jt_tgt_tor[6];
    float jt_cur_pos[6];
    float jt_cur_tor[6];
    uint8_t rbt_enable_state;
    uint8_t robot_mode;
    uint8_t program_state;
    uint8_t motion_done;
    uint8_t stop_req, pause_req;
    uint16_t control_word[6];
    uint16_t status_word[6];
    float ex_axis_cmd[4];
    float ex_axis_pos_back[4];
    int32_t mc_queue_len;
    float hal_cmd_diff_max[6];
    uint8_t cl_dgt_input[16], cl_dgt_output[16];
    float cl_ana_input[2], cl_ana_output[2];
    uint8_t tl_dgt_input[3], tl_dgt_output[2];
    float tl_ana_input, tl_ana_output;
    uint8_t pushBtnBoxState;
    uint8_t safetyBoxSignal[6];
    uint8_t btn_box_stop_signal;
    uint16_t axle_input_state;
    float jt_tar_vel[6], jt_cur_vel[6], jt_tar_acc[6], jt_cur_acc[6];
    float target_tcp_force[6];
    float num, motionTime;
} ERROR_RECORD_DATA;

typedef struct QUEUE_DATA {
    uint64_t timestamp;  // wall-clock milliseconds since the epoch
    ERROR_RECORD_DATA error_data;
} QUEUE_DATA;
#pragma pack(pop)

typedef struct CIRCULAR_QUEUE {
    QUEUE_DATA queue_data[QUEUE_SIZE];
    int32_t head, tail, size;
    pthread_mutex_t mutex;
} CIRCULAR_QUEUE;

// The pre-trigger ring.
extern CIRCULAR_QUEUE queue;

// Start-up: ring, folder (0755), "ERROR_DATA_ENABLE" of [ERRORDATA]; starts
// the sampler and the checker while on. 0, or -1 (folder or thread failed).
// Recordings an earlier run left unfinished are cut to their rows, and the
// folder is trimmed to FILE_NUM entries.
int jtcErrorDataSaveInit(void);

// The controller's orderly stop, before it releases its bus: no recording
// starts any more, the sampler and the checker are joined, and a recording
// under way ends with the rows it has (its file cut to them, not archived),
// waited for up to 3 s. 0.
int jtcErrorDataSaveRelease(void);

// 1 switches on (sampler, 5 ms, checker), 0 switches off (both joined); the
// flag is then stored and saved. 0, or -1 with nothing stored.
int jtcSetErrorDataSaveFlag(uint8_t flag);
uint8_t jtcGetErrorDataSaveFlag(void);

// Forgets the error of the last recording, so that it can record again. 0.
int jtcErrorDataCodeReset(void);

// Ring operations.
void init_queue(CIRCULAR_QUEUE *q);
int is_queue_full(CIRCULAR_QUEUE *q);
void enqueue(CIRCULAR_QUEUE *q, const QUEUE_DATA *item);

// Fills the sample being built from the motion, IO and status getters. 0.
int get_error_realtime_data(void);

// Creates or opens name read-write, sets its length and maps it shared into
// *address; closes the descriptor. 0, or -1.
int open_file(char **address, const char *name, int length);

// Removes the oldest entry of folder (a system path ending in '/') when it
// holds more than FILE_NUM entries.
void check_file_num(const char *folder);

// Thread bodies and the checker's test.
void *get_data(void *arg);
void *save_data_check(void *arg);
void *save_data(void *arg);
int error_code_check(void);

// One period of each body, as the threads run them.
void jtcErrorDataSampleStep(void);
// Writer: the first call opens the file and dumps the ring, each later call
// writes the next post-trigger row once the sampler has stored it; the call
// that completes the recording archives it and returns 0, earlier calls 1.
int jtcErrorDataWriterStep(void);

// The 144 column names, comma-separated, with the newline. Its length.
int jtcErrorDataHeader(char *out, int size);
// One CSV row of a sample; the length it needs (as snprintf).
int jtcErrorDataFormatRow(const QUEUE_DATA *sample, char *out, int size);

// Recording in progress (saving_flag).
int jtcErrorDataIsSaving(void);

#endif
