// Client texts of the maintenance commands: the date and time of the clock
// setter and the slave-file names. An accepted date and time prints back as
// the same texts; an accepted slave-file name stays a plain name of /tmp/.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <string>

#include "fuzz_support.h"
#include "cmdiface/taskmodules/kxcmdluamaintain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWorld();
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\n');
    // The commands read C strings: each text ends at its first NUL byte.
    const std::string date = input.substr(0, cut).c_str();
    const std::string timeText = cut == std::string::npos ? std::string() : input.substr(cut + 1).c_str();

    struct timespec when;
    if (kxMaintainParseDateTime(date.c_str(), timeText.c_str(), &when)) {
        struct tm tm;
        const time_t t = when.tv_sec;
        FUZZ_CHECK(localtime_r(&t, &tm) != nullptr);
        char d[32], h[32];
        strftime(d, sizeof d, "%Y-%m-%d", &tm);
        strftime(h, sizeof h, "%H:%M:%S", &tm);
        FUZZ_CHECK(date == d);
        // A time the clock skips (a summer-time change) may print shifted.
        FUZZ_CHECK(timeText == h || tm.tm_isdst > 0);
    }

    std::string path;
    if (kxMaintainSlaveFilePath(input.c_str(), &path)) {
        const std::string folder = SysPath("/tmp/");
        FUZZ_CHECK(path.compare(0, folder.size(), folder) == 0);
        const std::string name = path.substr(folder.size());
        FUZZ_CHECK(!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..");
    }
    return 0;
}
