#pragma once

#include <optional>
#include <string>
#include <string_view>

// Inputs of some types decode better through the script front-end than in the
// encoder directly. The script is three lines: the plugin, one source line
// and "return last".
enum class ScriptMode {
    Plain = 0,        // source line without frame-rate options
    ConvertFps = 1,   // 23.976 frames/s with frame conversion
    NoConvertFps = 2, // 23.976 frames/s without frame conversion
};

// The mode for an input by its extension (compared without regard to case),
// or nothing when the encoder should read the input directly.
std::optional<ScriptMode> ScriptModeForInput(std::string_view inputPath);

// The input path as the script's source line quotes it: "path" normally, and
// """path""" when the path holds a double quote. Nothing for a path that
// neither form can carry (a line break, a run of three quotes, a trailing
// quote); such an input is read directly instead.
std::optional<std::string> QuoteScriptString(std::string_view path);

// The exact bytes of the script for an input, CRLF line ends, no line end
// after "return last".
std::string ScriptText(std::string_view inputPath, ScriptMode mode);

// Answers 0 without writing when the input is read directly; otherwise writes
// the script to scriptPath and answers 1, also when the file could not be
// written (the encoder then fails to open it, which the caller notices by the
// missing output).
int WriteScript(const std::string& scriptPath, std::string_view inputPath);
