/*
 * Turns the bridge's requests into CNC library calls and keeps the last known machine state in
 * focas_state. Connecting stores a handle in libh_cmd or libh_cycledata, and later calls take the
 * handle as a parameter, so commands and polling use separate connections. The machine controls
 * read one PMC byte, change its bits and write it back. The status poll gathers its values outside
 * the link mutex and stores them under it at the end. Controls pass on the library's result, 0 for
 * success, and answer -1 for a value they do not know.
 */
#include "focas_drv.h"

#include <stdio.h>
#include <string.h>

#include "focas.h"
#include "tools_log.h"

FOCAS_CTRL gfocas_ctrl;
FOCAS_SYS_STATE focas_state;
uint16_t libh_cmd, libh_cycledata;
std::mutex focas_link_mutex;

FOCAS_SYS_STATE focasKeptState(void)
{
    std::lock_guard<std::mutex> hold(focas_link_mutex);
    return focas_state;
}

int focasAddrType(uint8_t letter)
{
    switch (letter) {
    case 'G': return 0;
    case 'F': return 1;
    case 'Y': return 2;
    case 'X': return 3;
    case 'R': return 5;
    case 'K': return 7;
    default: return -1;
    }
}

// Returns 0 when connected, 1 when the library's start-up failed and -1 when no handle was
// obtained. Only the last case calls cnc_exitprocess, since start-up had succeeded by then. Type 1
// stores the handle for the polling thread, any other value for the command thread.
int cncbridgeConnect(int libh_type, const char *ip, uint16_t port)
{
    if (cnc_startupprocess(0, "focas.log") != 0) {
        fprintf(stderr, "Failed to create required log file!\n");
        return 1;
    }
    printf("connecting to machine at %s:%d...\n", ip, port);
    uint16_t h = 0;
    int16_t r = cnc_allclibhndl3(ip, port, 10, &h);
    if (r != 0) {
        fprintf(stderr, "Failed to connect to cnc! (%d)\n", r);
        printf("focas connected failed, ret = %d\n", r);
        Write_Log(LOG_ERR, "focas connected failed, ret = %d\n", r);
        cnc_exitprocess();
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(focas_link_mutex);
        // 0 in com_state means connected; 1 or a library error code means not.
        focas_state.com_state = 0;
    }
    printf("focas connected success, ret = %d\n", r);
    if (libh_type == 1) {
        libh_cycledata = h;
        printf("libh_cycledata: %d\n", h);
        Write_Log(LOG_WARN, "libh_cycledata: %d\n", h);
    } else {
        libh_cmd = h;
        printf("libh_cmd: %d\n", h);
        Write_Log(LOG_WARN, "libh_cmd: %d\n", h);
    }
    return 0;
}

// Marks the state as disconnected even if the library refuses to free the handle, and still
// returns that error. Run and emergency are cleared, while door, alarm and fourth axis keep their
// last polled values.
int focas_disConnect(uint16_t libh)
{
    int16_t r = cnc_freelibhndl(libh);
    if (r != 0) printf("focas disconnect failed\n");
    std::lock_guard<std::mutex> hold(focas_link_mutex);
    focas_state.frame_head = BRIDGE_STATE_HEAD;
    focas_state.device_type = BRIDGE_DEVICE_TYPE;
    focas_state.device_manucfactor = BRIDGE_MANUFACTURER;
    focas_state.com_state = 1;
    focas_state.run_state = 0;
    focas_state.emergency_state = 0;
    return r;
}

// Hands back only the first data byte, whatever len asks for, so output needs room for one byte.
int16_t readPMCAddr(uint16_t FlibHndl, uint8_t type_a, uint8_t addr_s, uint8_t addr_e, uint8_t len,
                    uint8_t *output)
{
    int code = focasAddrType(type_a);
    if (code < 0) return -1;
    // The record holds 40 data bytes; a larger count from the frame is cut.
    if (len > BRIDGE_PMC_DATA_BYTES) len = BRIDGE_PMC_DATA_BYTES;
    IODBPMC rec;
    memset(&rec, 0, sizeof rec);
    // The length counts the record's 8 header bytes plus the data: one byte asks for 9.
    int16_t r = pmc_rdpmcrng(FlibHndl, (int16_t)code, 0, addr_s, addr_e, (uint16_t)(len + 8), &rec);
    // A failed read leaves the output as it was: the record was not filled.
    if (r == 0) output[0] = rec.cdata[0];
    return r;
}

// Sends len bytes from value, which must hold that many after the cut to five. The address type
// goes inside the record here, where the read passes it as an argument.
int16_t writePMCAddr(uint16_t FlibHndl, uint8_t type_a, uint16_t addr_s, uint16_t addr_e, uint8_t len,
                     const uint8_t *value)
{
    int code = focasAddrType(type_a);
    if (code < 0) return -1;
    // At most the five value bytes a frame carries.
    if (len > BRIDGE_VALUE_BYTES) len = BRIDGE_VALUE_BYTES;
    IODBPMC rec;
    memset(&rec, 0, sizeof rec);
    rec.type_a = (int16_t)code;
    rec.type_d = 0;
    rec.datano_s = (int16_t)addr_s;
    rec.datano_e = (int16_t)addr_e;
    memcpy(rec.cdata, value, len);
    int16_t r = pmc_wrpmcrng(FlibHndl, (uint16_t)(len + 8), &rec);
    if (r != 0) {
        printf("CNC write failed!, ret = %d\n", r);
        Write_Log(LOG_ERR, "CNC write failed!, ret = %d\n", r);
    } else {
        printf("write addr:%c%d, CNC write value: %x\n", type_a, addr_s, rec.cdata[0]);
        Write_Log(LOG_WARN, "write addr:%c%d, CNC write value: %x\n", type_a, addr_s, rec.cdata[0]);
    }
    return r;
}

namespace {

// Reads one PMC byte, changes its bits and writes it `times` times. A
// failed read writes nothing: a byte made from an unread one would flip
// the CNC's other control bits.
int16_t ReadModifyWrite(uint16_t libh, uint8_t letter, uint16_t addr, uint8_t clear, uint8_t set,
                        int times)
{
    uint8_t b = 0;
    int16_t r = readPMCAddr(libh, letter, (uint8_t)addr, (uint8_t)addr, 1, &b);
    if (r != 0) return r;
    // Clearing comes before setting, so a bit in both masks ends up set. With clear 0x0C and set
    // 0x04, a byte 0x0A becomes 0x02 and then 0x06.
    b = (uint8_t)((b & ~clear) | set);
    // Each round writes the same byte without reading again, and r keeps the result of the last
    // write only.
    for (int i = 0; i < times; ++i) r = writePMCAddr(libh, letter, addr, addr, 1, &b);
    return r;
}

// The 16-bit addresses (R1400) do not fit the frame's byte addresses.
int16_t ReadByte16(uint16_t libh, uint8_t letter, uint16_t addr, uint8_t *out)
{
    IODBPMC rec;
    memset(&rec, 0, sizeof rec);
    int16_t r = pmc_rdpmcrng(libh, (int16_t)focasAddrType(letter), 0, addr, addr, 9, &rec);
    if (r == 0) *out = rec.cdata[0];
    return r;
}

}  // namespace

// Run 1 sets bit 2 of G7; run 0 clears bit 5 of G8 and bit 6 of G29.
int16_t focas_runCtrl(int16_t run, uint16_t libh)
{
    if (run == 1) return ReadModifyWrite(libh, 'G', 7, 0, 0x04, 12);
    if (run != 0) return -1;
    int16_t r = ReadModifyWrite(libh, 'G', 8, 0x20, 0, 4);
    // The second byte is changed even when the first failed, and its error takes precedence in the
    // result.
    int16_t r2 = ReadModifyWrite(libh, 'G', 29, 0x40, 0, 4);
    return r2 != 0 ? r2 : r;
}

int16_t focas_energencyCtrl(int16_t value, uint16_t libh)
{
    if (value == 1) return ReadModifyWrite(libh, 'G', 8, 0, 0x10, 1);
    if (value == 0) return ReadModifyWrite(libh, 'G', 8, 0x10, 0, 6);
    return -1;
}

int16_t focas_doorCtrl(int16_t doorCtrlValue, uint16_t libh)
{
    // The door bit is inverted: 1 clears bit 6 of X26 and 0 sets it.
    if (doorCtrlValue == 1) return ReadModifyWrite(libh, 'X', 26, 0x40, 0, 1);
    if (doorCtrlValue == 0) return ReadModifyWrite(libh, 'X', 26, 0, 0x40, 1);
    return -1;
}

// 101 and 100 choose between two neighbouring bits of K30. Both are cleared first, so the pair
// never ends up with both set.
int16_t focas_4axisCtrl(int16_t value, uint16_t libh)
{
    if (value == 101) return ReadModifyWrite(libh, 'K', 30, 0x0C, 0x04, 1);
    if (value == 100) return ReadModifyWrite(libh, 'K', 30, 0x0C, 0x08, 1);
    return -1;
}

// Reads X8 first as a probe of the connection. If that or cnc_statinfo fails, only com_state
// changes, to the error code, and the other fields keep the previous poll.
void focas_getSysStatus(uint16_t libh)
{
    uint8_t x8 = 0;
    int16_t r = ReadByte16(libh, 'X', 8, &x8);
    if (r != 0) {
        printf("disconnected from focas, state ret: %d\n", r);
        std::lock_guard<std::mutex> hold(focas_link_mutex);
        focas_state.com_state = r;
        return;
    }
    ODBST st;
    ODBSYS sys;
    memset(&st, 0, sizeof st);
    memset(&sys, 0, sizeof sys);
    r = cnc_statinfo(libh, &st);
    cnc_sysinfo(libh, &sys);
    // A status call that failed after a good probe leaves the other fields.
    if (r != 0) {
        std::lock_guard<std::mutex> hold(focas_link_mutex);
        focas_state.com_state = r;
        return;
    }
    const bool doorRead = ReadByte16(libh, 'X', 8, &x8) == 0;
    uint8_t r1400 = 0;
    const bool axis4Read = ReadByte16(libh, 'R', 1400, &r1400) == 0;
    // The poll is stored as one step, so a sent frame never mixes two polls.
    std::lock_guard<std::mutex> hold(focas_link_mutex);
    focas_state.com_state = r;
    focas_state.emergency_state = st.emergency;
    memcpy(focas_state.CNC_type, sys.cnc_type, 2);
    focas_state.run_state = st.run == 3 ? 1 : 0;
    focas_state.alarm_state = st.alarm != 0 ? 1 : 0;
    if (doorRead) focas_state.door_state = x8 & 0x01;
    // Bit 4 of R1400 is inverted: 0x10 gives state 0 and 0x00 gives state 1.
    if (axis4Read) focas_state.axis4_state = (r1400 & 0x10) ? 0 : 1;
}
