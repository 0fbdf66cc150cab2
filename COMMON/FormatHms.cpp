#include "FormatHms.h"

#include <cstdio>

int FormatHms(int seconds, char* buffer) {
    if (buffer == nullptr)
        return 0;
    if (seconds < 0)
        seconds = 0;
    std::snprintf(buffer, kHmsBufferSize, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60,
                  seconds % 60);
    return 1;
}
