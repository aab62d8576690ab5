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

// A working folder of its own for the whole run, in memory where it can be.
struct WorkFolder {
    WorkFolder()
    {
        std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/plcfuzz.XXXXXX"
                                                                      : "/tmp/plcfuzz.XXXXXX";
        if (mkdtemp(&tmpl[0]) == nullptr) abort();
        dir = tmpl;
        std::filesystem::create_directories(dir + "/Log/EH");
        if (chdir(dir.c_str()) != 0) abort();
    }
    ~WorkFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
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
    // Setting a component rewrites the file and makes the next query read
    // it again; the input then takes the file's place.
    LOG_set_mode("RO", 0, 0);
    write_modes(data, size);

    int sim[8], trace[8];
    for (int i = 0; i < 8; i++) {
        sim[i] = trace[i] = -7;
        const int rc = LOG_get_mode(kComponents[i], &sim[i], &trace[i]);
        FUZZ_CHECK(rc == 0 || rc == LOG_INVALID);
        FUZZ_CHECK(sim[i] != -7 && trace[i] != -7);
        if (rc == 0) FUZZ_CHECK(sim[i] >= 0 && sim[i] <= 2 && trace[i] >= 0 && trace[i] <= 3);
    }
    FUZZ_CHECK(sim[6] == 0 && trace[6] == 0);  // HT is not in the file

    // Written from what was read, the file reads back the same.
    LOG_set_mode("RO", sim[0], trace[0]);
    for (int i = 0; i < 8; i++) {
        int s = -7, t = -7;
        LOG_get_mode(kComponents[i], &s, &t);
        FUZZ_CHECK(s == sim[i] && t == trace[i]);
    }
    // The lines go to the exception file; keep it from growing without end.
    unlink("Log/EH/EH_exception_log");
    return 0;
}
