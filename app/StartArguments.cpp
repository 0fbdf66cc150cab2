/*
 * Parses the command line into files, the help and version flags and the first option not
 * understood, and builds the texts printed for help and version. The build stops unless
 * QVC_VERSION is defined, since the version text is made from it.
 */
#include "StartArguments.h"

#ifndef QVC_VERSION
#error "QVC_VERSION must name the program's version"
#endif

StartArguments ParseStartArguments(const std::vector<std::string>& args) {
    StartArguments parsed;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        // A lone "-" and anything after "--" count as files; an empty argument is dropped wherever
        // it appears.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!arg.empty())
                parsed.files.push_back(arg);
        } else if (arg == "--") {
            // A second "--" is then taken as a file, because optionsEnded is tested first.
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            parsed.help = true;
        } else if (arg == "-v" || arg == "--version") {
            parsed.version = true;
        } else if (parsed.error.empty()) {
            parsed.error = arg;
        }
    }
    return parsed;
}

std::string StartHelpText(const std::string& programName) {
    return "Usage: " + programName +
           " [OPTION]... [FILE]...\n"
           "Quorvel Video Converter: converts video files to AVI/DivX/Xvid, MPEG/VCD/DVD,\n"
           "WMV/ASF, MOV/QuickTime, SWF/FLV or MP4/WebM.\n"
           "\n"
           "Each FILE is added to the list as the Add button adds it.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n"
           "  --             take every later argument as a file\n"
           "\n"
           "A build or portable copy in a folder you may write keeps config.ini and the\n"
           "trace file beside the program; an installed copy keeps them in\n"
           "$XDG_CONFIG_HOME/quorvel-video-converter/ and\n"
           "$XDG_STATE_HOME/quorvel-video-converter/.\n";
}

std::string StartVersionText() {
    // QVC_VERSION must expand to a string literal or a char pointer for this concatenation.
    return std::string("Quorvel Video Converter ") + QVC_VERSION + "\n";
}
