#pragma once

#include <QString>

// The fetcher's start and end: the skin before the window, the window run to
// its end, the skin shut down after it.
class CCodecFetcherApp {
public:
    // Runs the whole program; answers false, for there is nothing left to run
    // once the window has closed.
    bool InitInstance();
    int ExitInstance();

    // The skin file beside the program.
    static QString SkinFilePath();
};
