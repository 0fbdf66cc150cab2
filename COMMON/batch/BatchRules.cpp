/*
 * Turns a front end's panel choices and file list into conversion jobs without a window: panel
 * texts are read as numbers, panel indexes are looked up in the FormatCatalogue lists of the
 * chosen family, and each input gets an output stem in the output folder. UniqueOutputStems builds
 * on BuildOutputStem so that no two inputs of one batch share a stem; the other helpers judge a
 * finished output, build the tray tip and share cores among files converting at once.
 */
#include "batch/BatchRules.h"

#include "EngineSeams.h"
#include "FormatCatalogue.h"
#include "TextUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <span>

namespace {

// The panel's texts are at most 100 characters; more would not be a number anyway.
constexpr std::size_t kPanelTextLimit = 100;

// Cuts the text before trimming, so at most 100 bytes are looked at; then drops leading spaces and
// tabs and one '+', which std::from_chars does not accept. Example: "  +1150 kbps" becomes "1150
// kbps".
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
    int value = 0;
    // std::from_chars ignores the locale and leaves value untouched when no digit leads, so "abc"
    // or "" gives 0 and "23.97" gives 23 here.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

double LeadingDouble(std::string_view text) {
    text = Prepared(text);
    double value = 0;
    // "23.97" reads as 23.97 whatever the locale's decimal mark; text without a leading number
    // leaves 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool BuildOutputStem(std::string_view outputFolder, ConvertJob& job) {
    // strnlen keeps the read inside szInputPath even when it holds no terminator.
    const std::string_view input(job.szInputPath, strnlen(job.szInputPath, sizeof job.szInputPath));
    std::string_view name = FileNameOf(input);
    // A leading '.' (a hidden file) belongs to the stem: ".trip.mp4" is
    // ".trip", not an empty stem that every such file would share.
    name = name.substr(0, name.find('.', 1));
    std::string stem(outputFolder);
    // The folder chooser leaves a '/' at the end; one separator is enough.
    if (!stem.ends_with('/'))
        stem += '/';
    stem += name;
    // Example: folder "/out" and input "/v/trip.part.mp4" give "/out/trip"; a stem longer than
    // kMaxJobPath leaves szOutputPath untouched and answers false.
    if (stem.size() > kMaxJobPath)
        return false;
    std::memcpy(job.szOutputPath, stem.c_str(), stem.size() + 1);
    return true;
}

void FillJobFromPanel(int family, const PanelSelection& panel, ConvertJob& job) {
    namespace fc = FormatCatalogue;
    job.nTargetFamily = family;
    // Starts from the input's own size; only a frame-size index from 1 up to the end of the
    // family's list replaces it, so 0 or an index past the list keeps the source size.
    job.nWidth = job.nSrcWidth;
    job.nHeight = job.nSrcHeight;
    job.nVideoCodec = panel.videoCodec;
    job.nVideoBitrate = LeadingInt(panel.videoBitrateText);
    job.dFrameRate = LeadingDouble(panel.frameRateText);
    const std::span<const fc::FrameSize> sizes = fc::FrameSizesOf(family);
    if (panel.frameSize > 0 && static_cast<std::size_t>(panel.frameSize) < sizes.size()) {
        job.nWidth = sizes[static_cast<std::size_t>(panel.frameSize)].width;
        job.nHeight = sizes[static_cast<std::size_t>(panel.frameSize)].height;
    }
    job.nAspect = panel.aspect;
    job.nAudioCodec = panel.audioCodec;
    job.nAudioBitrate = panel.audioBitrate;
    // The panel holds a channel index, the job a channel count: index 0 (mono) gives 1, index 1
    // (stereo) gives 2.
    job.nChannels = panel.channels + 1;
    job.nVolume = panel.volume;
    job.nSampleRate = panel.sampleRate;
}

PanelSelection FamilyDefaultPanel(int family) {
    namespace fc = FormatCatalogue;
    PanelSelection panel;
    const auto defaults = fc::DefaultsFor(family);
    if (!defaults)
        return panel;
    panel.videoCodec = fc::IndexOf(fc::CodecEntries(fc::VideoListOf(family)), defaults->videoCodec);
    panel.audioCodec = fc::IndexOf(fc::CodecEntries(fc::AudioListOf(family)), defaults->audioCodec);
    panel.frameRateText = defaults->frameRate;
    panel.videoBitrateText = defaults->videoBitrate;
    panel.audioBitrate = fc::IndexOf(fc::AudioBitrateList, defaults->audioBitrate);
    panel.sampleRate = fc::IndexOf(fc::SampleRateList, defaults->sampleRate);
    panel.frameSize = fc::FrameSizeIndexOf(defaults->frameSize, family);
    panel.channels = fc::IndexOf(fc::ChannelList, defaults->channels);
    panel.aspect = fc::IndexOf(fc::AspectsOf(family), defaults->aspect);
    panel.volume = defaults->volume;
    return panel;
}

void ApplyCodecPreset(int family, std::string_view videoCodec, PanelSelection& panel) {
    namespace fc = FormatCatalogue;
    const fc::CodecPreset preset = fc::PresetFor(family, videoCodec);
    // Only the fields the preset carries are changed; a preset with none leaves the panel as it
    // was.
    if (preset.videoBitrate)
        panel.videoBitrateText = *preset.videoBitrate;
    if (preset.frameSize)
        panel.frameSize = fc::FrameSizeIndexOf(*preset.frameSize, family);
    if (preset.audioCodec)
        panel.audioCodec =
            fc::IndexOf(fc::CodecEntries(fc::AudioListOf(family)), *preset.audioCodec);
    if (preset.sampleRate)
        panel.sampleRate = fc::IndexOf(fc::SampleRateList, *preset.sampleRate);
}

std::vector<std::string> UniqueOutputStems(std::string_view outputFolder,
                                           const std::vector<std::string>& inputs,
                                           std::vector<std::size_t>* renamed) {
    std::vector<std::string> stems;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ConvertJob job;
        ResetJob(job);
        const std::string& input = inputs[i];
        // Copies at most kMaxJobPath bytes; an input longer than that gets an empty stem below
        // instead of a stem built from a cut path.
        std::memcpy(job.szInputPath, input.data(), std::min(input.size(), kMaxJobPath));
        std::string stem;
        if (input.size() <= kMaxJobPath && BuildOutputStem(outputFolder, job))
            stem = job.szOutputPath;
        if (!stem.empty() && taken.contains(stem)) {
            std::string candidate;
            // Tries "-2", "-3", ... until a candidate is free: "a.mp4", "a.mkv" and "a.avi" into
            // "/out" give "/out/a", "/out/a-2" and "/out/a-3".
            for (int n = 2; candidate.empty() || taken.contains(candidate); ++n)
                candidate = stem + "-" + std::to_string(n);
            // A renamed stem that no longer fits a job is no stem at all.
            stem = candidate.size() <= kMaxJobPath ? candidate : std::string();
            if (renamed != nullptr)
                renamed->push_back(i);
        }
        // Empty stems are never recorded as taken, so several inputs without a stem do not rename
        // one another.
        if (!stem.empty())
            taken.insert(stem);
        stems.push_back(stem);
    }
    return stems;
}

bool IsMadeFile(const std::string& path) {
    struct stat facts {};
    return !path.empty() && ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
           facts.st_size > 0;
}

std::string TrayTipText(std::string_view inputPath, int percent) {
    std::string tip(inputPath);
    tip += ' ';
    tip += std::to_string(percent);
    tip += '%';
    // The cut counts bytes and falls on a UTF-8 boundary; a long path can push the percentage out
    // of the tip.
    return tip.substr(0, Utf8CutLength(tip, kTrayTipCapacity));
}

int EncodersPerFile(int filesAtOnce, int cores) {
    // Example: 8 cores and 3 files give 2 each; 2 cores and 4 files give 0, raised to 1; a
    // filesAtOnce of 0 or less is taken as 1.
    return std::max(1, cores / std::max(1, filesAtOnce));
}
