/*
 * Maps the dialogs' picture numbers to compiled-in resource paths through a fixed table, and
 * builds the two programs' own icons from files named by stem and pixel size. PathOf searches the
 * table from the start and answers an empty path for any number not in it.
 */
#include "ImageResources.h"

#include <array>
#include <utility>

namespace ImageResources {

namespace {

// The array's size must equal the number of entries; each number appears once.
constexpr std::array<std::pair<int, const char*>, 14> kPictures{{
    {kStopIcon, ":/quorvel/images/stop.png"},
    {kConvertIcon, ":/quorvel/images/convert.png"},
    {kRemoveIcon, ":/quorvel/images/remove.png"},
    {kBrowseIcon, ":/quorvel/images/browse.png"},
    {kAddIcon, ":/quorvel/images/add.png"},
    {kHelpPressed, ":/quorvel/images/help_pressed.png"},
    {kHelpNormal, ":/quorvel/images/help_normal.png"},
    {kHelpHover, ":/quorvel/images/help_hover.png"},
    {kAboutNormal, ":/quorvel/images/about_normal.png"},
    {kAboutHover, ":/quorvel/images/about_hover.png"},
    {kAboutPressed, ":/quorvel/images/about_pressed.png"},
    {kExitPressed, ":/quorvel/images/exit_pressed.png"},
    {kExitNormal, ":/quorvel/images/exit_normal.png"},
    {kExitHover, ":/quorvel/images/exit_hover.png"},
}};

QIcon ProgramIcon(const QString& stem) {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        const QString path = QStringLiteral(":/quorvel/images/%1_%2").arg(stem).arg(size);
        icon.addFile(path + QStringLiteral(".png"), QSize(size, size));
        icon.addFile(path + QStringLiteral("@2x.png"), QSize(size * 2, size * 2));
    }
    return icon;
}

} // namespace

// An empty answer reaches LoadPicture as a missing picture, so an unknown number leaves its slot
// empty.
QString PathOf(int id) {
    for (const auto& [number, path] : kPictures) {
        if (number == id) {
            return QString::fromLatin1(path);
        }
    }
    return {};
}

QIcon ConverterIcon() {
    return ProgramIcon(QStringLiteral("converter"));
}

QIcon CodecFetcherIcon() {
    return ProgramIcon(QStringLiteral("codecfetcher"));
}

} // namespace ImageResources
