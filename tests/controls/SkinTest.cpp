/*
 * Tests skin files and the engine that applies them to dialogs. ParseSkin turns a skin's text into
 * a look with a name, a palette and an optional font family, and any defect makes it refuse the
 * whole file. The engine is started with InitSkinEngine, after which LoadSkinFile and then
 * SetDialogSkin("Dialog") each return 1 when they take effect and 0 otherwise. The look then
 * reaches dialogs already shown and dialogs created later, while other widgets keep the default
 * look until ExitSkinEngine ends it. SkinEngineTest starts and stops the engine around each test,
 * and the shipped skin is read from a path the build defines.
 */
#include "Skin.h"

#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The skin file the build ships, read from the source tree.
QString ShippedSkinPath() {
    // QVC_SKIN_SOURCE must expand to a string literal, since QStringLiteral accepts nothing else.
    return QStringLiteral(QVC_SKIN_SOURCE);
}

QString ReadAll(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty string; ParseSkin refuses that, and the refusal test
    // asserts it is not empty before editing it.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Starts and stops the engine around each test so that no look leaks out.
class SkinEngineTest : public testing::Test {
protected:
    void SetUp() override { Skin::InitSkinEngine(QStringLiteral("Quorvel Video Converter")); }
    void TearDown() override { Skin::ExitSkinEngine(); }

    // Each call overwrites the same file in the temporary folder; a failed open is reported as a
    // test failure, but the path is still returned.
    QString WriteSkin(const QString& text) {
        const QString path = m_folder.filePath(QStringLiteral("skin.smf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return path;
    }

    // Removed together with its files when the fixture is destroyed.
    QTemporaryDir m_folder;
};

// The shipped skin's Window colour. The refusal test edits that line by its exact text, so the
// skin file and this constant must change together.
const QColor kLightBlueWindow(0xDC, 0xEA, 0xF7);

} // namespace

TEST(SkinFileTest, TheShippedSkinIsLightBlue) {
    const auto look = ParseSkin(ReadAll(ShippedSkinPath()));
    ASSERT_TRUE(look.has_value());
    EXPECT_EQ(look->name, QStringLiteral("Light Blue"));
    EXPECT_EQ(look->palette.color(QPalette::Window), kLightBlueWindow);
    const QColor button = look->palette.color(QPalette::Button);
    EXPECT_GT(button.blue(), button.red()) << "blue, not grey";
    ASSERT_TRUE(look->fontFamily.has_value());
}

// Each broken case differs from the good file by one edit, so a refusal shows that that single
// defect rejects the whole file.
TEST(SkinFileTest, BrokenFilesAreRefusedWhole) {
    const QString good = ReadAll(ShippedSkinPath());
    ASSERT_FALSE(good.isEmpty());
    struct Case {
        const char* name;
        QString text;
    };
    QString noMagic = good;
    // Only the version in the header line changes, and the file is refused.
    noMagic.replace(QStringLiteral("QuorvelSkin 1"), QStringLiteral("QuorvelSkin 9"));
    QString badColour = good;
    badColour.replace(QStringLiteral("Window = #DCEAF7"), QStringLiteral("Window = #DCEAZZ"));
    QString namedColour = good;
    namedColour.replace(QStringLiteral("Window = #DCEAF7"), QStringLiteral("Window = red"));
    QString missingColour = good;
    // Removing the Shadow line leaves a required colour out; adding an unrecognised key such as
    // Glow is refused just the same.
    missingColour.replace(QStringLiteral("Shadow = #3A5478"), QString());
    QString unknownColour = good;
    unknownColour.replace(QStringLiteral("Shadow = #3A5478"),
                          QStringLiteral("Shadow = #3A5478\nGlow = #FFFFFF"));
    // Appended after the rest of the file, a point size of 0 falls outside the allowed range.
    QString badSize = good + QStringLiteral("\nPointSize = 0\n");
    // A second Colours group holding a key with no '=' and no value.
    QString lineWithoutValue = good + QStringLiteral("\n[Colours]\nWindow\n");
    const Case cases[] = {
        {"empty", QString()},
        {"wrong magic", noMagic},
        {"unreadable colour", badColour},
        {"colour by name", namedColour},
        {"missing colour", missingColour},
        {"unknown colour", unknownColour},
        {"font size out of range", badSize},
        {"line without '='", lineWithoutValue},
        {"binary", QString::fromLatin1("\x89PNG\r\n\x1a\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseSkin(c.text).has_value());
    }
}

// After loading and SetDialogSkin, a dialog already on screen is repainted with the skin's window
// colour and font, and later dialogs and message boxes take them on as they are shown.
TEST_F(SkinEngineTest, DialogsTakeTheLookNowAndLater) {
    QDialog before;
    const QColor plain = before.palette().color(QPalette::Window);
    // Guards that the default window colour differs from the skin's, without which the later
    // equality checks would prove nothing.
    ASSERT_NE(plain, kLightBlueWindow);
    before.show();

    EXPECT_EQ(Skin::LoadSkinFile(ShippedSkinPath()), 1);
    EXPECT_EQ(Skin::SetDialogSkin(QStringLiteral("Dialog")), 1);
    EXPECT_EQ(before.palette().color(QPalette::Window), kLightBlueWindow);
    EXPECT_EQ(before.font().family(), QStringLiteral("Liberation Sans"));

    QDialog later;
    later.show();
    EXPECT_EQ(later.palette().color(QPalette::Window), kLightBlueWindow);
    QMessageBox box;
    box.show();
    EXPECT_EQ(box.palette().color(QPalette::Window), kLightBlueWindow);

    // Only dialogs: other windows keep the plain look.
    QWidget window;
    window.show();
    EXPECT_EQ(window.palette().color(QPalette::Window), plain);

    Skin::ExitSkinEngine();
    QDialog afterExit;
    afterExit.show();
    EXPECT_EQ(afterExit.palette().color(QPalette::Window), plain);
}

TEST_F(SkinEngineTest, MissingOrBrokenFileKeepsThePlainLook) {
    // A file with one colour is refused because every other required colour is missing.
    const QString broken =
        WriteSkin(QStringLiteral("QuorvelSkin 1\n[Colours]\nWindow = #010203\n"));
    // A missing file and a broken one must leave the same state: both calls return 0 and no
    // current look is set.
    for (const QString& path : {m_folder.filePath(QStringLiteral("absent.smf")), broken}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(Skin::LoadSkinFile(path), 0);
        EXPECT_EQ(Skin::SetDialogSkin(QStringLiteral("Dialog")), 0);
        QDialog dialog;
        // The plain colour is read from a fresh dialog under the same engine state, not from a
        // stored default.
        const QColor plain = QDialog().palette().color(QPalette::Window);
        dialog.show();
        EXPECT_EQ(dialog.palette().color(QPalette::Window), plain);
        EXPECT_EQ(Skin::CurrentLook(), nullptr);
    }
}

TEST_F(SkinEngineTest, CallsBeforeTheEngineStartsDoNothing) {
    // Stopping the engine first means the calls below run with no engine at all; TearDown stops it
    // again after the restart.
    Skin::ExitSkinEngine();
    EXPECT_EQ(Skin::LoadSkinFile(ShippedSkinPath()), 0);
    EXPECT_EQ(Skin::SetDialogSkin(QStringLiteral("Dialog")), 0);
    EXPECT_EQ(Skin::CurrentLook(), nullptr);
    Skin::InitSkinEngine(QStringLiteral("Quorvel Video Converter"));
    EXPECT_EQ(Skin::ApplicationTitle(), QStringLiteral("Quorvel Video Converter"));
    EXPECT_EQ(Skin::LoadSkinFile(ShippedSkinPath()), 1);
    // Only the "Dialog" class is skinned; any other class name returns 0 even with a look loaded.
    EXPECT_EQ(Skin::SetDialogSkin(QStringLiteral("Button")), 0) << "only dialogs are skinned";
}
