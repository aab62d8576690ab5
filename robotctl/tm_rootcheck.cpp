// The writable-root check of robotctl's start.

#include "robotctl/tm_rootcheck.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "basetools/sysroot.h"

namespace {

// The folder of the settings, errors and the log folder.
const char kFolder[] = "/usr/local/etc/controller";

}  // namespace

int RootWritableCheck(void)
{
    // The process id in the name keeps two controllers starting together from using the same probe
    // file.
    const std::string probe = SysPath(kFolder) + "/.writable." + std::to_string(getpid());
    int err = 0;
    if (!SysMakeFolders(kFolder)) {
        err = errno;
    } else {
        // O_EXCL refuses a file that exists, so success shows that a new entry can be made in the
        // folder. The probe is removed straight away.
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Saved at once, because later calls may overwrite errno before the message is built.
            err = errno;
        } else {
            close(fd);
            unlink(probe.c_str());
        }
    }
    if (err == 0) return 0;
    const char *root = SysRootDir();
    fprintf(stderr, "robotctl: cannot write under the root directory %s (%s: %s): it runs with no log file "
                    "and saves no setting\n",
            root[0] != '\0' ? root : "/", kFolder, strerror(err));
    return -1;
}
