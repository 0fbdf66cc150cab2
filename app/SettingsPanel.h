#pragma once

#include "batch/BatchRules.h"

#include <array>

class CDialogLayout;
class CPelcorMediaCntl;
class QComboBox;
class QLabel;
class QSlider;
class QWidget;

// The output settings panel: the nine lists and the volume slider that say
// how each file is converted. Lives on the interface thread; the batch reads
// it through its view.
class CSettingsPanel {
public:
    // Takes the panel's controls from the window's layout; the engine gives
    // the codec lists. Both must outlive the panel.
    CSettingsPanel(CDialogLayout& layout, CPelcorMediaCntl& mediaCntl);

    // Refills every list for the family and selects its defaults; the panel
    // is left disabled.
    void Fill(int family);
    void ApplyFamilyDefaults(int family);
    // Selects what goes with the video codec at codecIndex in the family.
    void ApplyCodecPreset(int family, int codecIndex);
    // Shows the selection; the family says which codec lists it indexes.
    void Apply(int family, const PanelSelection& panel);
    void SetVolumeLabel(int position);
    void SetEnabled(bool on);
    // What the panel shows now.
    PanelSelection Read() const;

    QComboBox* VideoCodec() const { return m_videoCodec; }
    QSlider* Volume() const { return m_volume; }

private:
    // The panel's controls, in the order the keyboard visits them.
    std::array<QWidget*, 10> Controls() const;

    CPelcorMediaCntl& m_mediaCntl;
    QComboBox* m_videoCodec;
    QComboBox* m_frameRate;
    QComboBox* m_videoBitrate;
    QComboBox* m_frameSize;
    QComboBox* m_aspect;
    QComboBox* m_audioCodec;
    QComboBox* m_channels;
    QComboBox* m_audioBitrate;
    QComboBox* m_sampleRate;
    QSlider* m_volume;
    QLabel* m_volumeLabel;
};
