#pragma once

#include <cstddef>

// Buffer size that FormatHms needs, terminator included.
inline constexpr std::size_t kHmsBufferSize = 16;
// Writes "%02d:%02d:%02d" of seconds (negative counts as 0) into buffer of
// kHmsBufferSize bytes; answers 0 when buffer is missing, else 1.
int FormatHms(int seconds, char* buffer);
