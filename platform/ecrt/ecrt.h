#ifndef PLATFORM_ECRT_ECRT_H
#define PLATFORM_ECRT_ECRT_H

// Application interface of the EtherCAT master: master request and release,
// process-data domains, slave and PDO configuration, distributed clocks,
// the cyclic exchange, state queries and the acyclic mailbox and register
// services. On this machine the master drives the simulated slaves of
// ecrtsim.h; the simulation advances one bus cycle per received frame and
// never looks at the wall clock.
//
// Results are 0 (or a count) on success and a negative errno value on failure.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ec_master ec_master_t;
typedef struct ec_domain ec_domain_t;
typedef struct ec_slave_config ec_slave_config_t;

// Application-layer states.
enum {
    EC_AL_STATE_INIT = 1,
    EC_AL_STATE_PREOP = 2,
    EC_AL_STATE_BOOT = 3,
    EC_AL_STATE_SAFEOP = 4,
    EC_AL_STATE_OP = 8,
};

typedef enum { EC_DIR_INVALID, EC_DIR_OUTPUT, EC_DIR_INPUT } ec_direction_t;
typedef enum { EC_WD_DEFAULT, EC_WD_ENABLE, EC_WD_DISABLE } ec_watchdog_mode_t;

// Sync manager count for ecrt_slave_config_pdos: all sync managers of the table.
#define EC_END (~0u)
#define EC_MAX_SYNC_MANAGERS 16

typedef struct {
    uint16_t index;
    uint8_t subindex;
    uint8_t bit_length;
} ec_pdo_entry_info_t;

typedef struct {
    uint16_t index;
    unsigned int n_entries;
    const ec_pdo_entry_info_t *entries;
} ec_pdo_info_t;

// A sync manager table ends with an entry whose index is 0xff.
typedef struct {
    uint8_t index;
    ec_direction_t dir;
    unsigned int n_pdos;
    const ec_pdo_info_t *pdos;
    ec_watchdog_mode_t watchdog_mode;
} ec_sync_info_t;

// One row of a registration list; a list ends with a row whose index is 0.
// bit_position NULL asks for a byte-aligned entry.
typedef struct {
    uint16_t alias;
    uint16_t position;
    uint32_t vendor_id;
    uint32_t product_code;
    uint16_t index;
    uint8_t subindex;
    unsigned int *offset;
    unsigned int *bit_position;
} ec_pdo_entry_reg_t;

typedef struct {
    unsigned int slave_count;
    unsigned int link_up : 1;
    uint8_t scan_busy;
    uint64_t app_time;
} ec_master_info_t;

typedef struct {
    unsigned int slaves_responding;
    unsigned int al_states : 4;
    unsigned int link_up : 1;
} ec_master_state_t;

typedef struct {
    unsigned int online : 1;
    unsigned int operational : 1;
    unsigned int al_state : 4;
    unsigned int error_flag : 1;
} ec_slave_config_state_t;

#define EC_MAX_STRING_LENGTH 64
typedef struct {
    uint16_t position;
    uint32_t vendor_id;
    uint32_t product_code;
    uint32_t revision_number;
    uint32_t serial_number;
    uint16_t alias;
    uint8_t al_state;
    uint8_t error_flag;
    char name[EC_MAX_STRING_LENGTH];
} ec_slave_info_t;

// Register access record of the master device requests below.
typedef struct {
    uint16_t slave_position;
    uint8_t emergency;
    uint16_t address;
    size_t size;
    uint8_t *data;
} ec_ioctl_slave_reg_t;

#define EC_IOCTL_SLAVE_REG_READ 0x0101u
#define EC_IOCTL_SLAVE_REG_WRITE 0x0102u

// Master.
ec_master_t *ecrt_request_master(unsigned int master_index);
void ecrt_release_master(ec_master_t *master);
int ecrt_master(ec_master_t *master, ec_master_info_t *info);
int ecrt_master_get_slave(ec_master_t *master, uint16_t slave_position, ec_slave_info_t *info);
ec_domain_t *ecrt_master_create_domain(ec_master_t *master);
ec_slave_config_t *ecrt_master_slave_config(ec_master_t *master, uint16_t alias, uint16_t position,
                                            uint32_t vendor_id, uint32_t product_code);
int ecrt_master_activate(ec_master_t *master);
void ecrt_master_send(ec_master_t *master);
void ecrt_master_receive(ec_master_t *master);
void ecrt_master_state(const ec_master_t *master, ec_master_state_t *state);
void ecrt_master_application_time(ec_master_t *master, uint64_t app_time);
void ecrt_master_sync_reference_clock(ec_master_t *master);
void ecrt_master_sync_slave_clocks(ec_master_t *master);

// Asks one slave for an application-layer state (INIT, BOOT, ...).
int ecrt_master_slave_link_state_request(ec_master_t *master, uint16_t slave_position,
                                         uint8_t state);

// Mailbox services.
int ecrt_master_sdo_download(ec_master_t *master, uint16_t slave_position, uint16_t index,
                             uint8_t subindex, const uint8_t *data, size_t data_size,
                             uint32_t *abort_code);
int ecrt_master_sdo_upload(ec_master_t *master, uint16_t slave_position, uint16_t index,
                           uint8_t subindex, uint8_t *target, size_t target_size,
                           size_t *result_size, uint32_t *abort_code);
int ecrt_master_write_foe(ec_master_t *master, uint16_t slave_position, const char *file_name,
                          const uint8_t *data, size_t size);
int ecrt_master_read_foe(ec_master_t *master, uint16_t slave_position, const char *file_name,
                         uint8_t *buffer, size_t *size);
int ecrt_master_write_sii(ec_master_t *master, uint16_t slave_position, const uint8_t *data,
                          size_t size);

// Requests of the master device: EC_IOCTL_SLAVE_REG_READ / _WRITE with an
// ec_ioctl_slave_reg_t. 0 on success.
int ecrt_master_ioctl(ec_master_t *master, unsigned long request, void *arg);

// Slave configuration.
int ecrt_slave_config_pdos(ec_slave_config_t *sc, unsigned int n_syncs,
                           const ec_sync_info_t syncs[]);
void ecrt_slave_config_dc(ec_slave_config_t *sc, uint16_t assign_activate, uint32_t sync0_cycle,
                          int32_t sync0_shift, uint32_t sync1_cycle, int32_t sync1_shift);
void ecrt_slave_config_state(const ec_slave_config_t *sc, ec_slave_config_state_t *state);

// Domains.
int ecrt_domain_reg_pdo_entry_list(ec_domain_t *domain, const ec_pdo_entry_reg_t *regs);
uint8_t *ecrt_domain_data(ec_domain_t *domain);
void ecrt_domain_process(ec_domain_t *domain);
void ecrt_domain_queue(ec_domain_t *domain);

// Little-endian access to process data.
static inline uint8_t EC_READ_U8(const uint8_t *p) { return p[0]; }
static inline uint16_t EC_READ_U16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint32_t EC_READ_U32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline int16_t EC_READ_S16(const uint8_t *p) { return (int16_t)EC_READ_U16(p); }
static inline int32_t EC_READ_S32(const uint8_t *p) { return (int32_t)EC_READ_U32(p); }
static inline void EC_WRITE_U16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static inline void EC_WRITE_U32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
static inline void EC_WRITE_S16(uint8_t *p, int16_t v) { EC_WRITE_U16(p, (uint16_t)v); }
static inline void EC_WRITE_S32(uint8_t *p, int32_t v) { EC_WRITE_U32(p, (uint32_t)v); }

#ifdef __cplusplus
}
#endif

#endif
