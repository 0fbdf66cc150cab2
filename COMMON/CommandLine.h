#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ConvertJob;

// Kept as one text built and then split again so that the command traced and
// logged is exactly the one that ran, and quoting is tested in one place.
// The encoder's command line is one text that the runner splits into arguments
// by the Windows rules for quotes and backslashes:
//   - blanks and tabs outside quotes separate arguments;
//   - a double quote opens or closes a quoted stretch and is not kept;
//   - 2n backslashes before a double quote give n backslashes and the quote
//     keeps its meaning; 2n+1 give n backslashes and a literal double quote;
//   - backslashes not before a double quote are kept as they are;
//   - inside a quoted stretch, "" gives one literal double quote.
// AppendQuotedArgument writes an argument so that this splitting gives it back
// unchanged whatever it holds.

inline constexpr char kAccessToken[] = "uxozazh-ujeq-esowrzehrpkiap";
inline constexpr char kEncoderToolName[] = "ave";
inline constexpr char kScriptFileName[] = "edit.avs";
// How the encoder tool says that it could not start ffmpeg, the shell's way:
// not found on PATH, or found but not runnable. ffmpeg itself never exits so.
inline constexpr int kToolExitNoFfmpeg = 127;
inline constexpr int kToolExitFfmpegUnusable = 126;
inline constexpr char kNoFfmpegText[] = "ffmpeg was not found on PATH; install the ffmpeg package";
// How the encoder tool starts a line that tells what it did to the picture
// and is no error: the engine traces it and logs nothing.
inline constexpr char kToolNotePrefix[] = "note: ";
// The environment variable that tells the encoder tool how many encoders one
// conversion may run at once; without it, it takes one per usable core.
inline constexpr char kEncodersVariable[] = "QUORVEL_ENCODERS";

// Appends `"arg"`, escaping only the double quotes and the backslashes that
// come before one (or before the closing quote).
void AppendQuotedArgument(std::string& commandLine, std::string_view argument);
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The tool's path, the access token, the fixed options and the quoted input.
// `input` is the input file or, when it is fed through the script, the
// script's path. The tool's path goes unquoted unless it needs quotes.
std::string BuildCommandHead(std::string_view programFolder, std::string_view input);

// Each appends its family's options (starting with a blank) to *commandLine
// and the output-name suffix to job->szOutputPath. They answer 1, or 0 with
// nothing changed when an argument is missing or the output name would not fit.
int BuildAviOptions(ConvertJob* job, std::string* commandLine);
int BuildMpegOptions(ConvertJob* job, std::string* commandLine);
int BuildWmvOptions(ConvertJob* job, std::string* commandLine);
int BuildMovOptions(ConvertJob* job, std::string* commandLine);
int BuildSwfFlvOptions(ConvertJob* job, std::string* commandLine);
int BuildMp4Options(ConvertJob* job, std::string* commandLine);
// Calls the builder of job->nTargetFamily; 0 for any other family.
int BuildFamilyOptions(ConvertJob* job, std::string* commandLine);

// What the builders append to the output stem: "_", the video codec's id,
// "_", the audio codec's id and the extension; empty when the job's codecs
// are not in its family's lists.
std::string OutputNameSuffix(const ConvertJob& job);

// Where the encoder tool of process pid writes an output until it is done:
// hidden, of that run alone, in the output's folder (so a rename is one step)
// and with the output's extension, from which ffmpeg picks its muxer.
std::string PartialOutputName(const std::string& output, long pid);

// What ffmpeg says when writing the output failed, whatever its exit code.
bool IsOutputWriteError(std::string_view line);

// The output file's extension for a family and its codec indexes, with its dot.
std::string_view OutputExtension(int family, int videoIndex, int audioIndex);

// The text to put into the event log for a prepared command line: from the
// first "-i" that follows the access token on. Never includes the tool's path
// or the token; empty when there is no "-i".
std::string CommandLineForLog(std::string_view commandLine);
