// Starts one test program in network and IPC namespaces of its own, with the
// loopback interface up, so that the fixed ports, SysV queues, segments and
// semaphores of one test can never meet those of another test or of another
// suite on the same machine. What the program and its children create in
// the IPC namespace goes with the namespace when the last of them ends.
//
//   isolated_run [--spread [--controller]] PROGRAM [ARG...]
//   isolated_run --probe     exit 0 when the namespaces can be had here
//
// --spread (CTest's launcher, whose tests run side by side) also keeps the
// program to a window of the CPUs; benchmarks and soaks run without it.
// --controller (the port tests, which start controllers) takes a window of
// its own whose busy CPUs no other such test shares while it runs.
//
// The build probes once whether the kernel grants the namespaces here (as
// root, in a container that allows them). Where it does not, the tests run
// without this launcher and CTest's resource lock keeps the port tests apart;
// where it does, a refusal later fails the test rather than run it unguarded.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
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
// window of half the CPUs, so that the controllers' CPU numbers (which count
// within the window) land on different CPUs. Four CPUs or fewer are left
// whole: the controller pins nothing past them anyway.
//
// A controller's busy CPUs are the third and the fourth of its window (the
// arm's cycles, then the IO and the task manager). A test that starts
// controllers claims a window slot whose pair no other claimed slot shares:
// slot k starts its window at CPU 2k. Other tests, and a controller test
// that finds no slot free in time, place their window by their process id.
int g_slotFd = -1;  // held open, across the exec, while the test runs

int Slots(int count, int width) { return (count - width) / 2 + 1; }

// Binds the slot's name in the abstract socket space of the machine's network
// namespace (before the test enters its own): the name is taken for as long
// as a process of the test holds the socket and leaves nothing on disk.
bool ClaimSlot(int slot)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    struct sockaddr_un addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    const int len = std::snprintf(addr.sun_path + 1, sizeof(addr.sun_path) - 1, "robot-test-cpu-window-%d", slot);
    const socklen_t size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + len);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&addr), size) != 0) {
        close(fd);
        return false;
    }
    g_slotFd = fd;
    return true;
}

// The first free slot, the far ones first so that two tests share nothing;
// waits up to two minutes for one to come free, else -1.
int ClaimFreeSlot(int slots)
{
    for (int waited = 0; waited < 120000; waited += 50) {
        // Preference order: first, last, then the ones between.
        for (int i = 0; i < slots; ++i) {
            const int slot = i == 0 ? 0 : i == 1 ? slots - 1 : i - 1;
            if (ClaimSlot(slot)) return slot;
        }
        const struct timespec pause = {0, 50000000L};
        nanosleep(&pause, nullptr);
    }
    return -1;
}

void SpreadOverTheCpus(bool controller)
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
    const int slot = controller ? ClaimFreeSlot(Slots(count, width)) : -1;
    const int first = slot >= 0 ? 2 * slot : (int)(getpid() % (count - width + 1));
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
        --argc;
    }
    const bool controller = spread && argc >= 2 && std::strcmp(argv[1], "--controller") == 0;
    if (controller) {
        ++argv;
        --argc;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: isolated_run --spread [--controller] PROGRAM [ARG...]\n");
        return 2;
    }
    // Listing the cases (CTest's discovery) starts no controller.
    bool listing = false;
    for (int i = 2; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    // The window first: its slot is claimed in the machine's namespaces.
    if (spread) SpreadOverTheCpus(controller && !listing);
    if (!EnterOwnNamespaces()) {
        std::fprintf(stderr, "isolated_run: own network and IPC namespaces refused: %s\n",
                     std::strerror(errno));
        return 125;
    }
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "isolated_run: cannot start %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
