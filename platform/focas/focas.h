#ifndef PLATFORM_FOCAS_FOCAS_H
#define PLATFORM_FOCAS_FOCAS_H
// The CNC access library the bridge calls: eight calls, three records.
// Handles are 16-bit, results 16-bit, 0 for success.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
// PMC range record: address-type code, data type, start and end address,
// then the data bytes.
typedef struct {
    int16_t type_a;
    int16_t type_d;
    int16_t datano_s;
    int16_t datano_e;
    uint8_t cdata[40];
} IODBPMC;

// CNC status record.
typedef struct {
    int16_t hdck;
    int16_t tmmode;
    int16_t aut;
    int16_t run;
    int16_t motion;
    int16_t mstb;
    int16_t emergency;
    int16_t alarm;
    int16_t edit;
} ODBST;

// CNC system information record.
typedef struct {
    int16_t addinfo;
    int16_t max_axis;
    char cnc_type[2];
    char mt_type[2];
    char series[4];
    char version[4];
    char axes[2];
} ODBSYS;
#pragma pack(pop)

// Results of the library itself (the simulated CNC may answer any other).
#define FOCAS_EW_OK 0
#define FOCAS_EW_SOCKET (-16)
#define FOCAS_EW_HANDLE (-8)
#define FOCAS_EW_LENGTH (-2)

int16_t cnc_startupprocess(long level, const char *logname);
int16_t cnc_exitprocess(void);
int16_t cnc_allclibhndl3(const char *ip, uint16_t port, long timeout, uint16_t *handle);
int16_t cnc_freelibhndl(uint16_t handle);
int16_t pmc_rdpmcrng(uint16_t handle, int16_t adr_type, int16_t data_type, uint16_t start,
                     uint16_t end, uint16_t length, IODBPMC *buf);
int16_t pmc_wrpmcrng(uint16_t handle, uint16_t length, IODBPMC *buf);
int16_t cnc_statinfo(uint16_t handle, ODBST *buf);
int16_t cnc_sysinfo(uint16_t handle, ODBSYS *buf);

// Start-up result of the next cnc_startupprocess calls (simulation only; 0 by default).
void focas_sim_set_startup_result(int16_t result);
// Closes every open handle without a call to the CNC, so the handle table is
// empty again (simulation only).
void focas_sim_close_all_handles(void);

#ifdef __cplusplus
}
#endif

#endif
