#include "ConverterApp.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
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
    // The window hides to the tray; closing it must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QtAppPrompts prompts;
    CConverterApp app;
    return app.Run(prompts);
}
