#pragma once

#include "AppPrompts.h"

// The converter as a program: starts the skin and the trace, marks the start
// in the event log, runs the main window, and undoes it all in reverse.
class CConverterApp {
public:
    // Answers the program's exit code.
    int Run(IAppPrompts& prompts);

    void InitInstance();
    void ExitInstance();
};
