#pragma once

#include <string>

// What the engine needs of the interface, kept to the few calls it makes so
// that the engine never sees a widget. The application implements these; tests
// record them.

// The media list's progress cells.
class IProgressList {
public:
    virtual ~IProgressList() = default;
    // Sets a progress cell; answers 1 when the row and column exist.
    virtual int SetCellProgress(int row, int column, int percent) = 0;
};

// The column of the media list that shows progress.
inline constexpr int kProgressColumn = 3;

enum class MessageIcon { Information, Warning, Error };

// The main window as the engine sees it: message boxes and the tray tip.
class IShell {
public:
    virtual ~IShell() = default;
    // Shows a box with one OK button and returns when the user has closed it.
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;
    // Replaces the tray icon's tip; the text is at most kTrayTipCapacity bytes.
    virtual void SetTrayTip(const std::string& text) = 0;
};

// The tray tip holds at most this many characters.
inline constexpr std::size_t kTrayTipCapacity = 63;
