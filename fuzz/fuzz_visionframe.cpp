// Frames of a vision sensor of any content, checked against a fixed package
// description: a frame is either decoded whole or leaves the last decoded
// record as it was.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "peridrv/jdevvisionsensor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool made = [] {
        FuzzRoot &root = FuzzWorld();
        std::filesystem::create_directories(root.path("/root/robot/"));
        const char des[] = "/f/bIIIobjIII17IIIx@r32,n@i32,y@r32III/b/f\r\n";
        root.writeFile(VS_PKG_DES_FILE, des, sizeof des - 1);
        return true;
    }();
    (void)made;
    std::string frame((const char *)data, size);
    VS_DATA before;
    jdevGetVSData(&before);
    int rc = jdevParseVSData(&frame[0], (int)frame.size());
    VS_DATA after;
    jdevGetVSData(&after);
    if (rc == 0) {
        FUZZ_CHECK(after.frames == before.frames + 1 && after.count == 3);
    } else {
        FUZZ_CHECK(rc == -1 && memcmp(&before, &after, sizeof before) == 0);
    }
    return 0;
}
