// Client texts of the interface-address command: an accepted address is a
// plain dotted IPv4 address that the C library reads and prints back as the
// same text, so nothing but the address reaches the interface program.

#include <arpa/inet.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz_support.h"
#include "cmdiface/luaapp/kxcmdluaapplication_laser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The command reads a C string: the text ends at its first NUL byte.
    const std::string text = std::string(reinterpret_cast<const char *>(data), size).c_str();
    if (luaAppIsDottedIPv4(text.c_str())) {
        struct in_addr addr;
        FUZZ_CHECK(inet_pton(AF_INET, text.c_str(), &addr) == 1);
        char back[INET_ADDRSTRLEN];
        FUZZ_CHECK(inet_ntop(AF_INET, &addr, back, sizeof back) != nullptr);
        FUZZ_CHECK(text == back);
    }
    return 0;
}
