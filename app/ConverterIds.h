/*
 * Numeric ids that tie each entry of the main window's layout table to the control the window
 * looks up by it; all values here are distinct, so each lookup finds one control.
 */
#pragma once

// Control ids of the main window.
namespace ConverterIds {
// The layout's only Custom item, built as the CXListCtrl.
inline constexpr int kList = 1054;
inline constexpr int kAdd = 1005;
inline constexpr int kRemove = 1007;
inline constexpr int kConvert = 1015;
inline constexpr int kStop = 1048;
inline constexpr int kOutputDir = 1050;
inline constexpr int kBrowse = 1051;
// The six family ids go into kFamilyIds in family order; their order there, not these values,
// decides which family each button chooses.
inline constexpr int kAvi = 1000;
inline constexpr int kMpeg = 1001;
inline constexpr int kWmv = 1002;
inline constexpr int kMov = 1003;
inline constexpr int kSwfFlv = 1089;
inline constexpr int kMp4 = 1090;
inline constexpr int kVideoCodec = 1011;
inline constexpr int kFrameRate = 1013;
inline constexpr int kVideoBitrate = 1021;
inline constexpr int kFrameSize = 1056;
inline constexpr int kAspect = 1094;
inline constexpr int kAudioCodec = 1012;
inline constexpr int kChannels = 1014;
inline constexpr int kAudioBitrate = 1019;
inline constexpr int kSampleRate = 1020;
inline constexpr int kVolumeLabel = 1073;
inline constexpr int kVolume = 1095;
inline constexpr int kShutdown = 1035;
inline constexpr int kOpenFolder = 1036;
inline constexpr int kHelp = 1018;
inline constexpr int kAbout = 1017;
inline constexpr int kExit = 1049;
} // namespace ConverterIds
