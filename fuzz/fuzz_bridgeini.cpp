// Settings files of arbitrary contents through the PLC bridge's own INI
// reader, with the sections and keys the bridge asks for, and the bridge's
// text split on the same bytes.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "plcbridge/rcihal/rci_utils.h"

using namespace plcbridge;

namespace {

// Each input is written as a settings file below a temporary root, searched for a fixed set of
// entries, and then split as text. Root() must run before the first lookup, because the reader
// gets the bare kFile and finds the file through ROBOT_ROOT. A broken rule aborts the process,
// which is how the fuzzer learns of a failing input.
#define BRIDGE_FUZZ_CHECK(cond)                                             \
    do {                                                                    \
        if (!(cond)) {                                                      \
            fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            abort();                                                        \
        }                                                                   \
    } while (0)

const char kFile[] = "/etc/fuzz.config";

struct Lookup {
    const char *section;  // null: anywhere in the file
    const char *key;
};

const Lookup kLookups[] = {
    {"ROBOT_CTRL", "REMOTE_CTRL_INF_TYPE"}, {"ROBOT_CTRL", "REMOTE_CTRL_INF_PF_PERIOD"},
    {"USER_PARAM", "ROBOT_TYPE"},           {"USER_PARAM", "J1_MAX_JOINT_LIMIT"},
    {"SPEED_PARAM", "MAX_CART_VELOCITY"},   {"102", "KX5_2_DH_PARAM_D1"},
    {nullptr, "a"},
};

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const std::string &Root()
{
    // Built on the first call and kept for the whole run. The exit handler is registered before
    // the string is complete, so it runs after the string's destructor and has to use the static
    // tmpl, which mkdtemp fills in place.
    static std::string root = [] {
        static char tmpl[] = "/tmp/bridgeinifuzz.XXXXXX";
        std::string dir = mkdtemp(tmpl);
        // The run's root goes when the fuzzer ends (the name is kept apart
        // from the string, which is gone by then).
        atexit([] { std::filesystem::remove_all(tmpl); });
        setenv("ROBOT_ROOT", dir.c_str(), 1);
        // fopen creates no folders, so etc has to exist before the first input is written.
        std::string etc = dir + "/etc";
        mkdir(etc.c_str(), 0700);
        return dir;
    }();
    return root;
}

// Joining the pieces must restore the text, so empty pieces have to be kept: "a,,b" gives "a", ""
// and "b", and dropping the empty one would join to "a,b".
void CheckSplit(const std::string &text, const char *delim)
{
    int count = 0;
    char **list = nullptr;
    BRIDGE_FUZZ_CHECK(string_to_string_list(text.c_str(), delim, &count, &list) == 1);
    std::string joined;
    for (int i = 0; i < count && list[i] != nullptr; ++i) joined += (i > 0 ? delim : "") + std::string(list[i]);
    BRIDGE_FUZZ_CHECK(joined == text);
    string_list_free(&list, count);
    BRIDGE_FUZZ_CHECK(list == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = Root() + kFile;
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    for (const Lookup &l : kLookups) {
        char value[255];
        // The nonzero fill exposes a missing terminator: strnlen would then run on past the 100
        // characters allowed below.
        memset(value, 0x55, sizeof value);
        int line = -1;
        if (ConfigFindEntry(kFile, l.section, l.key, &line, value) != 0) {
            // A failed lookup must leave the caller's line number alone.
            BRIDGE_FUZZ_CHECK(line == -1);
            continue;
        }
        const size_t len = strnlen(value, sizeof value);
        BRIDGE_FUZZ_CHECK(len <= 100);
        // The length is tested first, since an empty value has no last character to look at.
        BRIDGE_FUZZ_CHECK(len > 0 && !IsWhite(value[0]) && !IsWhite(value[len - 1]));
        BRIDGE_FUZZ_CHECK(line >= 1);
        // The line number is optional: the same lookup must also succeed with a null pointer.
        BRIDGE_FUZZ_CHECK(ConfigFindEntry(kFile, l.section, l.key, nullptr, value) == 0);
    }

    // The input has no terminator of its own, so the search for the first zero is bounded by size.
    std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    CheckSplit(text, ",");
    // A delimiter of two characters must match as a whole: "a;b;;c" splits into "a;b" and "c".
    CheckSplit(text, ";;");
    return 0;
}
