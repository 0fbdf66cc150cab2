#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Hands an address (a web page, a document, a folder) to the desktop.
//
// The desktop's own opener is asked first. When it cannot help, the opener of
// the desktop's default web browser is started directly, argument by argument
// and never through a shell, so no character of an address can become a
// command.
//
// Results follow the codes users of this routine already know: above 32 means
// the address was handed over; 32 and below name the failure and have a text
// in OpenErrorText().

// 42 is kept so that callers testing "greater than 32" for success go on working.
inline constexpr int kOpenSucceeded = 42;
inline constexpr int kOpenFileNotFound = 2;
inline constexpr int kOpenNoAssociation = 31;

// How the opened window should show itself; the desktop decides in the end,
// so these are only passed along.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowShow = 5;

int OpenAddress(const QString& address, int showCommand = kShowShow);
// Opens a folder of this machine, always as a file address: a folder name
// that reads like a host name ("rel/dir") must never reach a web browser. A
// relative folder is taken from the current directory.
int OpenFolder(const QString& folder, int showCommand = kShowShow);

// "Unable to open hyperlink:\n\n" and the text for code.
QString OpenErrorText(int code);
// Shows OpenErrorText(code) in a message box with the warning icon.
void ReportOpenError(int code);

// The address as the desktop is given it: web addresses keep their scheme,
// bare host names become http addresses and paths become file addresses.
QUrl AddressToUrl(const QString& address);

// The program and arguments of a desktop entry's Exec line with the address
// put in for its file and address field codes (%u %U %f %F); the address is
// appended when the line has none of them. Other field codes are dropped and
// "%%" stands for "%". Empty when the line has no program or cannot be split.
QStringList BuildDesktopCommand(const QString& execLine, const QString& address);

// The Exec line of the [Desktop Entry] group of a desktop file's text.
QString DesktopEntryExec(const QString& desktopFileText);

// The pieces of the desktop that OpenAddress uses. Tests replace them with
// recorders so that nothing is ever really opened.
struct DesktopOpener {
    // The desktop's own opener; true when it took the address.
    std::function<bool(const QUrl& url)> openUrl;
    // The desktop file name of the default text/html handler ("" if none).
    std::function<QString()> defaultBrowserEntry;
    // The Exec line of a desktop file found by name ("" if none).
    std::function<QString(const QString& desktopFileName)> execLineOf;
    // Starts a program detached; true when it started.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
};

DesktopOpener RealDesktopOpener();

// Replaces the desktop opener while it lives; the previous one comes back when
// it goes out of scope.
class ScopedDesktopOpener {
public:
    explicit ScopedDesktopOpener(DesktopOpener opener);
    ~ScopedDesktopOpener();
    ScopedDesktopOpener(const ScopedDesktopOpener&) = delete;
    ScopedDesktopOpener& operator=(const ScopedDesktopOpener&) = delete;

private:
    DesktopOpener m_previous;
};

// Replaces the message box of ReportOpenError while it lives (for tests).
class ScopedOpenErrorReporter {
public:
    explicit ScopedOpenErrorReporter(std::function<void(int code)> reporter);
    ~ScopedOpenErrorReporter();
    ScopedOpenErrorReporter(const ScopedOpenErrorReporter&) = delete;
    ScopedOpenErrorReporter& operator=(const ScopedOpenErrorReporter&) = delete;

private:
    std::function<void(int)> m_previous;
};
