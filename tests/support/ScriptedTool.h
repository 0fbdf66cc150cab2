#pragma once

#include "EngineFakes.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A program folder whose "ave" is the scripted child, performing the given
// steps (see ScriptedChild.cpp) whatever arguments the engine passes it.
class ScriptedTool {
public:
    explicit ScriptedTool(const std::vector<std::string>& steps) : dir(QVC_SCRIPTED_CHILD) {
        std::string joined;
        for (const std::string& s : steps)
            joined += s + "\n";
        setenv("SCRIPTED_CHILD_STEPS", joined.c_str(), 1);
    }
    ~ScriptedTool() { unsetenv("SCRIPTED_CHILD_STEPS"); }
    ScriptedTool(const ScriptedTool&) = delete;
    ScriptedTool& operator=(const ScriptedTool&) = delete;

    TempProgramFolder dir;
};
