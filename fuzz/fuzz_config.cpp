// Settings files of arbitrary contents: the entry reader with the sections
// and keys the controller asks for, the small profile reader, and the two
// writers that rewrite a file in place.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "basetools/tools_config.h"
#include "fuzz_support.h"

namespace {

const char kFile[] = "/usr/local/etc/controller/fuzz.config";

struct Lookup {
    const char *section;  // null: anywhere in the file
    const char *key;
};

const Lookup kLookups[] = {
    {"RAZUZAZ", "HOST_CONNECT_PORT"}, {"RAZUZAZ", "HOST_IP"}, {"RAZUZAZ", "CYCLE_TIME_PLANNER"},
    {"RobotPort", "CTRL_Port"},       {"RobotCustom", "Protocol_Type"}, {"TorqueSys", "TS_IP"},
    {"JOINTS", "TYPE"},                {"RBLOG_PARAM", "LOG_LEVEL"},    {nullptr, "KPA_CONFIGURATION_FILE"},
    {nullptr, "a"},
};

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWorld().writeFile(kFile, data, size);

    for (const Lookup &l : kLookups) {
        char value[101];
        memset(value, 0x55, sizeof value);
        int line = -1;
        if (ConfigFindEntry(kFile, l.section, l.key, &line, value) != 0) continue;
        const size_t len = strnlen(value, sizeof value);
        FUZZ_CHECK(len < sizeof value);
        FUZZ_CHECK(len > 0 && !IsWhite(value[0]) && !IsWhite(value[len - 1]));
        FUZZ_CHECK(line >= 1);
        FUZZ_CHECK(ConfigFindEntry(kFile, l.section, l.key, nullptr, value) == 0);
    }

    char small[21];
    char large[101];
    if (GetPrivateProfileString("RAZUZAZ", "HOST_IP", small, 20, kFile) == 0)
        FUZZ_CHECK(strnlen(small, sizeof small) < sizeof small);
    if (GetPrivateProfileString("RBLOG_PARAM", "LOG", large, 100, kFile) == 0)
        FUZZ_CHECK(strnlen(large, sizeof large) < sizeof large);

    // Half of the inputs also go through the writers, which read the whole
    // file into their row buffers before rewriting it.
    if (size > 0 && (data[0] & 1) != 0) {
        ConfigWriteString(kFile, "RAZUZAZ", "HOST_IP", "127.0.0.1");
        WritePrivateProfileString("RAZUZAZ", "HOST_CONNECT_PORT", "8060", kFile);
        char value[101];
        ConfigFindEntry(kFile, "RAZUZAZ", "HOST_IP", nullptr, value);
    }
    return 0;
}
