#pragma once

#include "AppPrompts.h"

// The converter as a program: starts the skin and the trace, marks the start
// in the event log, runs the main window, and undoes it all in reverse.
class CConverterApp {
public:
    // Answers the program's exit code. files are added to the list once the
    // window has started up, as Add would add them.
    int Run(IAppPrompts& prompts, const QStringList& files = {});

    void InitInstance();
    void ExitInstance();
};
