/*
 * Tests the codec download dialog under Google Test: its texts and layout, the timed download
 * sequence, the ways it closes, its links, its About box and program start-up. For each fixture
 * test, a recording desktop opener replaces the real one, so each address the dialog would open is
 * stored with a timestamp and nothing is launched. Tests compare that record with addresses looked
 * up in kCodecPackages. Helpers send mouse clicks, run the event loop until the dialog finishes
 * and save screenshots. The skin tests start the skin engine and shut it down again around their
 * own work.
 */
#include "CodecFetcherDlg.h"
#include "CodecFetcherApp.h"
#include "CodecPackages.h"
#include "DialogUnits.h"
#include "LayoutChecks.h"
#include "LinkStatic.h"
#include "OpenAddress.h"
#include "Settings.h"
#include "Skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One address handed to the desktop opener, with the fixture clock's elapsed milliseconds at that
// moment.
struct Opened {
    QUrl url;
    qint64 atMs;
};

// Replaces the desktop with a recorder for the whole of a test and times
// every address handed over.
class FetcherTest : public testing::Test {
protected:
    // m_clock and m_opened are declared before m_seam, so they exist before the recorder is
    // installed. m_seam is destroyed first, which removes the recorder before the vector it writes
    // to is gone.
    FetcherTest()
        : m_seam([this] {
              DesktopOpener opener;
              // Records instead of opening and reports success, so the dialog behaves as if each
              // page was opened.
              opener.openUrl = [this](const QUrl& url) {
                  m_opened.push_back({url, m_clock.elapsed()});
                  return true;
              };
              return opener;
          }()) {
        m_clock.start();
    }

    // Drops the timestamps so a test can compare the order of addresses with one vector equality.
    std::vector<QUrl> OpenedUrls() const {
        std::vector<QUrl> urls;
        for (const Opened& opened : m_opened) {
            urls.push_back(opened.url);
        }
        return urls;
    }

    // Sends a press and then a release at local point (3, 3). sendEvent delivers both before
    // returning, so any click handling has run when this returns. The release carries no held
    // buttons, as a real release does.
    static void Click(QWidget* widget) {
        const QPointF at(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    // Runs the event loop until the dialog has closed (or 10 s have passed).
    static bool WaitUntilClosed(QDialog& dialog) {
        // If the dialog is already hidden, finished has already been emitted, and waiting for it
        // would sit out the full timeout.
        if (!dialog.isVisible()) {
            return true;
        }
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        // A timeout leaves the dialog visible, so the caller sees false instead of hanging.
        return !dialog.isVisible();
    }

    QElapsedTimer m_clock;
    std::vector<Opened> m_opened;
    ScopedDesktopOpener m_seam;
};

// The result follows the order of checkIds, not the table order. An id with no package adds
// nothing, and a repeated id adds its address again.
std::vector<QUrl> Downloads(std::initializer_list<int> checkIds) {
    std::vector<QUrl> urls;
    for (int id : checkIds) {
        for (const CodecPackage& package : kCodecPackages) {
            if (package.checkId == id) {
                urls.emplace_back(QString::fromLatin1(package.downloadAddress));
            }
        }
    }
    return urls;
}

void SaveShot(QWidget& window, const QString& name) {
    // Creates the folder first, because QPixmap::save does not create missing directories.
    QDir().mkpath(QStringLiteral(QVC_SCREENSHOT_FOLDER));
    window.grab().save(QStringLiteral(QVC_SCREENSHOT_FOLDER) + name + QStringLiteral(".png"));
}

} // namespace

TEST_F(FetcherTest, TheDialogShowsItsTableWithEveryPackageTicked) {
    CCodecFetcherDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("CodecMinder"));
    EXPECT_FALSE(dialog.windowIcon().isNull());

    struct Row {
        int checkId;
        const char* checkText;
        const char* description;
        int linkId;
    };
    const Row rows[] = {
        {1000, "WMV Codec ", "Window Media Format codecs ", 1006},
        {1001, "Real Media Codec", "Real Alternative  ", 1007},
        {1002, "QuickTime Codecs", "QuickTime Alternative  ", 1008},
        {1003, "MKV codecs", "Combined Community Codec Pack  ", 1009},
        {1010, "OggDS/OGM Codec", "Ogg DirectShow Filters", 1011},
    };
    QStringList labels;
    // Link controls are also QLabels, so they are excluded here and only plain text labels are
    // collected.
    for (const auto& control : dialog.Layout()->Controls()) {
        if (auto* label = qobject_cast<QLabel*>(control.data());
            label && !qobject_cast<CLinkStatic*>(label)) {
            labels << label->text();
        }
    }
    // Sizes are written in dialog units and converted with the dialog's own font, so the checks
    // hold at any font size.
    const DialogUnits units(dialog.font());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.checkId);
        QCheckBox* box = dialog.CheckBox(row.checkId);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromLatin1(row.checkText));
        EXPECT_TRUE(box->isChecked());
        // The descriptions match exactly, so their trailing spaces matter.
        EXPECT_TRUE(labels.contains(QString::fromLatin1(row.description)));
        ASSERT_NE(dialog.Link(row.linkId), nullptr);
        EXPECT_EQ(dialog.Link(row.linkId)->text(), QStringLiteral("HomePage"));
    }
    // front() is the first plain label in layout order, which is the explanatory paragraph.
    EXPECT_EQ(labels.front(),
              QStringLiteral("The following codec is helpful to make Video converter work fine. "
                             "You can visit the codec official website for more information. We "
                             "suggest you should download and install it. "));
    EXPECT_EQ(dialog.Button(kIdDownload)->text(), QStringLiteral("Download"));
    EXPECT_EQ(dialog.Button(kIdExit)->text(), QStringLiteral("Exit"));
    EXPECT_EQ(dialog.size(), units.ToPixels(286, 234));
    EXPECT_EQ(dialog.Button(kIdDownload)->geometry(), units.ToPixels(DluRect{166, 202, 50, 25}));
    EXPECT_EQ(dialog.CheckBox(1010)->geometry(), units.ToPixels(DluRect{15, 169, 92, 10}));
}

TEST_F(FetcherTest, NoControlOverlapsOrCrowdsAndTheButtonsMatch) {
    CCodecFetcherDlg dialog;
    dialog.show();
    // Lets pending layout and show events run so the geometry checks see final positions.
    QCoreApplication::processEvents();
    const auto problems = LayoutProblems(dialog);
    EXPECT_TRUE(problems.empty()) << JoinProblems(problems);
    const QRect download = dialog.Button(kIdDownload)->geometry();
    const QRect exit = dialog.Button(kIdExit)->geometry();
    EXPECT_EQ(download.size(), exit.size());
    EXPECT_EQ(download.top(), exit.top());
    SaveShot(dialog,
             qGuiApp->devicePixelRatio() > 1.5 ? "codecfetcher-layout-2x" : "codecfetcher-layout");
}

TEST_F(FetcherTest, DownloadOpensTheTickedPackagesInOrderASecondApartThenCloses) {
    struct Case {
        const char* name;
        std::vector<int> untick;
        std::vector<QUrl> expected;
    };
    const Case cases[] = {
        {"all five", {}, Downloads({1000, 1002, 1001, 1003, 1010})},
        {"Real and MKV unticked", {1001, 1003}, Downloads({1000, 1002, 1010})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture and its record are shared by both cases, so each case starts with an empty
        // record.
        m_opened.clear();
        CCodecFetcherDlg dialog;
        dialog.show();
        for (int id : c.untick) {
            dialog.CheckBox(id)->setChecked(false);
        }
        // click() runs synchronously. Only the first address is opened during it, and the rest are
        // left to timers.
        dialog.Button(kIdDownload)->click();
        // The first goes at once and the window stays responsive meanwhile.
        EXPECT_EQ(m_opened.size(), 1u);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.IsDownloading());
        // Closing half-way is held back until every download is handed over.
        dialog.close();
        // Both the close request and reject() must be refused while the download sequence is still
        // running.
        dialog.reject();
        EXPECT_TRUE(dialog.isVisible());

        ASSERT_TRUE(WaitUntilClosed(dialog));
        EXPECT_EQ(OpenedUrls(), c.expected);
        for (std::size_t i = 1; i < m_opened.size(); ++i) {
            // Allows 50 ms of timer jitter below the configured pause between consecutive
            // hand-overs.
            EXPECT_GE(m_opened[i].atMs - m_opened[i - 1].atMs, kDownloadPauseMs - 50);
        }
        // Finishing the sequence closes the dialog as accepted, even though the test tried to
        // reject it earlier.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(FetcherTest, ExitCloseBoxAndDownloadWithNothingTickedCloseAtOnce) {
    // Each entry closes a fresh dialog in one way. None of them may hand any address to the
    // desktop.
    const std::pair<const char*, std::function<void(CCodecFetcherDlg&)>> ways[] = {
        {"Download with nothing ticked",
         [](CCodecFetcherDlg& d) {
             for (const CodecPackage& package : kCodecPackages) {
                 d.CheckBox(package.checkId)->setChecked(false);
             }
             d.Button(kIdDownload)->click();
         }},
        {"Exit", [](CCodecFetcherDlg& d) { d.Button(kIdExit)->click(); }},
        {"close box", [](CCodecFetcherDlg& d) { d.close(); }},
    };
    for (const auto& [name, closeIt] : ways) {
        SCOPED_TRACE(name);
        CCodecFetcherDlg dialog;
        dialog.show();
        closeIt(dialog);
        EXPECT_FALSE(dialog.isVisible());
    }
    // Checked once after the loop, so the record covers all three ways together.
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(FetcherTest, LinksShowAndOpenTheirInformationPages) {
    CCodecFetcherDlg dialog;
    dialog.show();
    for (const CodecPackage& package : kCodecPackages) {
        SCOPED_TRACE(package.linkId);
        CLinkStatic* link = dialog.Link(package.linkId);
        const QString page = QString::fromLatin1(package.infoPage);
        // The tooltip shows the target page, while the visible text stays the generic link word.
        EXPECT_EQ(link->toolTip(), page);
        EXPECT_NE(link->toolTip(), QStringLiteral("HomePage"));
        m_opened.clear();
        EXPECT_FALSE(link->IsVisited());
        // Each link click must open exactly its own page, mark the link visited, switch it to the
        // visited colour and leave the dialog open.
        Click(link);
        EXPECT_EQ(OpenedUrls(), std::vector<QUrl>{QUrl(page)});
        EXPECT_TRUE(link->IsVisited());
        EXPECT_EQ(link->CurrentColour(), link->VisitedColour());
        EXPECT_TRUE(dialog.isVisible());
    }
    // The fixed paths and query of the information pages.
    EXPECT_EQ(QUrl(QString::fromLatin1(kCodecPackages[0].infoPage)).path(),
              QStringLiteral("/downloads/Browse.aspx"));
    EXPECT_EQ(QUrl(QString::fromLatin1(kCodecPackages[0].infoPage)).query(),
              QStringLiteral("displaylang=en&categoryid=4"));
}

TEST_F(FetcherTest, TheAboutBoxOpensFromTheWindowMenuOnly) {
    // Skinned, so that the screenshot shows the box as users see it.
    Skin::InitSkinEngine(QStringLiteral("Quorvel Video Converter"));
    Skin::LoadSkinFile(QStringLiteral(QVC_SKIN_SOURCE));
    Skin::SetDialogSkin(QStringLiteral("Dialog"));
    struct SkinOff {
        // Shuts the skin engine down at scope exit, including when an ASSERT returns from the test
        // early.
        ~SkinOff() { Skin::ExitSkinEngine(); }
    } skinOff;
    CCodecFetcherDlg dialog;
    dialog.show();
    std::vector<QString> opened;
    // Records each About box as its title followed by its label texts, separated by "|", so one
    // string shows both.
    QObject::connect(&dialog, &CCodecFetcherDlg::AboutBoxOpened, [&](CCodecFetcherAboutDlg* box) {
        QStringList texts;
        for (const auto& control : box->Layout()->Controls()) {
            if (auto* label = qobject_cast<QLabel*>(control.data())) {
                texts << label->text();
            }
        }
        opened.push_back(box->windowTitle() + QStringLiteral("|") + texts.join(u'|'));
        // Queued with zero delay so it runs after this handler returns, once events are processed
        // again. It saves a screenshot and then clicks the box's second layout control, which is
        // expected to be a push button.
        QTimer::singleShot(0, box, [box] {
            SaveShot(*box, QStringLiteral("CodecFetcher_about"));
            qobject_cast<QPushButton*>(box->Layout()->Control(1))->click();
        });
    });

    // Everything else the user can do opens no About box.
    Click(dialog.Link(1006));
    dialog.CheckBox(1000)->click();
    dialog.OnSysCommand(15);
    dialog.OnSysCommand(32);
    EXPECT_TRUE(opened.empty());

    // The window menu is built on demand and owned here. It must hold a single About entry.
    const std::unique_ptr<QMenu> menu = dialog.BuildWindowMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("&About CodecFetcher..."));
    // Triggering the entry opens the box, and the queued click closes it before trigger() returns,
    // so the count is already 1.
    menu->actions()[0]->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("About CodecFetcher|")));
    EXPECT_TRUE(opened[0].contains(QStringLiteral("|CodecFetcher Version 1.0|")));

    dialog.OnSysCommand(31);
    dialog.OnSysCommand(0x10010); // only the low 16 bits name the command
    // Together with the menu entry, each of these two commands opens a box, making three in all.
    EXPECT_EQ(opened.size(), 3u);
}

TEST(FetcherStartTest, TheProgramWearsTheSkinFromItsFolderAndShowsTheWindow) {
    // The skin file goes beside this test program, where the start-up looks.
    const QString skin = CCodecFetcherApp::SkinFilePath();
    // QFile::copy refuses to overwrite an existing file, so any file left from an earlier run is
    // removed first.
    QFile::remove(skin);
    ASSERT_TRUE(QFile::copy(QStringLiteral(QVC_SKIN_SOURCE), skin));

    QColor window;
    QString title;
    // Queued before InitInstance. It runs once start-up processes events with the dialog shown as
    // the active modal widget. It captures the title and background colour, then clicks Exit so
    // start-up can return. An ASSERT here only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CCodecFetcherDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        window = dialog->palette().color(QPalette::Window);
        SaveShot(*dialog, QStringLiteral("CodecFetcher_dialog"));
        dialog->Button(kIdExit)->click();
    });
    CCodecFetcherApp fetcher;
    // Start-up reports false once the dialog has closed. The skin title must still be set
    // afterwards.
    EXPECT_FALSE(fetcher.InitInstance());
    EXPECT_EQ(Skin::ApplicationTitle(), QStringLiteral("Quorvel Video Converter"));
    EXPECT_EQ(fetcher.ExitInstance(), 0);
    // ExitInstance must return 0 and leave no skin look active.
    EXPECT_EQ(Skin::CurrentLook(), nullptr);
    QFile::remove(skin);

    EXPECT_EQ(title, QStringLiteral("CodecMinder"));
    // The background colour shows that the copied skin was loaded rather than the default palette.
    EXPECT_EQ(window, QColor(0xDC, 0xEA, 0xF7)) << "the light blue skin";
}
