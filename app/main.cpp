#include "ConverterApp.h"
#include "StartArguments.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ArgumentsOf(const QStringList& arguments) {
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(arguments[i].toStdString());
    return args;
}

// Paths as a terminal or the desktop gives them: relative ones are taken from
// the current folder, file: addresses become paths.
QStringList FilePaths(const std::vector<std::string>& files) {
    QStringList paths;
    for (const std::string& file : files) {
        const QString text = QString::fromStdString(file);
        const QUrl url(text);
        const QString path = url.isLocalFile() ? url.toLocalFile() : text;
        paths << QFileInfo(path).absoluteFilePath();
    }
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version answer before anything needs a display.
    const std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
    const StartArguments early = ParseStartArguments(raw);
    if (early.help) {
        std::fputs(StartHelpText("VideoConverterApp").c_str(), stdout);
        return 0;
    }
    if (early.version) {
        std::fputs(StartVersionText().c_str(), stdout);
        return 0;
    }

    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((platform == nullptr || *platform == '\0') && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fprintf(stderr,
                     "VideoConverterApp needs a graphical desktop, and none was found (neither "
                     "DISPLAY nor WAYLAND_DISPLAY is set).\nOn a machine without one, run it "
                     "under a virtual X server:\n  xvfb-run -a %s\n",
                     argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorvel Video Converter");
    QGuiApplication::setDesktopFileName("org.quorvel.VideoConverter");
    // Qt has taken its own options (-platform, -display ...) out by now.
    const StartArguments start = ParseStartArguments(ArgumentsOf(QApplication::arguments()));
    if (!start.error.empty()) {
        std::fprintf(stderr,
                     "VideoConverterApp: unknown option '%s'\nTry 'VideoConverterApp --help' "
                     "for more information.\n",
                     start.error.c_str());
        return 2;
    }
    // The window hides to the tray; closing it must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QtAppPrompts prompts;
    CConverterApp app;
    return app.Run(prompts, FilePaths(start.files));
}
