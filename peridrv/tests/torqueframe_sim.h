#ifndef PERIDRV_TESTS_TORQUEFRAME_SIM_H
#define PERIDRV_TESTS_TORQUEFRAME_SIM_H

// State frames as a simulated torque system sends them.

#include <stdint.h>

#include <string>

namespace torquesim {

// 5A 5A, byte 2, L (length, or the payload's size when negative), the
// payload, and the byte sum of all of it plus sumDelta.
inline std::string StateFrame(const std::string &payload, int byte2 = 0, int length = -1, int sumDelta = 0)
{
    int L = length >= 0 ? length : (int)payload.size();
    std::string f = {'\x5A', '\x5A', (char)byte2, (char)(L & 0xFF), (char)(L >> 8)};
    f += payload;
    unsigned sum = 0;
    for (unsigned char c : f) sum += c;
    sum = (sum + sumDelta) & 0xFFFF;
    f.push_back((char)(sum & 0xFF));
    f.push_back((char)(sum >> 8));
    return f;
}

// A 40-byte state (or shorter) with motion_state and control_mode set.
inline std::string StatePayload(uint16_t motion, uint8_t controlMode = 0, size_t size = 40)
{
    std::string p(size, '\0');
    p[0] = (char)(motion & 0xFF);
    p[1] = (char)(motion >> 8);
    if (size > 38) p[38] = (char)controlMode;
    return p;
}

}  // namespace torquesim

#endif
