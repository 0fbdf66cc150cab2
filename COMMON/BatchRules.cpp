/*
 * Turns the settings panel's choices into a ConvertJob and builds the job's output stem. Number
 * texts pass through Prepared and then std::from_chars, so the reading does not depend on the
 * locale. BuildOutputStem writes szOutputPath, which the command-line builders later extend with
 * their suffix.
 */
#include "BatchRules.h"

#include "FormatCatalogue.h"
#include "TextUtil.h"

#include <charconv>
#include <cstring>

namespace {

// The panel's texts are at most 100 characters; more would not be a number anyway.
constexpr std::size_t kPanelTextLimit = 100;

// std::from_chars accepts neither leading blanks nor a '+', so both are stripped here, but only
// one '+'. For example, "  +23.97" becomes "23.97".
std::string_view Prepared(std::string_view text) {
    text = text.substr(0, kPanelTextLimit);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return text;
}

} // namespace

int LeadingInt(std::string_view text) {
    text = Prepared(text);
    // from_chars leaves value untouched when no number starts the text or the number overflows, so
    // "Auto" or "" reads as 0. Trailing text such as "k" is ignored.
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

double LeadingDouble(std::string_view text) {
    text = Prepared(text);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool BuildOutputStem(std::string_view outputFolder, ConvertJob& job) {
    const std::string_view input(job.szInputPath, strnlen(job.szInputPath, sizeof job.szInputPath));
    std::string_view name = FileNameOf(input);
    // The name is cut at the first dot, not the last, so "clip.part1.avi" gives "clip". A name
    // without a dot stays whole because find answers npos.
    name = name.substr(0, name.find('.'));
    std::string stem(outputFolder);
    // The folder chooser leaves a '/' at the end; one separator is enough.
    if (!stem.ends_with('/'))
        stem += '/';
    stem += name;
    if (stem.size() > kMaxJobPath)
        return false;
    std::memcpy(job.szOutputPath, stem.c_str(), stem.size() + 1);
    return true;
}

void FillJobFromPanel(const PanelSelection& panel, ConvertJob& job) {
    namespace fc = FormatCatalogue;
    job.nWidth = job.nSrcWidth;
    job.nHeight = job.nSrcHeight;
    job.nVideoCodec = panel.videoCodec;
    job.nVideoBitrate = LeadingInt(panel.videoBitrateText);
    job.dFrameRate = LeadingDouble(panel.frameRateText);
    // Index 0 keeps the input's size set above, and so does an index past the list.
    if (panel.frameSize > 0 &&
        static_cast<std::size_t>(panel.frameSize) < fc::FrameSizeList.size()) {
        job.nWidth = fc::FrameSizeList[static_cast<std::size_t>(panel.frameSize)].width;
        job.nHeight = fc::FrameSizeList[static_cast<std::size_t>(panel.frameSize)].height;
    }
    job.nAspect = panel.aspect;
    job.nAudioCodec = panel.audioCodec;
    job.nAudioBitrate = panel.audioBitrate;
    // The panel's list is zero-based (0 mono, 1 stereo) while the job counts channels, so index 1
    // becomes 2.
    job.nChannels = panel.channels + 1;
    job.nVolume = panel.volume;
    job.nSampleRate = panel.sampleRate;
}
