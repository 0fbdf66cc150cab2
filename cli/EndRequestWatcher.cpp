/*
 * Catches end requests through platform::CatchEndRequests, which answers a descriptor to poll, and
 * watches it on a thread that calls the handler once per request taken. A pipe wakes that thread
 * when the watcher goes: the destructor writes one byte, joins, closes the pipe and releases the
 * requests, so the callback cannot run after destruction.
 */
#include "EndRequestWatcher.h"

#include "platform/EndRequests.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

EndRequestWatcher::EndRequestWatcher(std::function<void(int)> onRequest)
    : m_onRequest(std::move(onRequest)) {
    m_requests = platform::CatchEndRequests();
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) == 0) {
        m_wakeRead = wake[0];
        m_wakeWrite = wake[1];
    }
    // Without either pipe there is nothing to wait on: the signals then keep
    // their default actions and end the program at once.
    if (m_requests >= 0 && m_wakeRead >= 0)
        m_thread = std::thread([this] { Watch(); });
    else
        platform::ReleaseEndRequests();
}

EndRequestWatcher::~EndRequestWatcher() {
    if (m_thread.joinable()) {
        const char byte = 0;
        // The write is retried when a signal interrupts it; without the byte the thread would stay
        // in poll and join would never return.
        while (::write(m_wakeWrite, &byte, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    if (m_wakeRead >= 0) {
        ::close(m_wakeRead);
        ::close(m_wakeWrite);
    }
    platform::ReleaseEndRequests();
}

void EndRequestWatcher::Watch() {
    pollfd fds[2] = {{m_requests, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents != 0) {
            if (const int signal = platform::TakeEndRequest(); signal != 0) {
                m_signal.store(signal);
                m_onRequest(signal);
            }
        }
    }
}
