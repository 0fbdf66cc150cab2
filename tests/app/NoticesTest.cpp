/*
 * Checks the notice dialogs' label texts, links and window titles, and saves a screenshot of each.
 * Also checks how a bar-separated file filter becomes Qt's form. Finally, checks that the prompts
 * set the pixmap cache limit to 0 while their modal dialog is open and restore it after.
 */
#include "Notices.h"
#include "AppPrompts.h"
#include "LinkStatic.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPixmapCache>
#include <QTimer>

TEST(Notices, ProblemReportNamesTheTraceFile) {
    // The folder's trailing slash matters: the expected line joins the folder and "trace" with
    // nothing between them.
    CProblemReportDlg report("/opt/tools/");
    const auto* line = qobject_cast<QLabel*>(report.Control(1102));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(),
              "Please send the following file:\"/opt/tools/trace\"to support@quorvel.example");
    EXPECT_EQ(report.windowTitle(), "Notice");
    report.grab().save(QVC_SCREENSHOT_FOLDER "problem-report.png");
}

TEST(Notices, AboutShowsTheVersionFile) {
    TempDir folder;
    {
        CAboutDlg about(QString::fromStdString(folder.Folder()));
        EXPECT_EQ(qobject_cast<QLabel*>(about.Control(1144))->text(), "");
    }
    WriteFile(folder.File("version.ini"), "[version]\nversion=3.1\n");
    CAboutDlg about(QString::fromStdString(folder.Folder()));
    EXPECT_EQ(qobject_cast<QLabel*>(about.Control(1144))->text(), "3.1");
    EXPECT_EQ(qobject_cast<QLabel*>(about.Control(1143))->text(), "Quorvel Video Converter");
    auto* home = qobject_cast<CLinkStatic*>(about.Control(1097));
    EXPECT_EQ(home->text(), "Quorvel Video Converter Homepage");
    EXPECT_FALSE(home->GetURL().isEmpty());
    EXPECT_EQ(about.windowTitle(), "Quorvel Video Converter");
    about.grab().save(QVC_SCREENSHOT_FOLDER "about.png");
    // Every line is shown whole in the place the box gives it.
    for (int id : {1143, 1101, 1144, 1097, 1099, 1100}) {
        const auto* label = qobject_cast<QLabel*>(about.Control(id));
        ASSERT_NE(label, nullptr) << id;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << id << " " << label->text().toStdString();
    }
}

TEST(Notices, CodecNoticeLinks) {
    CCodecNoticeDlg notice;
    auto* mail = qobject_cast<CLinkStatic*>(notice.Control(1103));
    EXPECT_EQ(mail->text(), "You can report it to support@quorvel.example ");
    EXPECT_EQ(mail->GetURL(), "mailto:support@quorvel.example");
    EXPECT_FALSE(qobject_cast<CLinkStatic*>(notice.Control(1096))->GetURL().isEmpty());
    notice.grab().save(QVC_SCREENSHOT_FOLDER "codec-notice.png");
}

TEST(FileDialogFilter, FromTheBarSeparatedForm) {
    // Entries come in description and pattern pairs, and the double bar ends the list. "*.*"
    // becomes "*", semicolons become spaces, and spaces around each part are dropped.
    EXPECT_EQ(FileDialogFilter("All Files (*.*)|*.*|mpg (*.mpg) | *.mpg;*.mpeg|asf (*.asf) | "
                               "*.asf |Gif (*.gif)|*.gif||"),
              "All Files (*);;mpg (*.mpg *.mpeg);;asf (*.asf);;Gif (*.gif)");
}

// The program's dialogs draw their icons outside Qt's pixmap cache, which
// would otherwise keep a little of every dialog for the session's life; the
// main window's drawing gets its cache back as each dialog closes.
TEST(Prompts, DialogsLeaveThePixmapCacheToTheWindow) {
    TempDir folder;
    WriteFile(folder.File("clip.avi"), "x");
    // An unusual limit is set so that a restore to this exact value can be observed.
    QPixmapCache::setCacheLimit(4321);
    int limitWhileOpen = -1;
    const auto answer = [&](auto&& close) {
        // The closer is copied into the timer lambda because the temporary passed to answer is
        // gone by the time the timer fires. The zero-delay shot runs inside the dialog's modal
        // event loop.
        QTimer::singleShot(0, [&, close] {
            limitWhileOpen = QPixmapCache::cacheLimit();
            close(QApplication::activeModalWidget());
        });
    };
    QtAppPrompts prompts;
    answer([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        files->selectFile(QString::fromStdString(folder.File("clip.avi")));
        QMetaObject::invokeMethod(files, "accept");
    });
    // This call blocks in the file dialog until the timer accepts the selection.
    const QStringList chosen = prompts.ChooseFiles(nullptr, "All Files (*.*)|*.*||");
    EXPECT_EQ(chosen, QStringList{QString::fromStdString(folder.File("clip.avi"))});
    EXPECT_EQ(limitWhileOpen, 0);
    EXPECT_EQ(QPixmapCache::cacheLimit(), 4321);

    limitWhileOpen = -1;
    answer([](QWidget* box) { qobject_cast<QDialog*>(box)->reject(); });
    prompts.ShowMessage(nullptr, "text", "caption", MessageIcon::Warning);
    EXPECT_EQ(limitWhileOpen, 0);
    EXPECT_EQ(QPixmapCache::cacheLimit(), 4321);
    // 10240 is Qt's default limit, so later tests in the same process start from it.
    QPixmapCache::setCacheLimit(10240);
}
