#pragma once

#include "ConvertJob.h"

#include <string>
#include <string_view>

// The decisions a conversion batch makes that need no window: where a file's
// output goes and how the panel's choices become a job.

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
// one, and the input's file name up to its first '.'. Writes it into job.szOutputPath and answers
// true; answers false, leaving the job as it was, when it would not fit.
bool BuildOutputStem(std::string_view outputFolder, ConvertJob& job);

// Copies the panel's choices into the job: sizes, codecs, rates, channels and
// volume. The family is set by the caller.
void FillJobFromPanel(const PanelSelection& panel, ConvertJob& job);

// The leading number of a text as the panel's lists hold them, independent of
// the process locale ("23.97" is never read as 23).
int LeadingInt(std::string_view text);
double LeadingDouble(std::string_view text);
