#pragma once

#include <cstddef>

// Buffer size that FormatHms needs, terminator included.
inline constexpr std::size_t kHmsBufferSize = 32;
// Writes "%02d:%02d:%02d" of seconds (negative counts as 0) into buffer of
// kHmsBufferSize bytes; answers 0 when buffer is missing, else 1.
int FormatHms(long long seconds, char* buffer);
// The whole seconds of a length as FormatHms takes them: truncated, and
// held within what it can show (a broken header may claim anything).
long long WholeSeconds(double seconds);
