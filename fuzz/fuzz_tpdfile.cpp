// Recorded-trajectory files of arbitrary contents given to the direct reader
// and the preload. A read never yields more samples than the buffer holds;
// a file the direct reader takes is preloaded without the damage alarm, with
// the same samples.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <memory>

#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRoot &root = FuzzWorld();
    static bool folder = [&root] {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/lua"));
        return true;
    }();
    (void)folder;
    root.writeFile("/usr/local/etc/controller/lua/fuzz.txt", data, size);
    static std::unique_ptr<TPD> direct(new TPD());
    memset(direct.get(), 0, sizeof *direct);
    const int r = jciTPDReadRecord("fuzz", direct.get());
    FUZZ_CHECK(r == 0 || r == -1);
    FUZZ_CHECK(direct->num >= 0 && direct->num <= MAXPNUM);
    jciTPDPreReadInit();
    FUZZ_CHECK(jciTPDPreReadRecord("fuzz") == 0);
    uint8_t alarm = 0;
    jciTPDGetTPDException(&alarm);
    FUZZ_CHECK((r == 0) == (alarm == 0));
    static std::unique_ptr<TPD> loaded(new TPD());
    FUZZ_CHECK(jciTPDReadRecord("fuzz", loaded.get()) == 0);
    FUZZ_CHECK(loaded->num == direct->num);
    FUZZ_CHECK(memcmp(loaded->tpdpos, direct->tpdpos, (size_t)direct->num * sizeof direct->tpdpos[0]) == 0);
    jciTPDPreReadInit();
    return 0;
}
