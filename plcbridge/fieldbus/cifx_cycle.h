#ifndef PLCBRIDGE_FIELDBUS_CIFX_CYCLE_H
#define PLCBRIDGE_FIELDBUS_CIFX_CYCLE_H

// Fieldbus selection and the slave card's cycle: once per PLC period the
// PLC's 256-byte image is read from the card, checked for consistency, run
// through the PLC library and answered.

#include <stdint.h>
#include <time.h>

#include "cifx.h"

namespace plcbridge {

#define CIFX_IMAGE_SIZE 256
#define CIFX_MODULE_PATH "/usr/local/etc/controller/uio_netx.ko"

// The input image (the PLC's frame) and the answer image of the cycle.
extern unsigned char abRecvData320[CIFX_IMAGE_SIZE];
extern unsigned char abSendData320[CIFX_IMAGE_SIZE];
// Cycles in which at least one inconsistent frame was read.
extern unsigned int inconsistentFrameCount;
// Set to end the fieldbus threads (the cycle tests it before each pass).
extern volatile int fieldbusStop;

enum FieldbusChoice {
    FIELDBUS_NONE,          // no card served (or an unknown maker)
    FIELDBUS_MODULE_PN,        // PROFINET on the second maker's module
    FIELDBUS_CIFX_PN,       // PROFINET on the card of platform/cifx
    FIELDBUS_CIFX_ECAT,     // the EtherCAT test variant on that card
    FIELDBUS_TYPE_UNKNOWN,  // interface type outside the table
};

// The thread for an interface type and card maker, printing the lines of
// the choice.
FieldbusChoice FieldbusSelect(int infType, int maker);

// Reads the interface keys, locks memory and starts the fieldbus thread: 0
// when started or none asked for, -1 for an unknown type or a failed start.
int kxRCIHalThreadCreate(void);
void kxRCIHalThreadClose(void);

void *Hilscher_PVL_cifx_thread(void *arg);
void *Hilscher_cifx_thread(void *arg);
int32_t PVLChannelDemo(void);
int32_t ChannelDemo(void);

// Offset of the frame's footer: the last byte of the PLC's telegram, its
// length from header bytes 2-3 (big-endian) when in 31 to 256, else 255.
int CifxFooterOffset(const unsigned char *frame);
// Low four bits of byte 1 equal the footer.
int CifxFrameConsistent(const unsigned char *frame);

// One cycle after the wait: read (again at once while inconsistent), the
// library, the write.
void CifxCycleStep(CIFXHANDLE channel);
// The next absolute deadline one period on; a negative period counts as 0.
struct timespec CifxNextDeadline(struct timespec deadline, int periodMs);
// The deadline the schedule goes on from after a wake-up at `now`: a cycle
// woken a whole period late or more starts the schedule again from now, so
// that the missed cycles do not run back to back. Those would read one image
// of the PLC several times over and count its lifesign as standing still.
struct timespec CifxResyncDeadline(struct timespec deadline, struct timespec now, int periodMs);
// Switches the bus on, retrying each second until the card accepts.
int32_t CifxBusOn(CIFXHANDLE channel);
// Loads the card's kernel module from a root-owned file nobody else may
// write; 0 when loaded, -1 (one log line) otherwise.
int CifxLoadKernelModule(const char *sysPath);
// One pass of the EtherCAT test variant: read, print on change, write zeros.
void CifxEcatStep(CIFXHANDLE channel);

}  // namespace plcbridge

#endif
