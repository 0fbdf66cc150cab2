#pragma once

#include <atomic>
#include <functional>
#include <thread>

// Turns the end requests that arrive as signals (SIGINT, SIGTERM, SIGHUP)
// into a call on a thread of its own: a signal handler may not take the
// locks a stop takes. Lives while the program or the job it guards runs.
class EndRequestWatcher {
public:
    // onRequest gets the signal; it runs on the watcher's thread, once per
    // request.
    explicit EndRequestWatcher(std::function<void(int)> onRequest);
    // Stops watching; the signals get their default actions back.
    ~EndRequestWatcher();
    EndRequestWatcher(const EndRequestWatcher&) = delete;
    EndRequestWatcher& operator=(const EndRequestWatcher&) = delete;

    // The last signal that asked to end, 0 while none has.
    int Signal() const { return m_signal.load(); }

private:
    void Watch();

    std::function<void(int)> m_onRequest;
    int m_requests = -1;
    // Written to wake the thread when the watcher goes.
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::atomic<int> m_signal{0};
    std::thread m_thread;
};
