#pragma once

#include <QIcon>
#include <QString>

// The pictures both programs draw with, compiled into the programs and found
// by the numbers the dialogs use for them. Each picture has a sharp copy for
// screens of twice the density beside it ("name@2x.png").

namespace ImageResources {

inline constexpr int kStopIcon = 152;
inline constexpr int kConvertIcon = 153;
inline constexpr int kRemoveIcon = 156;
inline constexpr int kBrowseIcon = 217;
inline constexpr int kAddIcon = 240;
inline constexpr int kHelpPressed = 197;
inline constexpr int kHelpNormal = 198;
inline constexpr int kHelpHover = 199;
inline constexpr int kAboutNormal = 200;
inline constexpr int kAboutHover = 201;
inline constexpr int kAboutPressed = 202;
inline constexpr int kExitPressed = 203;
inline constexpr int kExitNormal = 204;
inline constexpr int kExitHover = 205;

// The resource path of a picture number; empty for numbers without one.
QString PathOf(int id);

// The programs' own icons, in every size drawn.
QIcon ConverterIcon();
QIcon CodecFetcherIcon();

} // namespace ImageResources
