#ifndef PLATFORM_ECRT_ECRTSIM_H
#define PLATFORM_ECRT_ECRTSIM_H

// Control of the simulated bus behind ecrt.h: the eight slaves of the arm
// (position 0 cabinet IO board, 1 to 6 joint drives, 7 tool-end board), their
// identities, and fault injection for tests and reliability checks.
//
// The simulation is deterministic: each frame received by the master moves
// every slave on by one 1 ms cycle. Nothing depends on the wall clock.

#include <stddef.h>
#include <stdint.h>

#define ECRTSIM_SLAVES 8
#define ECRTSIM_VENDOR 0xCA0u

// Drive state-machine timing: actual positions follow the target with a
// first-order lag of this time constant (in cycles).
#define ECRTSIM_POSITION_LAG_CYCLES 5

// Back to the healthy arm: all slaves present and online, no faults, the
// default identities (controller type 0xC0) and start positions, no
// bring-up failures. Releases the master if it is held.
void ecrtSimReset(void);

// Bus cycles the simulation has run (frames received while activated).
uint64_t ecrtSimCycles(void);

// ---- bring-up faults ----
// The next n master requests fail.
void ecrtSimFailRequests(int n);
// Only the first n slaves answer on the bus (the others are missing) until the
// master has been requested `appearAfterRequests` more times (0: never).
void ecrtSimSetSlaveCount(int n, int appearAfterRequests);
// Controller type byte (ESC register 0x0000) of one slave; the slave's
// product code follows its family (0xC0, 0xC8, anything else).
void ecrtSimSetChipType(int position, uint8_t type);
// Register reads of this slave fail.
void ecrtSimFailRegisterRead(int position, int fail);
// ecrt_slave_config_pdos fails for this position.
void ecrtSimFailPdoConfig(int position, int fail);
// Domain creation fails for the n-th domain created (1-based; 0 none).
void ecrtSimFailDomain(int nth);
// Activation fails.
void ecrtSimFailActivate(int fail);

// ---- runtime faults ----
// A slave leaves the bus (online 0) or comes back.
void ecrtSimSetOnline(int position, int online);
// The error flag of a slave.
void ecrtSimSetErrorFlag(int position, int flag);
// Forces a slave's application-layer state (for example 2 PREOP, 3 BOOT).
void ecrtSimSetAlState(int position, uint8_t state);
// Drive fault on joint drive position 1 to 6 with an error code (0x603F);
// the drive enters FAULT until a fault reset (control word bit 7 rising).
void ecrtSimInjectDriveFault(int position, uint16_t errorCode);
// Emergency-stop input of the cabinet board pressed (1) or released (0).
void ecrtSimSetEmergencyStop(int pressed);
// External-axis drives on the auxiliary channels 1 to 4 of the cabinet
// board: fault bits of the status word (0x04 alarm, 0x08 following error,
// 0x10 / 0x20 limit switches, 0x40 absolute encoder off line, 0x80 off line;
// 0x0002 in the control word clears the first two), the cycles a homing takes
// (default 50), the answers of the control card to configuration requests (0
// answer, 1 failure, 2 silence) and a channel's actual position.
void ecrtSimSetAuxFaults(int channel, uint16_t faults);
void ecrtSimSetAuxHomingCycles(int cycles);
void ecrtSimSetAuxCardReply(int mode);
int32_t ecrtSimAuxPosition(int channel);
// The next n frames are lost: no slave sees outputs, inputs keep their values.
void ecrtSimLoseFrames(int n);
// While set, the joint drives send all-zero positions and status words
// although they stay healthy (an encoder data dropout).
void ecrtSimSetZeroFeedback(int on);
// An external load on joint drive position 1 to 6, in per mille of its rated
// torque, added to the torque the drive reports (0x6077) until set back to
// 0: a collision on that joint.
void ecrtSimSetExternalTorque(int position, int perMille);
// Counts added to the high-speed (second) encoder word of joint drive
// position 1 to 6, which otherwise reports the drive position, until set
// back to 0: a deviation between the joint's two encoders.
void ecrtSimSetSecondEncoderOffset(int position, int32_t counts);

// ---- conveyor belt on the cabinet board ----
// The board's two encoder counters (objects 0x5040 and 0x5041, channel 0 and
// 1) advance by countsPerCycle every simulated cycle (0 or negative allowed)
// and wrap as 32-bit counters; a preset sets a counter's value. Object
// detection is a digital input of the board's input word (ecrtSimSetInput).
void ecrtSimSetBeltSpeed(int channel, int32_t countsPerCycle);
void ecrtSimPresetEncoder(int channel, int32_t counts);

// ---- devices behind a slave ----
// A hook called once per simulated cycle of the slave at this position,
// after the cycle's outputs have arrived and the slave's own model has run,
// so that a device behind the slave answers in lock-step with the bus (it
// reads outputs and sets inputs with the functions below). nullptr removes
// it; ecrtSimReset removes all.
typedef void (*EcrtSimCycleHook)(int position, void *context);
void ecrtSimSetCycleHook(int position, EcrtSimCycleHook hook, void *context);

// ---- process data seen from the slave side ----
// Last output value that the slave received for an entry (0 when never).
int64_t ecrtSimGetOutput(int position, uint16_t index, uint8_t subindex);
// Sets an input entry that the slave model does not drive itself (digital
// and analog inputs, sensor words); model-driven objects are overwritten.
void ecrtSimSetInput(int position, uint16_t index, uint8_t subindex, int64_t value);
int64_t ecrtSimGetInput(int position, uint16_t index, uint8_t subindex);
// 1 when the entry is in the PDOs configured for the slave.
int ecrtSimHasPdoEntry(int position, uint16_t index, uint8_t subindex);
// Product code the application configured for a position (0 when none).
uint32_t ecrtSimConfiguredProduct(int position);
// Distributed-clock settings the application configured for a position.
int ecrtSimDcConfig(int position, uint16_t *assignActivate, uint32_t *sync0Cycle,
                    int32_t *sync0Shift);
// Last application-layer state that was requested for a slave (0 when none).
uint8_t ecrtSimRequestedState(int position);
// 1 while the master is requested.
int ecrtSimMasterHeld(void);

// ---- joint drive model ----
int32_t ecrtSimDrivePosition(int position);
void ecrtSimSetDrivePosition(int position, int32_t counts);
uint16_t ecrtSimDriveStatus(int position);

// ---- mailbox side ----
// Reads or writes an object of a slave's dictionary directly.
int ecrtSimGetObject(int position, uint16_t index, uint8_t subindex, uint8_t *data, size_t *size);
void ecrtSimSetObject(int position, uint16_t index, uint8_t subindex, const void *data, size_t size);
// Parameter tables (a command word at sub-index 1 of an object): writing 2 or
// 3 loads the table's other sub-indices from the slave's parameter memory,
// any other non-zero command stores them there; the command word then reads 0.
// Entries that were never written read as zero, at the width of the object.
// Sets an entry of a slave's parameter memory.
void ecrtSimSetStoredObject(int position, uint16_t index, uint8_t subindex, const void *data, size_t size);
// The object reads this value (little-endian, size bytes) whatever is written,
// as a slave that rejects or never finishes a command answers.
void ecrtSimPinObject(int position, uint16_t index, uint8_t subindex, int64_t value, size_t size);
void ecrtSimUnpinObject(int position, uint16_t index, uint8_t subindex);
// SDO transfers of the object abort (subindex -1: every sub-index).
void ecrtSimFailSdo(int position, uint16_t index, int subindex, int fail);
// Every SDO transfer the slaves saw, in order (values little-endian and
// sign-extended from their width, 0 for a failed read); the first 100000
// since the last clear are kept. Returns the number recorded; copies at most max.
typedef struct {
    uint8_t write;
    uint16_t position;
    uint16_t index;
    uint8_t subindex;
    int64_t value;
} EcrtSimSdo;
size_t ecrtSimSdoTrace(EcrtSimSdo *out, size_t max);
void ecrtSimSdoTraceClear(void);
// ESC register bytes of a slave.
uint8_t ecrtSimGetRegister(int position, uint16_t address);
void ecrtSimSetRegister(int position, uint16_t address, uint8_t value);
// File stored on a slave by FoE (size 0 when none); returns its size.
size_t ecrtSimGetFoeFile(int position, const char *name, uint8_t *data, size_t size);
void ecrtSimSetFoeFile(int position, const char *name, const uint8_t *data, size_t size);
// Size of the last SII image written to a slave.
size_t ecrtSimSiiSize(int position);

#endif
