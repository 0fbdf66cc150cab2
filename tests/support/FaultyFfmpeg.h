#pragma once

// An ffmpeg that goes wrong the way a broken encoder or a failing disk does,
// and still ends with success: first on PATH for every program a test starts
// while it lives. Only conversions (they report progress) go wrong; any other
// run, such as the check of a finished file, is the real ffmpeg's.

#include "TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

class FaultyFfmpeg {
public:
    enum class Fault {
        DropsSound,      // the output has no sound although the input has
        CutsOutputShort, // the output loses its second half after ffmpeg is done
    };

    explicit FaultyFfmpeg(Fault fault) {
        const char* path = std::getenv("PATH");
        m_path = path != nullptr ? std::optional<std::string>(path) : std::nullopt;
        const std::string real = RealFfmpeg();
        std::string script =
            "#!/bin/bash\n"
            "real='" +
            real +
            "'\n"
            "case \" $* \" in *' -progress '*) ;; *) exec \"$real\" \"$@\";; esac\n"
            "args=(\"$@\"); last=${args[-1]}; unset 'args[-1]'\n";
        if (fault == Fault::DropsSound) {
            script += "exec \"$real\" \"${args[@]}\" -an \"$last\"\n";
        } else {
            script += "\"$real\" \"$@\"; status=$?\n"
                      "out=${last#file:}\n"
                      "truncate -s $(( $(stat -c %s \"$out\") / 2 )) \"$out\"\n"
                      "exit $status\n";
        }
        const std::string file = m_dir.File("ffmpeg");
        std::ofstream(file) << script;
        ::chmod(file.c_str(), 0755);
        ::setenv("PATH", (m_dir.Path().string() + ":" + m_path.value_or("/usr/bin:/bin")).c_str(),
                 1);
    }
    ~FaultyFfmpeg() {
        if (m_path)
            ::setenv("PATH", m_path->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    FaultyFfmpeg(const FaultyFfmpeg&) = delete;
    FaultyFfmpeg& operator=(const FaultyFfmpeg&) = delete;

private:
    static std::string RealFfmpeg() {
        std::string found = "ffmpeg";
        if (FILE* pipe = ::popen("command -v ffmpeg", "r")) {
            char line[4096] = {};
            if (std::fgets(line, sizeof line, pipe) != nullptr) {
                found = line;
                while (!found.empty() && found.back() == '\n')
                    found.pop_back();
            }
            ::pclose(pipe);
        }
        return found;
    }

    TempDir m_dir;
    std::optional<std::string> m_path;
};
