#pragma once

// What the converter's tests share: prompts that record instead of blocking,
// a desktop opener that records instead of opening, generated clips, and a
// way to let the event loop run until something has happened.

#include "AppPrompts.h"
#include "ConverterDlg.h"
#include "MediaSupport.h"
#include "OpenAddress.h"
#include "Settings.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

struct Prompt {
    QString kind; // "message", "codec", "problem", "about"
    QString text;
    QString caption;
};

class RecordingPrompts : public IAppPrompts {
public:
    void ShowMessage(QWidget*, const QString& text, const QString& caption, MessageIcon) override {
        Record({"message", text, caption});
    }
    void ShowCodecNotice(QWidget*) override { Record({"codec", {}, {}}); }
    void ShowProblemReport(QWidget*) override { Record({"problem", {}, {}}); }
    void ShowAbout(QWidget*) override { Record({"about", {}, {}}); }
    QStringList ChooseFiles(QWidget*, const QString& filter) override {
        lastFilter = filter;
        return files;
    }
    std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override {
        return folder;
    }
    bool PowerOff() override {
        ++powerOffs;
        return powerOffAccepted;
    }
    // Kept apart from the boxes: a notification asks nothing of the user.
    void NotifyDesktop(QSystemTrayIcon*, const QString&, const QString& text) override {
        std::lock_guard lock(m_mutex);
        m_notifications.push_back(text);
    }
    std::vector<QString> Notifications() {
        std::lock_guard lock(m_mutex);
        return m_notifications;
    }

    std::vector<Prompt> Shown() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    std::vector<QString> Messages() {
        std::vector<QString> texts;
        for (const Prompt& p : Shown())
            if (p.kind == "message")
                texts.push_back(p.text);
        return texts;
    }
    int Count(const QString& kind) {
        int n = 0;
        for (const Prompt& p : Shown())
            n += p.kind == kind;
        return n;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_shown.clear();
    }

    QStringList files;
    QString lastFilter;
    std::optional<QString> folder;
    int powerOffs = 0;
    bool powerOffAccepted = true;

private:
    void Record(Prompt p) {
        std::lock_guard lock(m_mutex);
        m_shown.push_back(std::move(p));
    }
    std::mutex m_mutex;
    std::vector<Prompt> m_shown;
    std::vector<QString> m_notifications;
};

// Records what the program asks the desktop to open.
class RecordingDesktop {
public:
    RecordingDesktop()
        : m_scope(DesktopOpener{[this](const QUrl& url) {
                                    opened.push_back(url);
                                    return true;
                                },
                                [] { return QString(); }, [](const QString&) { return QString(); },
                                [](const QString&, const QStringList&) { return false; }}) {}
    std::vector<QUrl> opened;

private:
    ScopedDesktopOpener m_scope;
};

// Lets the event loop run until done() holds or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The encoder tool beside the test program, where the converter looks for it,
// and no settings or trace left from an earlier test.
inline void PrepareProgramFolder() {
    const std::string folder = GetProgramFolder();
    std::error_code ignored;
    if (!std::filesystem::exists(folder + "ave"))
        std::filesystem::create_symlink(QVC_PROGRAM_FOLDER "ave", folder + "ave", ignored);
    std::filesystem::remove(folder + "config.ini", ignored);
}
