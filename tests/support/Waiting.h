#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Waits, without an event loop, until done() holds or the time is up. The
// ceiling is for a test that would otherwise hang, not a measure of speed.
inline bool PollUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
