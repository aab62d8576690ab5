#ifndef PLCSRV_SERVER_TESTS_PLC_SIM_H
#define PLCSRV_SERVER_TESTS_PLC_SIM_H

// A simulated PLC for the telegram server's tests: it writes the 18-byte
// cyclic header (version, fast-stop and lifesign nibbles, both lengths, axes
// group and control, both telegram numbers, time stamp), the footer,
// optional blocks, sequence headers and fragments into its 256-byte image,
// runs one library cycle, and decodes the reply header. Every multi-byte
// field is written big-endian byte by byte, independent of the library's
// records.

#include <stdint.h>
#include <string.h>

#include <map>
#include <vector>

#include "plcsrv_interface.h"

class PlcSim {
public:
    // PLC side of the header.
    uint8_t version = 0x21;
    uint8_t fastStop = 0;   // high nibble of byte 1
    uint8_t lifesign = 0;   // low nibble of byte 1; advanced before each cycle while running
    bool lifesignRuns = true;
    uint16_t lengthClientServer = 256;
    uint16_t lengthServerClient = 256;
    uint8_t axesGroup = 0;
    uint8_t control = 0;
    uint16_t telegramNoClientServer = 0;
    uint16_t telegramNoServerClient = 0;
    uint8_t timestamp[6] = {0, 0, 0, 0, 0, 0};
    // The footer repeats the lifesign unless fixed here (-1 = repeat).
    int footer = -1;
    bool writeFooter = true;

    uint8_t in[256];   // PLC to robot
    uint8_t out[256];  // robot to PLC

    PlcSim()
    {
        memset(in, 0, sizeof in);
        memset(out, 0, sizeof out);
    }

    static void put16(uint8_t *at, uint16_t v)
    {
        at[0] = static_cast<uint8_t>(v >> 8);
        at[1] = static_cast<uint8_t>(v);
    }
    static uint16_t get16(const uint8_t *at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }
    static void putReal(uint8_t *at, float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    static float getReal(const uint8_t *at)
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | at[i];
        float f;
        memcpy(&f, &v, 4);
        return f;
    }

    void writeHeader()
    {
        in[0] = version;
        in[1] = static_cast<uint8_t>((fastStop << 4) | (lifesign & 0x0F));
        put16(in + 2, lengthClientServer);
        put16(in + 4, lengthServerClient);
        in[6] = static_cast<uint8_t>((axesGroup << 4) | (control & 0x0F));
        in[7] = 0;
        put16(in + 8, telegramNoClientServer);
        put16(in + 10, telegramNoServerClient);
        memcpy(in + 12, timestamp, 6);
        if (writeFooter && lengthClientServer >= 1 && lengthClientServer <= 256)
            in[lengthClientServer - 1] = static_cast<uint8_t>(footer < 0 ? (lifesign & 0x0F) : footer);
    }

    void putBytes(int offset, const std::vector<uint8_t> &bytes) { memcpy(in + offset, bytes.data(), bytes.size()); }
    void putReals(int offset, const std::vector<float> &values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            putReal(in + offset + 4 * i, values[i]);
    }
    // A sequence header: sequence number and payload length.
    void putSeqHeader(int offset, uint16_t seq, uint16_t plLength)
    {
        put16(in + offset, seq);
        put16(in + offset + 2, plLength);
    }
    // A fragment header (ID, action bits complete/reset/clear in its second
    // byte, payload pointer and length) and its payload behind it.
    void putFragment(int offset, uint16_t id, uint8_t action, uint16_t plPtr, const std::vector<uint8_t> &payload)
    {
        put16(in + offset, id);
        in[offset + 2] = 0;
        in[offset + 3] = action;
        put16(in + offset + 4, plPtr);
        put16(in + offset + 6, static_cast<uint16_t>(payload.size()));
        if (!payload.empty())
            memcpy(in + offset + 8, payload.data(), payload.size());
    }

    // One PLC cycle: the lifesign moves on (1 to 15, then 1), the header
    // and footer are written and the library answers into out.
    void cycle()
    {
        if (lifesignRuns)
            lifesign = static_cast<uint8_t>(lifesign % 15 + 1);
        writeHeader();
        pvl_interpreter(in, out);
    }
    void cycles(int n)
    {
        for (int i = 0; i < n; ++i)
            cycle();
    }

    // The reply header.
    uint8_t replyVersion() const { return out[0]; }
    uint8_t replyLifesign() const { return static_cast<uint8_t>(out[1] >> 4); }
    uint8_t telegramState() const { return out[3]; }
    const uint8_t *statusBytes() const { return out + 4; }
    uint16_t replyOverride() const { return get16(out + 8); }
    uint8_t replyFooter() const { return out[lengthServerClient - 1]; }

    // Puts the reply's fragments of the sequence at offset back together
    // per ID; a message moves from partial to responses when its fragment
    // is marked complete.
    void collectFragments(int offset, std::map<uint16_t, std::vector<uint8_t>> *partial,
                          std::map<uint16_t, std::vector<uint8_t>> *responses) const
    {
        const int length = get16(out + offset + 2);
        for (int pos = 0; pos + 8 <= length;) {
            const uint8_t *f = out + offset + 4 + pos;
            const uint16_t id = get16(f);
            const uint16_t plPtr = get16(f + 4);
            const uint16_t plLen = get16(f + 6);
            if (id == 0)
                break;
            std::vector<uint8_t> &r = (*partial)[id];
            if (r.size() < static_cast<size_t>(plPtr + plLen))
                r.resize(plPtr + plLen);
            memcpy(r.data() + plPtr, f + 8, plLen);
            if (f[3] & 1)
                (*responses)[id] = r, partial->erase(id);
            pos += 8 + plLen;
        }
    }

    // INITIALIZE until the library answers 255 (at most a few cycles).
    bool initialize()
    {
        for (int i = 0; i < 4 && telegramState() != 255; ++i) {
            control = telegramState() == 253 ? 2 : 1;
            cycle();
        }
        control = 0;
        return telegramState() == 255;
    }
};

#endif
