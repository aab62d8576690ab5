// Starts one test program in network and IPC namespaces of its own, with the
// loopback interface up, so that the fixed ports, SysV queues, segments and
// semaphores of one test can never meet those of another test or of another
// suite on the same machine. What the program and its children create in
// the IPC namespace goes with the namespace when the last of them ends.
//
//   isolated_run [--spread] PROGRAM [ARG...]
//   isolated_run --probe     exit 0 when the namespaces can be had here
//
// --spread (CTest's launcher, whose tests run side by side) also keeps the
// program to a window of the CPUs; benchmarks and soaks run without it.
//
// The build probes once whether the kernel grants the namespaces here (as
// root, in a container that allows them). Where it does not, the tests run
// without this launcher and CTest's resource lock keeps the port tests apart;
// where it does, a refusal later fails the test rather than run it unguarded.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool BringLoopbackUp()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    struct ifreq req;
    std::memset(&req, 0, sizeof(req));
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    if (up) {
        req.ifr_flags |= IFF_UP | IFF_RUNNING;
        up = ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    }
    close(fd);
    return up;
}

bool EnterOwnNamespaces()
{
    if (unshare(CLONE_NEWNET | CLONE_NEWIPC) != 0) return false;
    return BringLoopbackUp();
}

// Tests run side by side, and every controller they start pins its cycle
// threads to the same CPU numbers at real-time priority: on the whole machine
// those of one test would starve those of the next. Each test is kept to a
// window of half the CPUs, placed by its process id, so that the controllers'
// CPU numbers (which count within the window) land on different CPUs. Four
// CPUs or fewer are left whole: the controller pins nothing past them anyway.
void SpreadOverTheCpus()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0) return;
    int cpus[CPU_SETSIZE];
    int count = 0;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &all)) cpus[count++] = i;
    if (count <= 4) return;
    const int width = count / 2;
    const int first = (int)(getpid() % (count - width + 1));
    cpu_set_t window;
    CPU_ZERO(&window);
    for (int i = first; i < first + width; ++i) CPU_SET(cpus[i], &window);
    sched_setaffinity(0, sizeof window, &window);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: isolated_run PROGRAM [ARG...] | --probe\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--probe") == 0) return EnterOwnNamespaces() ? 0 : 1;
    const bool spread = std::strcmp(argv[1], "--spread") == 0;
    if (spread) {
        ++argv;
        if (--argc < 2) {
            std::fprintf(stderr, "usage: isolated_run --spread PROGRAM [ARG...]\n");
            return 2;
        }
    }
    if (!EnterOwnNamespaces()) {
        std::fprintf(stderr, "isolated_run: own network and IPC namespaces refused: %s\n",
                     std::strerror(errno));
        return 125;
    }
    if (spread) SpreadOverTheCpus();
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "isolated_run: cannot start %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
