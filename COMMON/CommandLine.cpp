/*
 * Builds the encoder tool's command line as one text, and splits such a text back into arguments
 * by the quoting rules in CommandLine.h. BuildCommandHead writes the tool, the token, the fixed
 * options and the quoted input. BuildFamilyOptions then picks one family builder, and every
 * builder goes through BuildOptions. There, ReadJobTexts checks the job's indexes against the
 * FormatCatalogue lists and turns its values into texts. A Write function lays out the family's
 * options, and the quoted output name (stem plus OutputNameSuffix) closes the line while
 * szOutputPath is extended in place. The other functions name partial outputs, spot write failures
 * in ffmpeg's output and trim the line for the log.
 */
#include "CommandLine.h"

#include "ConvertJob.h"
#include "FormatCatalogue.h"

#include <charconv>
#include <cstring>
#include <span>

namespace {

namespace fc = FormatCatalogue;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// An empty argument needs quotes or it would vanish when split. A blank would split it, and a
// double quote would toggle quoting.
bool NeedsQuotes(std::string_view argument) {
    if (argument.empty())
        return true;
    for (char c : argument) {
        if (IsBlank(c) || c == '"')
            return true;
    }
    return false;
}

std::string Int(int value) {
    char buffer[16];
    // Sixteen characters hold any 4-byte int with its sign (at most 11), so ec needs no check
    // here.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// Two decimals whatever the process locale says, so a frame rate never comes
// out as "23,97".
std::string TwoDecimals(double value) {
    char buffer[64];
    // Fixed format with precision 2 rounds, so 23.976 gives "23.98". A value whose digits exceed
    // 64 characters makes to_chars fail, and the text falls back to "0.00".
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (ec != std::errc{})
        return "0.00";
    return std::string(buffer, end);
}

std::string_view At(std::span<const std::string_view> list, int index) {
    // Unchecked. Every caller tests IndexIn first.
    return list[static_cast<std::size_t>(index)];
}

bool IndexIn(std::span<const std::string_view> list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// The catalogue texts a family's options are made of, looked up once.
struct JobTexts {
    std::string_view videoId;
    std::string_view audioId;
    std::string size, videoRate, frameRate, aspect, audioRate, channels, sampleRate, volume;
};

// A job whose indexes lie outside the catalogue cannot be described; refusing
// it beats reading past a list.
bool ReadJobTexts(const ConvertJob& job, JobTexts& texts) {
    // The codec and aspect lists depend on the target family; the audio bit-rate and sample-rate
    // lists are shared by all families.
    const auto video = fc::CodecEntries(fc::VideoListOf(job.nTargetFamily));
    const auto audio = fc::CodecEntries(fc::AudioListOf(job.nTargetFamily));
    // Width, height, bit rate, frame rate, channels and volume are printed as numbers, so only the
    // list indexes need a range check before At reads them.
    if (!IndexIn(video, job.nVideoCodec) || !IndexIn(audio, job.nAudioCodec) ||
        !IndexIn(fc::AspectsOf(job.nTargetFamily), job.nAspect) ||
        !IndexIn(fc::AudioBitrateList, job.nAudioBitrate) ||
        !IndexIn(fc::SampleRateList, job.nSampleRate))
        return false;
    texts.videoId = At(video, job.nVideoCodec);
    texts.audioId = At(audio, job.nAudioCodec);
    texts.size = Int(job.nWidth) + "x" + Int(job.nHeight);
    // The unit is kilobits, so an nVideoBitrate of 1150 gives "1150k".
    texts.videoRate = Int(job.nVideoBitrate) + "k";
    texts.frameRate = TwoDecimals(job.dFrameRate);
    texts.aspect = std::string(At(fc::AspectsOf(job.nTargetFamily), job.nAspect));
    texts.audioRate = std::string(At(fc::AudioBitrateList, job.nAudioBitrate));
    texts.channels = Int(job.nChannels);
    texts.sampleRate = std::string(At(fc::SampleRateList, job.nSampleRate));
    texts.volume = Int(job.nVolume);
    return true;
}

using OptionWriter = void (*)(const ConvertJob&, const JobTexts&, std::string&);

} // namespace

// Each sign is matched as a case-sensitive substring anywhere in the line, and the first match
// answers true.
bool IsOutputWriteError(std::string_view line) {
    for (std::string_view sign : {"No space left on device", "Error writing trailer",
                                  "Error closing file", "Disk quota exceeded", "File too large"}) {
        if (line.find(sign) != std::string_view::npos)
            return true;
    }
    return false;
}

// For example, "/v/clip.mp4" with pid 42 gives folder "/v/", name "clip.mp4" and extension ".mp4",
// so the result is "/v/.clip.mp4.42.partial.mp4". A bare "clip.mp4" has an empty folder and gives
// ".clip.mp4.42.partial.mp4".
std::string PartialOutputName(const std::string& output, long pid) {
    const std::size_t slash = output.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    const std::string name = output.substr(folder.size());
    const std::size_t dot = name.find_last_of('.');
    // A dot at position 0 marks a hidden name, not an extension, so ".x" gets none. "out" gives
    // ".out.42.partial".
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    return folder + "." + name + "." + std::to_string(pid) + ".partial" + extension;
}

// For example, video id "vp9" and audio id "opus" in the MP4 family give "_vp9_opus.webm".
std::string OutputNameSuffix(const ConvertJob& job) {
    JobTexts texts;
    // An empty suffix means the job could not be described. BuildOptions refuses the job on that.
    if (!ReadJobTexts(job, texts))
        return {};
    std::string suffix = "_";
    suffix += texts.videoId;
    suffix += '_';
    suffix += texts.audioId;
    suffix += OutputExtension(job.nTargetFamily, job.nVideoCodec, job.nAudioCodec);
    return suffix;
}

namespace {

// Shared frame of the five builders: check, write the options, close with the
// quoted output name and complete szOutputPath in place. Nothing changes
// unless the whole output name fits the record.
int BuildOptions(int family, ConvertJob* job, std::string* commandLine, OptionWriter write) {
    // The family check stops a builder from writing its options for a job meant for another
    // family.
    if (job == nullptr || commandLine == nullptr || job->nTargetFamily != family)
        return 0;
    JobTexts texts;
    if (!ReadJobTexts(*job, texts))
        return 0;
    // If no terminator lies within the array, the stem cannot be extended safely, so the job is
    // refused.
    const std::size_t stemLength = strnlen(job->szOutputPath, sizeof job->szOutputPath);
    if (stemLength == sizeof job->szOutputPath)
        return 0;
    const std::string suffix = OutputNameSuffix(*job);
    // The combined length must stay within kMaxJobPath so that the suffix and its terminator,
    // copied below, fit in the array of kMaxJobPath + 1.
    if (suffix.empty() || stemLength + suffix.size() > kMaxJobPath)
        return 0;

    std::string options;
    write(*job, texts, options);
    // -y lets ffmpeg overwrite an existing output file without asking.
    options += " -y ";
    std::string outputName(job->szOutputPath, stemLength);
    outputName += suffix;
    AppendQuotedArgument(options, outputName);

    // Both outputs change only here, after every check has passed. A 0 answer therefore leaves
    // commandLine and szOutputPath as they were.
    commandLine->append(options);
    std::memcpy(job->szOutputPath + stemLength, suffix.c_str(), suffix.size() + 1);
    return 1;
}

void WriteAvi(const ConvertJob& job, const JobTexts& t, std::string& o) {
    o += " -vcodec ";
    // Indexes 0 and 1 write a fixed encoder and tag instead of the catalogue id. Index 2 keeps the
    // id and adds a tag, and any other index writes the id alone.
    switch (job.nVideoCodec) {
    case 0:
        o += " libxvid -vtag xvid ";
        break;
    case 1:
        o += " mpeg4 -vtag divx ";
        break;
    case 2:
        o += t.videoId;
        o += " -vtag MP43 ";
        break;
    default:
        o += t.videoId;
        break;
    }
    o += " -b " + t.videoRate + " -s " + t.size + " -r " + t.frameRate + " -aspect " + t.aspect;
    o += " -acodec ";
    // Audio index 0 always uses libmp3lame; any other index uses its catalogue id.
    o += job.nAudioCodec == 0 ? std::string(" libmp3lame ") : std::string(t.audioId);
    o += " -ab " + t.audioRate + "k ";
    o += " -ac " + t.channels + " -ar " + t.sampleRate + " -vol " + t.volume;
    o += " -scodec copy ";
}

void WriteMpeg(const ConvertJob& job, const JobTexts& t, std::string& o) {
    // The first six entries are disc targets, which set container and codecs at once.
    o += job.nVideoCodec <= 5 ? " -target " : " -vcodec ";
    o += t.videoId;
    o += " -b " + t.videoRate + " -r " + t.frameRate + " -s " + t.size + " -aspect " + t.aspect;
    o += " -acodec ";
    o += t.audioId;
    o += " -ab " + t.audioRate + "k -ac " + t.channels + " -ar " + t.sampleRate;
    o += " -mbd 2 -qmin 2   -scodec copy ";
    o += " -vol " + t.volume;
}

void WriteWmv(const ConvertJob&, const JobTexts& t, std::string& o) {
    o += " -vcodec ";
    o += t.videoId;
    o += " -b " + t.videoRate + " -s " + t.size + " -r " + t.frameRate + " -aspect " + t.aspect;
    o += " -acodec ";
    o += t.audioId;
    o += " -ab " + t.audioRate + "k -ac " + t.channels + " -ar " + t.sampleRate + " -vol " +
         t.volume;
    o += "  -scodec copy ";
}

void WriteMov(const ConvertJob& job, const JobTexts& t, std::string& o) {
    o += " -vcodec ";
    // Indexes 0 and 1 name a fixed encoder; any other index uses the catalogue id.
    switch (job.nVideoCodec) {
    case 0:
        o += " libxvid ";
        break;
    case 1:
        o += " libx264 ";
        break;
    default:
        o += t.videoId;
        break;
    }
    o += " -b " + t.videoRate + " -s " + t.size + " -r " + t.frameRate + " -aspect " + t.aspect;
    o += " -acodec ";
    // Audio index 0 always uses libfaac; any other index uses its catalogue id.
    o += job.nAudioCodec == 0 ? std::string(" libfaac ") : std::string(t.audioId);
    o += " -ab " + t.audioRate + "k -ac " + t.channels + " -ar " + t.sampleRate + " -vol " +
         t.volume;
    o += "  -scodec copy ";
}

void WriteSwfFlv(const ConvertJob& job, const JobTexts& t, std::string& o) {
    // "swf" names the container, "flv" the codec.
    o += job.nVideoCodec == 0 ? " -g 0  -f " : " -vcodec ";
    o += t.videoId;
    o += " -b " + t.videoRate + " -s " + t.size + " -r " + t.frameRate + " -aspect " + t.aspect;
    o += " -acodec ";
    o += job.nAudioCodec == 0 ? std::string(" libmp3lame ") : std::string(t.audioId);
    o += " -ab " + t.audioRate + "k -ac " + t.channels + " -ar " + t.sampleRate;
    o += "  -scodec copy ";
    o += " -vol " + t.volume;
}

// What the input has is kept by leaving its option out: the encoder tool then
// keeps the input's size, rate, shape and (up to two) channels, and without a
// bit rate ("Auto") encodes at a constant quality of its choosing.
void WriteMp4(const ConvertJob& job, const JobTexts& t, std::string& o) {
    o += " -vcodec ";
    o += t.videoId;
    // An nVideoBitrate of 0, which is what LeadingInt reads from "Auto", leaves -b out.
    if (job.nVideoBitrate > 0)
        o += " -b " + t.videoRate;
    // The size is written only when set and different from the input, so 1280x720 from a 1280x720
    // source writes nothing.
    if (job.nWidth > 0 && job.nHeight > 0 &&
        (job.nWidth != job.nSrcWidth || job.nHeight != job.nSrcHeight))
        o += " -s " + t.size;
    if (job.dFrameRate > 0)
        o += " -r " + t.frameRate;
    if (job.nAspect > 0)
        o += " -aspect " + t.aspect;
    o += " -acodec ";
    o += t.audioId;
    o += " -ab " + t.audioRate + "k";
    // Only mono is written; any other channel count leaves -ac out.
    if (job.nChannels == 1)
        o += " -ac 1";
    o += " -ar " + t.sampleRate + " -vol " + t.volume + " -scodec copy ";
}

} // namespace

// A run of backslashes is counted and written only once the next character is known. Before a
// double quote, it is doubled and one more backslash escapes the quote; elsewhere it is written as
// it is. For example, a\"b becomes "a\\\"b", which SplitCommandLine reads back as a\"b.
void AppendQuotedArgument(std::string& commandLine, std::string_view argument) {
    commandLine += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            commandLine.append(backslashes * 2 + 1, '\\');
        } else {
            commandLine.append(backslashes, '\\');
        }
        backslashes = 0;
        commandLine += c;
    }
    // Backslashes that end the argument stand before the closing quote.
    commandLine.append(backslashes * 2, '\\');
    commandLine += '"';
}

// Walks the text once, and an argument ends at a blank only outside quotes. An argument is kept
// even when empty, so "" yields one empty argument.
std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(text[i]))) {
            if (text[i] == '\\') {
                std::size_t run = 0;
                while (i < n && text[i] == '\\') {
                    ++run;
                    ++i;
                }
                // A run of 3 backslashes before a quote gives one backslash and a literal quote,
                // consumed here. A run of 2 gives one backslash and leaves the quote for the
                // toggle below.
                if (i < n && text[i] == '"') {
                    argument.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(run, '\\');
                }
                continue;
            }
            if (text[i] == '"') {
                // Inside a quoted stretch, "" adds one literal quote and keeps the stretch open.
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += text[i++];
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string BuildCommandHead(std::string_view programFolder, std::string_view input) {
    std::string head;
    std::string tool(programFolder);
    // The tool name is appended right after programFolder, so the folder must already end with its
    // separator.
    tool += kEncoderToolName;
    if (NeedsQuotes(tool))
        AppendQuotedArgument(head, tool);
    else
        head += tool;
    head += ' ';
    head += kAccessToken;
    head += " -async 24 -vsync 24 ";
    head += "-i ";
    // The input is always quoted, so blanks in its path survive splitting.
    AppendQuotedArgument(head, input);
    return head;
}

std::string_view OutputExtension(int family, int videoIndex, int audioIndex) {
    switch (family) {
    case fc::FamilyAvi:
        return ".avi";
    case fc::FamilyMpeg:
        return ".mpg";
    case fc::FamilyWmv:
        return videoIndex == 3 ? ".asf" : ".wmv";
    case fc::FamilyMov:
        return ".mov";
    case fc::FamilySwfFlv:
        return videoIndex == 0 ? ".swf" : ".flv";
    case fc::FamilyMp4: {
        // WebM holds VP9 or AV1 with Opus; every other pair goes into MP4.
        const auto video = fc::CodecEntries(fc::ListMp4Video);
        const auto audio = fc::CodecEntries(fc::ListMp4Audio);
        // An index outside a list counts as neither WebM codec, so that pair gets ".mp4".
        const bool webmVideo = IndexIn(video, videoIndex) &&
                               (At(video, videoIndex) == "vp9" || At(video, videoIndex) == "av1");
        const bool opus = IndexIn(audio, audioIndex) && At(audio, audioIndex) == "opus";
        return webmVideo && opus ? ".webm" : ".mp4";
    }
    default:
        return {};
    }
}

int BuildAviOptions(ConvertJob* job, std::string* commandLine) {
    return BuildOptions(fc::FamilyAvi, job, commandLine, WriteAvi);
}
int BuildMpegOptions(ConvertJob* job, std::string* commandLine) {
    return BuildOptions(fc::FamilyMpeg, job, commandLine, WriteMpeg);
}
int BuildWmvOptions(ConvertJob* job, std::string* commandLine) {
    return BuildOptions(fc::FamilyWmv, job, commandLine, WriteWmv);
}
int BuildMovOptions(ConvertJob* job, std::string* commandLine) {
    return BuildOptions(fc::FamilyMov, job, commandLine, WriteMov);
}
int BuildSwfFlvOptions(ConvertJob* job, std::string* commandLine) {
    return BuildOptions(fc::FamilySwfFlv, job, commandLine, WriteSwfFlv);
}
int BuildMp4Options(ConvertJob* job, std::string* commandLine) {
    return BuildOptions(fc::FamilyMp4, job, commandLine, WriteMp4);
}

int BuildFamilyOptions(ConvertJob* job, std::string* commandLine) {
    // A null job is refused here; a null commandLine is refused inside BuildOptions.
    if (job == nullptr)
        return 0;
    switch (job->nTargetFamily) {
    case fc::FamilyAvi:
        return BuildAviOptions(job, commandLine);
    case fc::FamilyMpeg:
        return BuildMpegOptions(job, commandLine);
    case fc::FamilyWmv:
        return BuildWmvOptions(job, commandLine);
    case fc::FamilyMov:
        return BuildMovOptions(job, commandLine);
    case fc::FamilySwfFlv:
        return BuildSwfFlvOptions(job, commandLine);
    case fc::FamilyMp4:
        return BuildMp4Options(job, commandLine);
    default:
        return 0;
    }
}

std::string CommandLineForLog(std::string_view commandLine) {
    // The tool's folder may itself contain "-i"; looking only past the token
    // keeps the token out of the log in that case too.
    std::size_t from = commandLine.find(kAccessToken);
    // Without the token, the search starts at the beginning of the line.
    from = from == std::string_view::npos ? 0 : from + std::strlen(kAccessToken);
    const std::size_t at = commandLine.find("-i", from);
    if (at == std::string_view::npos)
        return {};
    return std::string(commandLine.substr(at));
}
