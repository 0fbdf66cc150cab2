/*
 * Fills and reads the output settings controls taken from the dialog layout. Fill clears and
 * rebuilds the lists for a family, with codec names from the media control and the other entries
 * from the format catalogue, then selects fixed defaults and finally the family's own. Apply shows
 * a PanelSelection and Read takes one back, both by list index except frame rate and video
 * bitrate, which go by text. ApplyCodecPreset reads the current selection, lets the preset change
 * it, and applies the result.
 */
#include "SettingsPanel.h"

#include "ConverterIds.h"
#include "FormatCatalogue.h"
#include "PelcorMediaCntl.h"

#include "DialogUnits.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QStringList>

#include <span>
#include <string_view>
#include <utility>

namespace fc = FormatCatalogue;
namespace ids = ConverterIds;

namespace {

// Built from the view's pointer and length, so the text need not end with a null character.
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList Texts(std::span<const std::string_view> entries) {
    QStringList texts;
    for (std::string_view entry : entries)
        texts << ToQString(entry);
    return texts;
}

QStringList Texts(std::span<const fc::FrameSize> sizes) {
    QStringList texts;
    for (const fc::FrameSize& size : sizes)
        texts << ToQString(size.text);
    return texts;
}

void FillCombo(QComboBox* combo, const QStringList& entries) {
    combo->clear();
    for (const QString& entry : entries)
        combo->addItem(entry);
}

void FillCombo(QComboBox* combo, std::span<const std::string_view> entries) {
    FillCombo(combo, Texts(entries));
}

// A list that already holds the entries keeps them and its selection, so
// switching among families that share a list changes nothing in it.
void RefillIfOther(QComboBox* combo, const QStringList& entries) {
    // The whole item list is compared, order included; any difference clears the list and so loses
    // its current selection.
    QStringList held;
    for (int i = 0; i < combo->count(); ++i)
        held << combo->itemText(i);
    if (held != entries)
        FillCombo(combo, entries);
}

// Text not found leaves the selection as it was; after a fresh fill that is the first entry, which
// QComboBox selects when the first item is added.
void Select(QComboBox* combo, std::string_view text) {
    const int index = combo->findText(ToQString(text));
    if (index >= 0)
        combo->setCurrentIndex(index);
}

} // namespace

CSettingsPanel::CSettingsPanel(CDialogLayout& layout, CPelcorMediaCntl& mediaCntl)
    : m_mediaCntl(mediaCntl), m_videoCodec(layout.ControlAs<QComboBox>(ids::kVideoCodec)),
      m_frameRate(layout.ControlAs<QComboBox>(ids::kFrameRate)),
      m_videoBitrate(layout.ControlAs<QComboBox>(ids::kVideoBitrate)),
      m_frameSize(layout.ControlAs<QComboBox>(ids::kFrameSize)),
      m_aspect(layout.ControlAs<QComboBox>(ids::kAspect)),
      m_audioCodec(layout.ControlAs<QComboBox>(ids::kAudioCodec)),
      m_channels(layout.ControlAs<QComboBox>(ids::kChannels)),
      m_audioBitrate(layout.ControlAs<QComboBox>(ids::kAudioBitrate)),
      m_sampleRate(layout.ControlAs<QComboBox>(ids::kSampleRate)),
      m_volume(layout.ControlAs<QSlider>(ids::kVolume)),
      m_volumeLabel(layout.ControlAs<QLabel>(ids::kVolumeLabel)) {
    // The window opens on the AVI family; these two lists are refilled only
    // for a family whose entries differ.
    FillCombo(m_frameRate, fc::FrameRatesOf(fc::FamilyAvi));
    FillCombo(m_frameSize, Texts(fc::FrameSizesOf(fc::FamilyAvi)));
}

std::array<QWidget*, 10> CSettingsPanel::Controls() const {
    return {m_videoCodec, m_frameRate, m_videoBitrate, m_frameSize,  m_aspect,
            m_audioCodec, m_channels,  m_audioBitrate, m_sampleRate, m_volume};
}

void CSettingsPanel::SetEnabled(bool on) {
    for (QWidget* control : Controls())
        control->setEnabled(on);
}

void CSettingsPanel::Fill(int family) {
    SetEnabled(false);
    // Frame rate and frame size are not cleared here; RefillIfOther below decides whether they
    // change.
    for (QComboBox* combo : {m_videoCodec, m_audioCodec, m_sampleRate, m_channels, m_videoBitrate,
                             m_audioBitrate, m_aspect})
        combo->clear();
    // The codec lists come from the engine; an entry it refuses is left out.
    for (auto [combo, list] : {std::pair{m_videoCodec, fc::VideoListOf(family)},
                               std::pair{m_audioCodec, fc::AudioListOf(family)}}) {
        int count = 0;
        // A return of 1 means success; otherwise count stays 0, the list stays empty and
        // setCurrentIndex below gets -1.
        if (m_mediaCntl.GetCodecCount(list, &count) == 1) {
            for (int i = 0; i < count; ++i) {
                // One byte past the longest codec name, for the terminating null.
                char name[fc::kMaxCodecName + 1];
                if (m_mediaCntl.GetCodecName(list, i, name) == 1)
                    combo->addItem(QString::fromUtf8(name));
            }
        }
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
    // ChannelList ends at a marker entry; nothing from the marker on is added.
    for (std::string_view channel : fc::ChannelList) {
        if (channel == fc::kChannelListEnd)
            break;
        m_channels->addItem(ToQString(channel));
    }
    Select(m_channels, "Stereo");
    RefillIfOther(m_frameRate, Texts(fc::FrameRatesOf(family)));
    RefillIfOther(m_frameSize, Texts(fc::FrameSizesOf(family)));
    // This overrides a frame rate kept by RefillIfOther whenever the family's list holds 23.97.
    Select(m_frameRate, "23.97");
    FillCombo(m_videoBitrate, fc::VideoBitratesOf(family));
    Select(m_videoBitrate, "1150");
    FillCombo(m_audioBitrate, fc::AudioBitrateList);
    Select(m_audioBitrate, "128");
    FillCombo(m_sampleRate, fc::SampleRateList);
    Select(m_sampleRate, "22050");
    FillCombo(m_aspect, fc::AspectsOf(family));
    Select(m_aspect, "4:3");
    // The range is set before the value, so the unchanged position is not clamped to an older
    // range.
    m_volume->setRange(fc::kVolumeMin, fc::kVolumeMax);
    m_volume->setValue(fc::kVolumeUnchanged);
    SetVolumeLabel(fc::kVolumeUnchanged);
    // Last, so the family's defaults win over the fixed picks above; an invalid family keeps those
    // picks.
    ApplyFamilyDefaults(family);
}

void CSettingsPanel::ApplyFamilyDefaults(int family) {
    if (!fc::IsValidFamily(family))
        return;
    Apply(family, FamilyDefaultPanel(family));
}

void CSettingsPanel::ApplyCodecPreset(int family, int codecIndex) {
    // The preset takes the codec by its shown name and the rest of the panel as now read, so it
    // starts from what the user sees.
    PanelSelection panel = Read();
    ::ApplyCodecPreset(family, m_videoCodec->itemText(codecIndex).toStdString(), panel);
    Apply(family, panel);
}

void CSettingsPanel::Apply(int family, const PanelSelection& panel) {
    // The codec lists are the engine's; the catalogue names the entry.
    const auto codecName = [](int list, int index) -> std::string_view {
        // The index is checked against the catalogue's entries; -1 or an index past the end gives
        // an empty view.
        const auto entries = fc::CodecEntries(list);
        return index >= 0 && static_cast<std::size_t>(index) < entries.size()
                   ? entries[static_cast<std::size_t>(index)]
                   : std::string_view{};
    };
    Select(m_videoCodec, codecName(fc::VideoListOf(family), panel.videoCodec));
    Select(m_audioCodec, codecName(fc::AudioListOf(family), panel.audioCodec));
    // Frame rate and video bitrate are matched by text; the lists below go by index.
    Select(m_frameRate, panel.frameRateText);
    Select(m_videoBitrate, panel.videoBitrateText);
    for (auto [combo, index] :
         {std::pair{m_audioBitrate, panel.audioBitrate}, std::pair{m_sampleRate, panel.sampleRate},
          std::pair{m_frameSize, panel.frameSize}, std::pair{m_channels, panel.channels},
          std::pair{m_aspect, panel.aspect}}) {
        // An index outside the list, such as -1 read from an empty list, leaves that list's
        // selection unchanged.
        if (index >= 0 && index < combo->count())
            combo->setCurrentIndex(index);
    }
    m_volume->setValue(panel.volume);
    SetVolumeLabel(panel.volume);
}

void CSettingsPanel::SetVolumeLabel(int position) {
    m_volumeLabel->setText(QString::fromStdString(fc::FormatVolumeLabel(position)));
}

PanelSelection CSettingsPanel::Read() const {
    PanelSelection panel;
    // Each index is the combo's current position, -1 where the list is empty.
    panel.videoCodec = m_videoCodec->currentIndex();
    panel.videoBitrateText = m_videoBitrate->currentText().toStdString();
    panel.frameRateText = m_frameRate->currentText().toStdString();
    panel.frameSize = m_frameSize->currentIndex();
    panel.aspect = m_aspect->currentIndex();
    panel.audioCodec = m_audioCodec->currentIndex();
    panel.audioBitrate = m_audioBitrate->currentIndex();
    panel.channels = m_channels->currentIndex();
    panel.volume = m_volume->value();
    panel.sampleRate = m_sampleRate->currentIndex();
    return panel;
}
