#pragma once

#include <optional>
#include <string>

namespace ave {

// "Duration:%d Width:%d Height:%d" for a file with a picture: whole seconds
// (0 for a still image or an unknown length) and the frame size. Nothing when
// the file cannot be opened as media or holds no picture.
std::optional<std::string> InfoAnswer(const std::string& path);

} // namespace ave
