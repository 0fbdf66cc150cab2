#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

// The look both programs share: a skin file of ours gives the colours and
// the font of every dialog. Four calls run it, in this order: start the
// engine, load a skin file, ask for dialogs to be skinned, and shut it down.
// None of them ever fails loudly: without a skin file, or with a broken one,
// the windows keep the desktop's plain look.
//
// A skin file is text. Its first meaningful line is "QuorvelSkin 1"; after it
// come sections in brackets with "Key = Value" lines; blank lines and lines
// starting with ';' or '#' are ignored:
//
//   QuorvelSkin 1
//   [Colours]
//   Window = #DDEBF7        (every palette role below is required)
//   ...
//   [Font]
//   Family = Liberation Sans (optional; the dialog's own font otherwise)
//   PointSize = 8           (optional, 1 to 72)

struct SkinLook {
    QString name;
    QPalette palette;
    std::optional<QString> fontFamily;
    std::optional<int> fontPointSize;
};

// The look a skin file's text describes; nothing when the text is not a skin
// file, misses a colour or holds a value that cannot be read.
std::optional<SkinLook> ParseSkin(const QString& text);

namespace Skin {

// Starts the engine for an application title; answers 1.
int InitSkinEngine(const QString& applicationTitle);
// Loads a skin file; answers 1, or 0 when the file is missing or broken (or
// the engine is not started), leaving the previous look in place.
int LoadSkinFile(const QString& path);
// Skins every window of the named kind, those open now and those opened
// later; "Dialog" names dialog windows. Answers 1 when a look was applied.
int SetDialogSkin(const QString& windowKind);
// Stops skinning new windows and forgets the look; answers 1.
int ExitSkinEngine();

// The look in force, if any.
const SkinLook* CurrentLook();
QString ApplicationTitle();

} // namespace Skin
