#include "FormatHms.h"

#include <cstdio>

int FormatHms(long long seconds, char* buffer) {
    if (buffer == nullptr)
        return 0;
    if (seconds < 0)
        seconds = 0;
    std::snprintf(buffer, kHmsBufferSize, "%02lld:%02lld:%02lld", seconds / 3600,
                  seconds % 3600 / 60, seconds % 60);
    return 1;
}

long long WholeSeconds(double seconds) {
    // Beyond this a double no longer converts to a long long; no clip lasts
    // that long.
    constexpr double kMost = 9.0e18;
    if (!(seconds > 0))
        return 0;
    return seconds >= kMost ? static_cast<long long>(kMost) : static_cast<long long>(seconds);
}
