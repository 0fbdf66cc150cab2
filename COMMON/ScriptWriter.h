#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

// Answers 0 without writing when the input is read directly. Otherwise
// creates scriptPath as a new file (mode 0600; never an existing file, never
// through a link), writes the whole script and answers 1; when that cannot be
// done completely, nothing is left behind and the answer is -1 with the
// reason in *error. An encoder must never be given a script it did not get
// from this run: an old one names some other input.
int WriteScript(const std::string& scriptPath, std::string_view inputPath,
                std::error_code* error = nullptr);

// The folder that takes the scripts of the conversions. Every script location
// is decided here: the folder given (a caller that keeps its own files in one
// place), else the run's script folder, beside the program or private to the
// user when the program's folder is not the user's to write.
std::string ScriptFolder(const std::string& programFolder);

// A name in folder for one conversion's script, "edit-<process>-<n>-<random>.avs",
// that no earlier conversion of this program has used.
std::string NewScriptPath(const std::string& folder);

// Writes the script for inputPath to a new file in ScriptFolder(programFolder),
// trying further names when one is taken. Answers as WriteScript; on 1,
// *writtenPath is the file, which the caller removes when the run is over.
int WriteRunScript(const std::string& programFolder, std::string_view inputPath,
                   std::string* writtenPath, std::error_code* error);
