#include "EndRequests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read by the handler, which may run on any thread.
std::atomic<int> g_writeEnd{-1};
int g_readEnd = -1;
static_assert(std::atomic<int>::is_always_lock_free);

void OnEndSignal(int signal) {
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a request; losing this one changes nothing.
        ssize_t ignored = ::write(fd, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

} // namespace

int CatchEndRequests() {
    if (g_readEnd >= 0)
        return g_readEnd;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    g_readEnd = fds[0];
    g_writeEnd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // Slow system calls elsewhere carry on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : kEndSignals)
        ::sigaction(s, &action, nullptr);
    return g_readEnd;
}

int TakeEndRequest() {
    if (g_readEnd < 0)
        return 0;
    int last = 0;
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(g_readEnd, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            last = bytes[n - 1];
    }
    return last;
}

void ReleaseEndRequests() {
    if (g_readEnd < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kEndSignals)
        ::sigaction(s, &action, nullptr);
    const int writeEnd = g_writeEnd.exchange(-1);
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

} // namespace platform
