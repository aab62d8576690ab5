// The PLC framework's trace-mode file "./Log/LOG.cfg" of arbitrary contents:
// read back through the mode query of every component, then written again
// and read once more, which must give the same modes.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "plcsrv/framework/log.h"

namespace {

const char *const kComponents[] = {"RO", "IP", "RE", "TA", "FA", "RH", "HT", "MG"};

// A working folder of its own for the whole run, in memory where it can be;
// each input runs in it, and libFuzzer's own relative paths see the
// program's folder between inputs.
struct WorkFolder {
    WorkFolder()
    {
        char *here = getcwd(nullptr, 0);
        if (here == nullptr) abort();
        home = here;
        free(here);
        std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/plcfuzz.XXXXXX"
                                                                      : "/tmp/plcfuzz.XXXXXX";
        if (mkdtemp(&tmpl[0]) == nullptr) abort();
        dir = tmpl;
        std::filesystem::create_directories(dir + "/Log/EH");
    }
    void enter() const
    {
        if (chdir(dir.c_str()) != 0) abort();
    }
    void leave() const
    {
        if (chdir(home.c_str()) != 0) abort();
    }
    ~WorkFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    std::string home;
};

void write_modes(const uint8_t *data, size_t size)
{
    FILE *f = fopen("Log/LOG.cfg", "wb");
    if (f == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static WorkFolder work;
    work.enter();
    // Setting a component rewrites the file and makes the next query read
    // it again; the input then takes the file's place.
    LOG_set_mode("RO", 0, 0);
    write_modes(data, size);

    int sim[8], trace[8];
    for (int i = 0; i < 8; i++) {
        const int rc = LOG_get_mode(kComponents[i], &sim[i], &trace[i]);
        FUZZ_CHECK(rc == 0 || rc == LOG_INVALID);
        if (rc == 0) FUZZ_CHECK(sim[i] >= 0 && sim[i] <= 2 && trace[i] >= 0 && trace[i] <= 3);
    }
    FUZZ_CHECK(sim[6] == 0 && trace[6] == 0);  // HT is not in the file

    // Written from what was read, the file reads back the same.
    LOG_set_mode("RO", sim[0], trace[0]);
    for (int i = 0; i < 8; i++) {
        int s = sim[i] + 1, t = trace[i] + 1;
        LOG_get_mode(kComponents[i], &s, &t);
        FUZZ_CHECK(s == sim[i] && t == trace[i]);
    }
    // The lines go to the exception file; keep it from growing without end.
    unlink("Log/EH/EH_exception_log");
    work.leave();
    return 0;
}
