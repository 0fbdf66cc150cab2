#pragma once

#include "ConvertJob.h"

#include <string>
#include <string_view>
#include <vector>

// The decisions a conversion batch makes that need no window: what a family
// starts with, where a file's output goes, how the panel's choices become a
// job and what counts as a made file. Both front ends take them from here.

// What the settings panel shows when the batch reaches a file.
struct PanelSelection {
    int videoCodec = 0;           // index in the family's video list
    std::string videoBitrateText; // e.g. "1150"
    std::string frameRateText;    // e.g. "23.97"
    int frameSize = 0;            // index in the frame-size list, 0 = the input's own size
    int aspect = 0;
    int audioCodec = 0;
    int audioBitrate = 0; // index in the audio bit-rate list
    int channels = 1;     // index in the channel list: 0 mono, 1 stereo
    int volume = 256;
    int sampleRate = 0; // index in the sample-rate list
};

// The output stem for an input: the output folder, a '/' unless it ends with
// one, and the input's file name up to its first '.' after its first character. Writes it into
// job.szOutputPath and answers true; answers false, leaving the job as it was, when it would not
// fit.
bool BuildOutputStem(std::string_view outputFolder, ConvertJob& job);

// Copies the family and the panel's choices into the job: sizes, codecs,
// rates, channels and volume. The panel's indexes are into the family's lists.
void FillJobFromPanel(int family, const PanelSelection& panel, ConvertJob& job);

// The leading number of a text as the panel's lists hold them, independent of
// the process locale ("23.97" is never read as 23).
int LeadingInt(std::string_view text);
double LeadingDouble(std::string_view text);

// The panel as a family leaves it once filled: the family's defaults. A
// number outside the five families gives the panel's plain start.
PanelSelection FamilyDefaultPanel(int family);

// Choosing a video codec brings its presets (bit rate, size, audio codec,
// sample rate); the rest of the panel stays as the user set it.
void ApplyCodecPreset(int family, std::string_view videoCodec, PanelSelection& panel);

// Output stems for the inputs in order, as BuildOutputStem makes them; a stem
// already taken by an earlier input of the batch gets "-2", "-3", ... so that
// no result overwrites another. An input whose stem would not fit gets an
// empty stem. *renamed, when given, lists the inputs whose stem changed.
std::vector<std::string> UniqueOutputStems(std::string_view outputFolder,
                                           const std::vector<std::string>& inputs,
                                           std::vector<std::size_t>* renamed = nullptr);

// How many encoders each file may run at once when `filesAtOnce` files
// convert together on `cores` cores: the cores shared out, at least one
// each, so that never more encoders run than there are cores unless more
// files at once than cores were asked for.
int EncodersPerFile(int filesAtOnce, int cores);

// A conversion made its file when the output is a regular file with at least
// one byte in it: an empty file, a folder or a device made nothing.
bool IsMadeFile(const std::string& path);

// The tray icon's tip while a file converts: its path and percentage, cut to
// what the tip holds.
std::string TrayTipText(std::string_view inputPath, int percent);
