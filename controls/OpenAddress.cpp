/*
 * Opens addresses and folders through a DesktopOpener, a set of replaceable hooks held in a
 * function-local static that starts as RealDesktopOpener. OpenUrl first tries the desktop's own
 * opener and otherwise asks for the default HTML handler's desktop entry, reads its Exec line,
 * fills in the address and starts that command detached. Failures are answered as codes;
 * OpenErrorText turns them into messages and ReportOpenError hands them to a replaceable reporter
 * that shows a message box by default. The two Scoped classes swap a hook set or reporter in and
 * put the previous one back when destroyed, so nested scopes must end in reverse order.
 */
#include "OpenAddress.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <utility>

namespace {

DesktopOpener& CurrentOpener() {
    // Built on first use, so a ScopedDesktopOpener created before any open call still replaces the
    // real hooks.
    static DesktopOpener opener = RealDesktopOpener();
    return opener;
}

void ShowOpenErrorBox(int code) {
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    OpenErrorText(code), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

std::function<void(int)>& CurrentReporter() {
    // Same pattern as CurrentOpener: one reporter, swapped by ScopedOpenErrorReporter.
    static std::function<void(int)> reporter = ShowOpenErrorBox;
    return reporter;
}

// Splits an Exec value into arguments: blanks separate them, double quotes
// group them, and inside quotes a backslash takes the next character as it
// is. Answers false for an unterminated quote, which makes the line unusable.
bool SplitExecLine(const QString& line, QStringList& arguments) {
    // Example: app "a b" c gives app, a b and c; "x\"y" gives x"y. A backslash outside quotes
    // stays as it is, and "" makes one empty argument because quoting marks an argument as
    // started.
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < line.size()) {
                current += line.at(++i);
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArgument) {
                arguments << current;
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) {
        return false;
    }
    if (inArgument) {
        arguments << current;
    }
    return true;
}

// Undoes the escapes of a desktop file's string values.
QString UnescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the end is kept as it is.
        if (c != u'\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        default:
            out += next;
            break;
        }
    }
    return out;
}

} // namespace

QUrl AddressToUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // fromUserInput supplies a scheme for input without one and turns a local path into a file
    // URL; an empty address gives an invalid QUrl, which OpenUrl answers as not found.
    return QUrl::fromUserInput(trimmed);
}

QString DesktopEntryExec(const QString& desktopFileText) {
    bool inMainGroup = false;
    const QStringList lines = desktopFileText.split(u'\n');
    for (QString line : lines) {
        // Trimming also removes a carriage return left by splitting on line feeds alone.
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            // Each group header switches the state, so keys in later groups are ignored.
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(u'#')) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Only the exact key counts; localised keys such as Exec[xx] are passed over, and the
        // first match wins.
        if (equals > 0 && line.left(equals).trimmed() == QStringLiteral("Exec")) {
            return UnescapeValue(line.mid(equals + 1).trimmed());
        }
    }
    return {};
}

QStringList BuildDesktopCommand(const QString& execLine, const QString& address) {
    QStringList pieces;
    if (!SplitExecLine(execLine, pieces)) {
        return {};
    }
    QStringList command;
    bool addressPlaced = false;
    for (const QString& piece : std::as_const(pieces)) {
        QString argument;
        bool dropped = false;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            const QChar c = piece.at(i);
            // A trailing lone percent sign is kept literally.
            if (c != u'%' || i + 1 >= piece.size()) {
                argument += c;
                continue;
            }
            const QChar code = piece.at(++i);
            switch (code.unicode()) {
            case '%':
                argument += u'%';
                break;
            case 'u':
            case 'U':
            case 'f':
            case 'F':
                // Each of these codes is replaced by the whole address, once per occurrence.
                argument += address;
                addressPlaced = true;
                break;
            default:
                // Icon, name, location and the deprecated codes have no value
                // here; an argument made of one of them alone disappears.
                dropped = true;
                break;
            }
        }
        // Example: app %i %U with address A gives app and A; but --class=%c keeps the non-empty
        // "--class=".
        if (dropped && argument.isEmpty()) {
            continue;
        }
        command << argument;
    }
    // An empty program name makes the line unusable.
    if (command.isEmpty() || command.front().isEmpty()) {
        return {};
    }
    if (!addressPlaced) {
        // An Exec line without a file or URL code still gets the address, as a last argument.
        command << address;
    }
    return command;
}

DesktopOpener RealDesktopOpener() {
    DesktopOpener opener;
    opener.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    opener.defaultBrowserEntry = []() -> QString {
        // A QProcess that fails to start keeps one of its pipes open for
        // good (Qt 6.4), one per call: a desktop without xdg-utils would
        // lose a descriptor for every folder opened. Only a program that is
        // there is started.
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (xdgMime.isEmpty()) {
            return {};
        }
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("text/html")});
        // Five seconds at most; a query that times out or fails is killed and given a second to
        // end, and no entry is answered.
        if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit ||
            query.exitCode() != 0) {
            query.kill();
            query.waitForFinished(1000);
            return {};
        }
        return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    };
    opener.execLineOf = [](const QString& desktopFileName) -> QString {
        // Only a plain file name is looked up in the desktop's application
        // folders; anything with a path is not a desktop entry name.
        if (desktopFileName.isEmpty() || desktopFileName.contains(u'/') ||
            !desktopFileName.endsWith(QStringLiteral(".desktop"))) {
            return {};
        }
        const QString path =
            QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFileName);
        // An empty path from locate means no such entry in any application folder.
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return DesktopEntryExec(QString::fromUtf8(file.readAll()));
    };
    opener.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return opener;
}

namespace {

int OpenUrl(const QUrl& url) {
    // An empty or malformed address never reaches the hooks.
    if (!url.isValid()) {
        return kOpenFileNotFound;
    }
    const DesktopOpener& opener = CurrentOpener();
    if (opener.openUrl && opener.openUrl(url)) {
        return kOpenSucceeded;
    }
    // Every fallback step that is unavailable or finds nothing answers this same code; only a
    // command that fails to start answers not found.
    const int firstResult = kOpenNoAssociation;
    // A hook set with some members left empty, as a ScopedDesktopOpener may install, stops the
    // fallback here rather than calling an empty function.
    if (!opener.defaultBrowserEntry || !opener.execLineOf || !opener.startDetached) {
        return firstResult;
    }
    const QString entry = opener.defaultBrowserEntry();
    if (entry.isEmpty()) {
        return firstResult;
    }
    const QString execLine = opener.execLineOf(entry);
    if (execLine.isEmpty()) {
        return firstResult;
    }
    // The encoded form always begins with its scheme, so the browser can never
    // mistake the address for one of its options.
    const QStringList command = BuildDesktopCommand(execLine, url.toString(QUrl::FullyEncoded));
    if (command.isEmpty()) {
        return firstResult;
    }
    return opener.startDetached(command.front(), command.mid(1)) ? kOpenSucceeded
                                                                 : kOpenFileNotFound;
}

} // namespace

int OpenAddress(const QString& address, int showCommand) {
    // The desktop places new windows itself; the show command has no say here.
    static_cast<void>(showCommand);
    return OpenUrl(AddressToUrl(address));
}

int OpenFolder(const QString& folder, int showCommand) {
    static_cast<void>(showCommand);
    // Blank folders are refused before QFileInfo, which would otherwise resolve them to the
    // current directory.
    if (folder.trimmed().isEmpty())
        return kOpenFileNotFound;
    // Relative folders are resolved against the current directory.
    return OpenUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

QString OpenErrorText(int code) {
    QString reason;
    // Codes without a message of their own are shown by number; every text begins with the same
    // heading.
    switch (code) {
    case 0:
        reason = QStringLiteral("The operating system is out\nof memory or resources.");
        break;
    case 2:
        reason = QStringLiteral("The specified file was not found.");
        break;
    case 3:
        reason = QStringLiteral("The specified path was not found.");
        break;
    case 5:
        reason = QStringLiteral("The operating system denied\naccess to the specified file.");
        break;
    case 8:
        reason = QStringLiteral("There was not enough memory to complete the operation.");
        break;
    case 11:
        reason =
            QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
        break;
    case 26:
        reason = QStringLiteral("A sharing violation occurred. ");
        break;
    case 27:
        reason = QStringLiteral("The filename association is\nincomplete or invalid.");
        break;
    case 28:
        reason = QStringLiteral(
            "The DDE transaction could not\nbe completed because the request timed out.");
        break;
    case 29:
        reason = QStringLiteral("The DDE transaction failed.");
        break;
    case 30:
        reason = QStringLiteral("The DDE transaction could not\nbe completed because other DDE "
                                "transactions\nwere being processed.");
        break;
    case 31:
        reason = QStringLiteral(
            "There is no application associated\nwith the given filename extension.");
        break;
    case 32:
        reason = QStringLiteral("The specified dynamic-link library was not found.");
        break;
    default:
        reason = QStringLiteral("Unknown Error (%1) occurred.").arg(code);
        break;
    }
    return QStringLiteral("Unable to open hyperlink:\n\n") + reason;
}

void ReportOpenError(int code) {
    // An empty reporter, as a scope may install, silences reporting.
    if (const auto& reporter = CurrentReporter()) {
        reporter(code);
    }
}

ScopedDesktopOpener::ScopedDesktopOpener(DesktopOpener opener)
    : m_previous(std::exchange(CurrentOpener(), std::move(opener))) {}

ScopedDesktopOpener::~ScopedDesktopOpener() {
    CurrentOpener() = std::move(m_previous);
}

ScopedOpenErrorReporter::ScopedOpenErrorReporter(std::function<void(int)> reporter)
    : m_previous(std::exchange(CurrentReporter(), std::move(reporter))) {}

ScopedOpenErrorReporter::~ScopedOpenErrorReporter() {
    CurrentReporter() = std::move(m_previous);
}
