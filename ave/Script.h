#pragma once

#include "Translate.h"

#include <optional>
#include <string>
#include <string_view>

namespace ave {

// The converter's three-line script: the DirectShow plugin, one source line
// and "return last". Nothing else is understood.
struct Script {
    std::string sourcePath;
    SourceTiming timing = SourceTiming::Keep;
};

// Reads a script's text (CRLF or LF line ends, with or without a final one).
// Answers nothing, with the reason in *error, for any other text.
std::optional<Script> ParseScript(std::string_view text, std::string* error);

// Whether an input is to be read as a script: by its extension, ".avs" in any
// case.
bool IsScriptPath(std::string_view path);

} // namespace ave
