/*
 * The main window's layout: a table of items, each with a control id (-1 where nothing looks the
 * item up), a kind, a caption and four position and size numbers, handed whole to CDialogLayout
 * through Items. Once the window has made the controls, SetPictures looks up the eight image
 * buttons by id and gives them their icons or bitmaps, tool tips and, for the three captioned
 * ones, the overlapping layout. The ids here must match those the window looks up with ControlAs,
 * and each of those items must be of the kind it is cast to.
 */
#include "ConverterLayout.h"

#include "ConverterIds.h"
#include "ImageButton.h"
#include "ImageResources.h"

namespace ids = ConverterIds;

namespace {

using K = DialogItemKind;

// Given with each of the three bitmaps of EXIT, Help and About.
const QColor kMagenta(255, 0, 255);

// Only items with an id other than -1 can be found by ControlAs.
const DialogItem kItems[] = {
    {ids::kList, K::Custom, "", {4, 8, 358, 98}},
    {ids::kAdd, K::ImageButton, "", {366, 13, 21, 19}},
    {ids::kRemove, K::ImageButton, "", {366, 36, 21, 19}},
    {ids::kConvert, K::ImageButton, "", {366, 59, 21, 19}},
    {ids::kStop, K::ImageButton, "", {366, 82, 21, 19}},
    {-1, K::Label, "Output Directory", {3, 112, 56, 8}},
    {ids::kOutputDir, K::Edit, "", {60, 109, 301, 14}},
    {ids::kBrowse, K::ImageButton, "", {368, 108, 17, 16}},
    // The six families' texts do not fit one row of the group: two rows of
    // three, read across.
    {-1, K::GroupBox, "Convert Format", {1, 125, 382, 36}},
    {ids::kAvi, K::RadioButton, "To AVI/DIVX/XVID", {13, 135, 90, 10}},
    {ids::kMpeg, K::RadioButton, "To MPEG/VCD/DVD", {140, 135, 90, 10}},
    {ids::kWmv, K::RadioButton, "To WMV/ASF", {267, 135, 80, 10}},
    {ids::kMov, K::RadioButton, "To MOV/QT", {13, 147, 90, 10}},
    {ids::kSwfFlv, K::RadioButton, "To SWF/FLV", {140, 147, 90, 10}},
    {ids::kMp4, K::RadioButton, "To MP4/WEBM", {267, 147, 80, 10}},
    {-1, K::GroupBox, "Video Format", {2, 163, 180, 85}},
    {-1, K::Label, " Video Codec:", {7, 175, 48, 9}},
    {ids::kVideoCodec, K::DropDownList, "", {59, 175, 113, 59}},
    {-1, K::Label, " Frame Rate:", {7, 190, 50, 11}},
    {ids::kFrameRate, K::DropDownList, "", {59, 190, 113, 62}},
    {-1, K::Label, " Bitrate:", {7, 203, 50, 11}},
    {ids::kVideoBitrate, K::DropDownList, "", {59, 203, 113, 62}},
    {-1, K::Label, " Width/Height:", {7, 217, 47, 8}},
    {ids::kFrameSize, K::DropDownList, "", {59, 217, 113, 63}},
    {-1, K::Label, " Aspect:", {7, 232, 47, 8}},
    {ids::kAspect, K::DropDownList, "", {59, 232, 113, 63}},
    {-1, K::GroupBox, "Audio Format", {201, 163, 182, 85}},
    {-1, K::Label, "Audio Codec:", {210, 175, 43, 9}},
    {ids::kAudioCodec, K::DropDownList, "", {262, 175, 113, 49}},
    {-1, K::Label, "Channels:", {210, 190, 33, 9}},
    {ids::kChannels, K::DropDownList, "", {262, 190, 113, 71}},
    {-1, K::Label, "Bitrate:", {210, 203, 49, 9}},
    {ids::kAudioBitrate, K::DropDownList, "", {262, 203, 113, 49}},
    {-1, K::Label, "Sample Rate:", {210, 217, 49, 9}},
    {ids::kSampleRate, K::DropDownList, "", {262, 217, 113, 71}},
    {ids::kVolumeLabel, K::Label, "Vol:100%", {210, 232, 49, 9}},
    {ids::kVolume, K::Slider, "", {258, 232, 113, 10}},
    {ids::kShutdown, K::CheckBox, " Shutdown PC after finished ", {2, 254, 106, 10}},
    {ids::kOpenFolder, K::CheckBox, "Open Output Directory after finished ", {2, 269, 207, 10}},
    {ids::kHelp, K::ImageButton, "Help", {277, 250, 32, 29}},
    {ids::kAbout, K::ImageButton, "About", {314, 250, 32, 29}},
    {ids::kExit, K::ImageButton, "EXIT", {351, 250, 32, 29}},
};

} // namespace

// The table is static, so the span stays valid for the whole program.
std::span<const DialogItem> ConverterLayout::Items() {
    return kItems;
}

// Every id looked up here is an ImageButton in the table; a different kind there would give a
// control that is not a CImageButton.
void ConverterLayout::SetPictures(CDialogLayout& layout) {
    auto* add = layout.ControlAs<CImageButton>(ids::kAdd);
    auto* remove = layout.ControlAs<CImageButton>(ids::kRemove);
    auto* convert = layout.ControlAs<CImageButton>(ids::kConvert);
    auto* stop = layout.ControlAs<CImageButton>(ids::kStop);
    auto* browse = layout.ControlAs<CImageButton>(ids::kBrowse);
    auto* exit = layout.ControlAs<CImageButton>(ids::kExit);
    auto* help = layout.ControlAs<CImageButton>(ids::kHelp);
    auto* about = layout.ControlAs<CImageButton>(ids::kAbout);

    add->SetIcon(ImageResources::kAddIcon);
    add->SetToolTipText("Add the media file");
    remove->SetIcon(ImageResources::kRemoveIcon);
    remove->SetToolTipText("Remove this media file");
    convert->SetIcon(ImageResources::kConvertIcon);
    convert->SetToolTipText("Convert these media file");
    stop->SetIcon(ImageResources::kStopIcon);
    stop->SetToolTipText("Stop the process of converting media ");
    browse->SetIcon(ImageResources::kBrowseIcon);
    browse->SetToolTipText("Select the directory for output media ");
    // Each bitmap is given as hover, normal and pressed, in that order, with its colour.
    exit->SetBitmaps(ImageResources::kExitHover, kMagenta, ImageResources::kExitNormal, kMagenta,
                     ImageResources::kExitPressed, kMagenta);
    exit->SetToolTipText("Close the application");
    help->SetBitmaps(ImageResources::kHelpHover, kMagenta, ImageResources::kHelpNormal, kMagenta,
                     ImageResources::kHelpPressed, kMagenta);
    help->SetToolTipText(" Getting start ");
    about->SetBitmaps(ImageResources::kAboutHover, kMagenta, ImageResources::kAboutNormal, kMagenta,
                      ImageResources::kAboutPressed, kMagenta);
    // Help, About and EXIT carry captions in the table, unlike the five icon buttons.
    about->SetToolTipText(" Visitor our home page");
    // The pictures are panels with the symbol at the top; the caption goes
    // over their lower part.
    for (CImageButton* button : {exit, help, about})
        button->SetLayout(CImageButton::ImageOverlap);
}
