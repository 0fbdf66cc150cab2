/*
 * Tests the helpers that open addresses and folders, turn numeric result codes into error text,
 * and build a browser command line from a desktop entry's Exec line. A Recorder fills a
 * DesktopOpener with lambdas that log every URL, entry lookup and command line they receive and
 * answer with values the test sets. Each test hands that opener to a ScopedDesktopOpener, and the
 * calls OpenAddress and OpenFolder make then show up in the recorder's vectors, so no real program
 * is started. Reading those vectors shows which path was taken: the desktop first, then the
 * default browser's Exec line, split into separate arguments.
 */
#include "OpenAddress.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for the desktop: records what would have been opened or started
// and answers as told.
struct Recorder {
    // Answer of openUrl; false by default, so a test that does not set it makes the desktop refuse
    // and drives OpenAddress into its fallback.
    bool desktopOpens = false;
    // Name returned as the default browser's entry; an empty name makes OpenAddress answer
    // kOpenNoAssociation without starting anything.
    QString browserEntry;
    // Returned for whatever entry name is looked up; an empty or unparsable line also ends in
    // kOpenNoAssociation.
    QString execLine;
    // When false, the attempted start fails and OpenAddress answers kOpenFileNotFound.
    bool startWorks = true;
    // Logs of every call in order, which the tests compare against whole expected values.
    std::vector<QUrl> opened;
    std::vector<QString> lookedUp;
    std::vector<QStringList> started;

    // The lambdas capture this, so the Recorder must outlive the opener; each test declares the
    // recorder before the ScopedDesktopOpener, so the seam is destroyed first.
    DesktopOpener Opener() {
        DesktopOpener opener;
        opener.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return desktopOpens;
        };
        opener.defaultBrowserEntry = [this] { return browserEntry; };
        opener.execLineOf = [this](const QString& name) {
            lookedUp.push_back(name);
            return execLine;
        };
        opener.startDetached = [this](const QString& program, const QStringList& arguments) {
            // Program and arguments are stored as one list so a test can compare a whole command
            // line at once.
            started.push_back(QStringList{program} + arguments);
            return startWorks;
        };
        return opener;
    }
};

} // namespace

// Known codes map to fixed texts; any other code, including 1, 33 and a negative one, becomes
// "Unknown Error (n) occurred.", and every text carries the same heading, compared byte for byte.
TEST(OpenErrorTextTest, EveryCodeHasItsText) {
    const std::pair<int, const char*> cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
             "being processed."},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {1, "Unknown Error (1) occurred."},
        {33, "Unknown Error (33) occurred."},
        {-7, "Unknown Error (-7) occurred."},
    };
    for (const auto& [code, text] : cases) {
        // Labels any failure with the code that caused it.
        SCOPED_TRACE(code);
        EXPECT_EQ(OpenErrorText(code).toStdString(),
                  std::string("Unable to open hyperlink:\n\n") + text);
    }
}

TEST(OpenErrorTextTest, ReportShowsAWarningBoxWithTheText) {
    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    // The zero timer fires only once the message box's own event loop is running, so it finds the
    // box as the active modal widget, records its text and icon, and accepts it; without this
    // ReportOpenError would block. The ASSERT inside returns only from the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownIcon = box->icon();
        box->accept();
    });
    ReportOpenError(26);
    EXPECT_EQ(shownText, OpenErrorText(26));
    EXPECT_EQ(shownIcon, QMessageBox::Warning);
}

TEST(OpenAddressTest, TheDesktopIsAskedFirst) {
    Recorder recorder;
    recorder.desktopOpens = true;
    recorder.browserEntry = QStringLiteral("browser.desktop");
    recorder.execLine = QStringLiteral("browser %u");
    const ScopedDesktopOpener seam(recorder.Opener());

    // Any result above 32 counts as success; the address reaches openUrl unchanged, and a single
    // call is enough.
    EXPECT_GT(OpenAddress(QStringLiteral("https://codecs.quorvel.example/a?b=1")), 32);
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("https://codecs.quorvel.example/a?b=1")));
    EXPECT_TRUE(recorder.started.empty()) << "no fallback when the desktop opened it";
}

TEST(OpenAddressTest, FallbackStartsTheDefaultBrowserArgumentByArgument) {
    // An address full of characters a shell would act on stays one argument.
    const QString address = QStringLiteral("https://x.example/p?a=1&b=$(touch /tmp/owned);`id`");
    // The browser is given the fully encoded form of the address, as QUrl::fromUserInput reads it,
    // not the raw text.
    const QString encoded = QUrl::fromUserInput(address).toString(QUrl::FullyEncoded);
    Recorder recorder;
    // desktopOpens stays false, so the desktop refuses and the Exec line path is taken.
    recorder.browserEntry = QStringLiteral("firefox-esr.desktop");
    recorder.execLine = QStringLiteral("/usr/lib/firefox-esr/firefox-esr --new-window %u");
    const ScopedDesktopOpener seam(recorder.Opener());

    EXPECT_GT(OpenAddress(address), 32);
    // The entry named by defaultBrowserEntry is looked up exactly once.
    EXPECT_EQ(recorder.lookedUp, std::vector<QString>{QStringLiteral("firefox-esr.desktop")});
    ASSERT_EQ(recorder.started.size(), 1u);
    // The Exec line is split on whitespace and %u is replaced by the encoded address as one whole
    // element, so nothing in the address can split it or start another command.
    EXPECT_EQ(recorder.started[0], (QStringList{QStringLiteral("/usr/lib/firefox-esr/firefox-esr"),
                                                QStringLiteral("--new-window"), encoded}));
}

// Each case shows where the fallback stops: a missing entry, an empty Exec or one with an
// unterminated quote gives kOpenNoAssociation before any start; a start that fails gives
// kOpenFileNotFound after trying; an empty or blank address gives kOpenFileNotFound with no start
// at all.
TEST(OpenAddressTest, FailuresAnswerTheirCodes) {
    struct Case {
        const char* name;
        QString address;
        QString browserEntry;
        QString execLine;
        bool startWorks;
        int expected;
        // Whether startDetached should have been reached.
        bool starts;
    };
    const QString web = QStringLiteral("https://codecs.quorvel.example/");
    const Case cases[] = {
        {"no default browser", web, "", "browser %u", true, kOpenNoAssociation, false},
        {"entry without Exec", web, "browser.desktop", "", true, kOpenNoAssociation, false},
        {"unusable Exec", web, "browser.desktop", "\"browser %u", true, kOpenNoAssociation, false},
        {"browser fails to start", web, "browser.desktop", "browser %u", false, kOpenFileNotFound,
         true},
        {"empty address", "", "browser.desktop", "browser %u", true, kOpenFileNotFound, false},
        {"blank address", "   ", "browser.desktop", "browser %u", true, kOpenFileNotFound, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case keeps logs and answers from carrying over.
        Recorder recorder;
        recorder.browserEntry = c.browserEntry;
        recorder.execLine = c.execLine;
        recorder.startWorks = c.startWorks;
        const ScopedDesktopOpener seam(recorder.Opener());
        EXPECT_EQ(OpenAddress(c.address), c.expected);
        EXPECT_EQ(!recorder.started.empty(), c.starts);
    }
}

// A bare host name gets the http scheme, an absolute path becomes a file URL, an existing scheme
// such as mailto is kept, and empty input yields an invalid URL.
TEST(OpenAddressTest, BareNamesAndPathsBecomeAddresses) {
    EXPECT_EQ(AddressToUrl(QStringLiteral("www.quorvel.example")),
              QUrl(QStringLiteral("http://www.quorvel.example")));
    EXPECT_EQ(AddressToUrl(QStringLiteral("/tmp/out")),
              QUrl::fromLocalFile(QStringLiteral("/tmp/out")));
    EXPECT_EQ(AddressToUrl(QStringLiteral("mailto:help@quorvel.example")).scheme(),
              QStringLiteral("mailto"));
    EXPECT_FALSE(AddressToUrl(QString()).isValid());
}

// OpenFolder always hands the desktop a file URL. A relative name is resolved against the current
// directory, even one that looks like a host name, and '#' and '?' stay part of the path rather
// than becoming fragment or query. A blank name answers kOpenFileNotFound without calling openUrl.
TEST(OpenAddressTest, FoldersOpenOnlyAsFileAddresses) {
    Recorder recorder;
    recorder.desktopOpens = true;
    const ScopedDesktopOpener seam(recorder.Opener());
    const QString here = QDir::currentPath();
    struct Case {
        QString folder;
        QString expected;
    };
    // Names that read like host names or addresses stay folders of this machine.
    const Case cases[] = {
        {"/tmp/out dir/", "/tmp/out dir/"},
        {"rel/dir", here + "/rel/dir"},
        {"www.quorvel.example", here + "/www.quorvel.example"},
        {"/tmp/a#b?c", "/tmp/a#b?c"},
    };
    for (const Case& c : cases) {
        // The one recorder is shared by all cases, so its log is cleared before each.
        recorder.opened.clear();
        EXPECT_EQ(OpenFolder(c.folder), kOpenSucceeded) << c.folder.toStdString();
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(recorder.opened[0].scheme(), QStringLiteral("file"));
        // cleanPath on both sides hides trailing slashes, so "/tmp/out dir/" matches the path
        // "/tmp/out dir".
        EXPECT_EQ(QDir::cleanPath(recorder.opened[0].toLocalFile()), QDir::cleanPath(c.expected));
    }
    recorder.opened.clear();
    EXPECT_EQ(OpenFolder(QStringLiteral("  ")), kOpenFileNotFound);
    EXPECT_TRUE(recorder.opened.empty());
}

// %u, %U, %f and %F each become the whole address as one argument, and a line without a field code
// gets the address appended. Inside a word the code is replaced in place ("--url=%u" gives
// "--url=" plus the address); %i, %c and %k are dropped and %% becomes %. Quotes group words and
// \" keeps a quote, while surrounding spaces and tabs are trimmed. An empty line, one holding only
// %i, or an unterminated quote gives an empty list.
TEST(DesktopCommandTest, FieldCodesAndQuoting) {
    // The address contains a space, so the expected lists show that substitution happens after
    // splitting and the space never divides it.
    const QString a = QStringLiteral("https://q.example/x y");
    struct Case {
        QString exec;
        QStringList expected;
    };
    const Case cases[] = {
        {"firefox %u", {"firefox", a}},
        {"chromium %U", {"chromium", a}},
        {"browser %f", {"browser", a}},
        {"browser %F --flag", {"browser", a, "--flag"}},
        {"browser", {"browser", a}},
        {"browser --url=%u", {"browser", "--url=" + a}},
        {"browser %i %c %k %u", {"browser", a}},
        {"browser --percent=100%% %u", {"browser", "--percent=100%", a}},
        {"\"/opt/My Browser/run\" --x \"quoted \\\"arg\\\"\" %u",
         {"/opt/My Browser/run", "--x", "quoted \"arg\"", a}},
        {"  spaced\t%u  ", {"spaced", a}},
        {"", {}},
        {"%i", {}},
        {"\"unterminated %u", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        EXPECT_EQ(BuildDesktopCommand(c.exec, a), c.expected);
    }
}

// Only the [Desktop Entry] group is read, and Exec[de] is a different key there. Spaces around '='
// are allowed, \s unescapes to a space, and the first Exec line wins over a later one. Text
// without that group yields an empty result.
TEST(DesktopCommandTest, ExecLineIsReadFromTheMainGroup) {
    const QString text = QStringLiteral("[Desktop Action new]\n"
                                        "Exec=wrong --new\n"
                                        "[Desktop Entry]\n"
                                        "Name=Browser\n"
                                        "Exec[de]=wrong\n"
                                        "Exec = browser\\s--x %u\n"
                                        "Exec=second\n");
    EXPECT_EQ(DesktopEntryExec(text), QStringLiteral("browser --x %u"));
    EXPECT_TRUE(DesktopEntryExec(QStringLiteral("[Other]\nExec=x\n")).isEmpty());
}
