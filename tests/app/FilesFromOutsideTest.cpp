#include "AppTestSupport.h"
#include "ConverterIds.h"
#include "MediaSuite.h"
#include "Notices.h"
#include "StartArguments.h"
#include "XListCtrl.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>

namespace {

// What the list and the window show after files came in: every row's cells
// and entry, and the notices in order.
struct ListOutcome {
    std::vector<QString> rows;
    std::vector<QString> prompts;
    bool operator==(const ListOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListOutcome& outcome) {
    for (const QString& row : outcome.rows)
        out << "row [" << row.toStdString() << "] ";
    for (const QString& prompt : outcome.prompts)
        out << "prompt [" << prompt.toStdString() << "] ";
    return out;
}

ListOutcome OutcomeOf(CConverterDlg& dialog, RecordingPrompts& prompts) {
    ListOutcome outcome;
    CXListCtrl& list = dialog.List();
    for (int row = 0; row < list.GetRowCount(); ++row) {
        outcome.rows.push_back(QStringList{QString::number(list.GetCellCheck(row, 0)),
                                           list.GetCellText(row, 1), list.GetCellText(row, 2),
                                           list.GetCellText(row, 3),
                                           QString::fromUtf8(dialog.Entry(row).job.szInputPath),
                                           QString::number(dialog.Entry(row).job.dDuration)}
                                   .join('|'));
    }
    for (const Prompt& p : prompts.Shown())
        outcome.prompts.push_back(p.kind + ":" + p.text);
    return outcome;
}

// A drop as a file manager makes it: a text/uri-list of file: addresses,
// each line ended by CR LF.
std::unique_ptr<QMimeData> UriList(const QStringList& files) {
    QByteArray list;
    for (const QString& file : files)
        list += QUrl::fromLocalFile(file).toEncoded() + "\r\n";
    auto data = std::make_unique<QMimeData>();
    data->setData("text/uri-list", list);
    return data;
}

// Sends the enter and the drop to the list; answers whether each was taken.
std::pair<bool, bool> DropOnList(CConverterDlg& dialog, const QMimeData& data) {
    QWidget* target = dialog.List().viewport();
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                          Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return {enter.isAccepted(), drop.isAccepted() && drop.dropAction() == Qt::CopyAction};
}

class FilesFromOutside : public MediaSuite {
protected:
    static void SetUpTestSuite() {
        MakeMedia({{"a.avi", 2, "-c:v mpeg4 -c:a mp3"},
                   {"c.avi", 2, "-c:v mpeg4 -c:a mp3"},
                   {"with blank #1.mp4", 3, "-c:v mpeg4 -c:a aac"}});
    }
    void TearDown() override { EXPECT_TRUE(ChildProcesses().empty()); }
};

enum class Way { Add, Drop, CommandLine };

// Brings files in one way into a fresh window and answers what it shows once
// the list has settled.
ListOutcome Bring(Way way, const QStringList& files) {
    RecordingPrompts prompts;
    CConverterDlg dialog(prompts);
    if (way == Way::CommandLine)
        dialog.AddFilesWhenReady(files);
    EXPECT_TRUE(WaitFor([&] { return dialog.IsPanelReady(); }));
    QCoreApplication::processEvents();
    if (way == Way::Add) {
        prompts.files = files;
        qobject_cast<QPushButton*>(dialog.Control(ConverterIds::kAdd))->click();
    } else if (way == Way::Drop) {
        const auto data = UriList(files);
        EXPECT_EQ(DropOnList(dialog, *data), std::make_pair(true, true));
    }
    // The files go in off the interface thread, one after another; the
    // command line's and the drop's adding start from the event loop. So
    // the adding is first seen to start (every case adds a row or shows a
    // notice), then to end: its last row and notice come before its end.
    EXPECT_TRUE(WaitFor([&] {
        return dialog.IsAdding() || dialog.List().GetRowCount() > 0 || !prompts.Shown().empty();
    }));
    EXPECT_TRUE(WaitFor([&] { return !dialog.IsAdding(); }));
    QCoreApplication::processEvents();
    return OutcomeOf(dialog, prompts);
}

} // namespace

TEST_F(FilesFromOutside, DroppedAndCommandLineFilesAreAddedExactlyAsAddAddsThem) {
    QStringList thirtyOne;
    for (int i = 0; i < 31; ++i)
        thirtyOne << Media(i % 2 ? "a.avi" : "with blank #1.mp4");
    struct Case {
        const char* name;
        QStringList files;
        std::size_t rows;
        std::vector<QString> promptKinds;
    };
    const Case cases[] = {
        {"names that need escaping", {Media("with blank #1.mp4"), Media("c.avi")}, 2, {}},
        {"thirty-one files", thirtyOne, 30, {"message"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListOutcome added = Bring(Way::Add, c.files);
        ASSERT_EQ(added.rows.size(), c.rows) << added;
        ASSERT_EQ(added.prompts.size(), c.promptKinds.size()) << added;
        for (std::size_t i = 0; i < c.promptKinds.size(); ++i)
            EXPECT_TRUE(added.prompts[i].startsWith(c.promptKinds[i] + ":")) << added;
        EXPECT_TRUE(added.rows[0].startsWith("1| " + c.files[0] + "|00:00:0")) << added;
        EXPECT_EQ(Bring(Way::Drop, c.files), added);
        EXPECT_EQ(Bring(Way::CommandLine, c.files), added);
    }
}

TEST_F(FilesFromOutside, FilesFromOutsideThatCannotBeReadAreNamedAndTheRestAdded) {
    // As a file manager's Open With passes them: a missing file and one that
    // is no video among videos.
    const QString missing = Media("a.avi") + ".gone.avi";
    const QStringList files = {Media("a.avi"), Media("bad.avi"), missing, Media("c.avi")};

    // The Add dialog stops at the first, with the codec notice.
    const ListOutcome added = Bring(Way::Add, files);
    ASSERT_EQ(added.rows.size(), 1u) << added;
    ASSERT_EQ(added.prompts.size(), 1u) << added;
    EXPECT_TRUE(added.prompts[0].startsWith("codec:")) << added;

    // From outside every readable file goes in, and one notice names the rest.
    for (Way way : {Way::Drop, Way::CommandLine}) {
        const ListOutcome outside = Bring(way, files);
        ASSERT_EQ(outside.rows.size(), 2u) << outside;
        EXPECT_TRUE(outside.rows[0].startsWith("1| " + Media("a.avi") + "|")) << outside;
        EXPECT_TRUE(outside.rows[1].startsWith("1| " + Media("c.avi") + "|")) << outside;
        ASSERT_EQ(outside.prompts.size(), 1u) << outside;
        const QString notice = outside.prompts[0];
        EXPECT_TRUE(notice.startsWith("message:These files could not be added:"))
            << notice.toStdString();
        EXPECT_TRUE(
            notice.contains(Media("bad.avi") + " (not a video or picture the encoder can read)"))
            << notice.toStdString();
        EXPECT_TRUE(notice.contains(missing + " (missing)")) << notice.toStdString();
    }
}

TEST_F(FilesFromOutside, DropsAreRefusedWhileAddIsNot) {
    RecordingPrompts prompts;
    CConverterDlg dialog(prompts);
    ASSERT_TRUE(WaitFor([&] { return dialog.IsPanelReady(); }));
    QCoreApplication::processEvents();

    // Nothing to add: an address that is no local file, or no addresses.
    auto web = std::make_unique<QMimeData>();
    web->setData("text/uri-list", "https://www.quorvel.example/clip.avi\r\n");
    EXPECT_EQ(DropOnList(dialog, *web), std::make_pair(false, false));
    auto text = std::make_unique<QMimeData>();
    text->setText(Media("a.avi"));
    EXPECT_EQ(DropOnList(dialog, *text), std::make_pair(false, false));

    // During a batch Add is disabled, and so are drops.
    dialog.EnableBatchControls(false);
    const auto files = UriList({Media("a.avi")});
    EXPECT_EQ(DropOnList(dialog, *files), std::make_pair(false, false));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.List().GetRowCount(), 0);

    dialog.EnableBatchControls(true);
    EXPECT_EQ(DropOnList(dialog, *files), std::make_pair(true, true));
    EXPECT_TRUE(WaitFor([&] { return dialog.List().GetRowCount() == 1; }));
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST(StartArguments, FilesOptionsAndQuestions) {
    struct Case {
        std::vector<std::string> args;
        bool help, version;
        std::vector<std::string> files;
        std::string error;
    };
    const Case cases[] = {
        {{}, false, false, {}, ""},
        {{"/v/a.avi", "b c.mp4"}, false, false, {"/v/a.avi", "b c.mp4"}, ""},
        {{"--help"}, true, false, {}, ""},
        {{"-h", "a.avi"}, true, false, {"a.avi"}, ""},
        {{"--version"}, false, true, {}, ""},
        {{"-v"}, false, true, {}, ""},
        {{"--", "--help", "-x.avi"}, false, false, {"--help", "-x.avi"}, ""},
        {{"-", "a.avi"}, false, false, {"-", "a.avi"}, ""},
        {{"--frobnicate", "a.avi", "-q"}, false, false, {"a.avi"}, "--frobnicate"},
    };
    for (const Case& c : cases) {
        const StartArguments parsed = ParseStartArguments(c.args);
        EXPECT_EQ(parsed.help, c.help);
        EXPECT_EQ(parsed.version, c.version);
        EXPECT_EQ(parsed.files, c.files);
        EXPECT_EQ(parsed.error, c.error);
    }
    // The version the terminal gives is the one the About box shows.
    const QString shipped = CAboutDlg::ReadVersion(QVC_PROGRAM_FOLDER);
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(StartVersionText(), "Quorvel Video Converter " + shipped.toStdString() + "\n");
    EXPECT_TRUE(StartHelpText("VideoConverterApp").starts_with("Usage: VideoConverterApp "));
}
