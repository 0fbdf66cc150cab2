#include "platform/MachineShare.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// From linux/ioprio.h, which not every C library exposes.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioLowestBestEffort = 7;

// Ten steps down: the scheduler then gives a process at the default level
// about ten times the share of one of these when both want a core.
constexpr int kBackgroundNice = 10;

} // namespace

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    return std::max(1, CPU_COUNT(&set));
}

void LowerToBackgroundPriority() {
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && current < kBackgroundNice)
        ::setpriority(PRIO_PROCESS, 0, kBackgroundNice);
    // The idle class would starve the encoder behind any other reader;
    // the lowest best-effort level only lets others go first.
    const long ioPriority = (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowestBestEffort;
    const long was = ::syscall(SYS_ioprio_get, kIoprioWhoProcess, 0);
    const int wasClass = was < 0 ? 0 : static_cast<int>(was >> kIoprioClassShift);
    const int wasLevel = was < 0 ? 0 : static_cast<int>(was & 7);
    // Class 0 is "none": the level then follows the nice value, which is
    // already lowered; the idle class (3) is lower than any level here.
    if (wasClass != 3 &&
        !(wasClass == kIoprioClassBestEffort && wasLevel >= kIoprioLowestBestEffort))
        ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, ioPriority);
}

} // namespace platform
