/*
 * Finds the folder of the running executable through /proc/self/exe, and from it where the
 * program's data and tools live. An executable in a .../bin/ folder beside an existing
 * share/<package>/ folder gets data from share/ and tools from libexec/ under the same prefix;
 * otherwise all three folders are the executable's own.
 */
#include "ProgramFolder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    while (true) {
        // readlink adds no terminating zero and cuts long paths short; a length equal to the
        // buffer size may be cut, so the buffer doubles and the link is read again.
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            const std::size_t slash = path.find_last_of('/');
            // The trailing slash is kept: /usr/bin/app gives /usr/bin/.
            return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

ProgramLayout LayoutFor(const std::string& programFolder) {
    ProgramLayout layout{programFolder, programFolder, programFolder, false};
    constexpr std::string_view kBin = "/bin/";
    if (!programFolder.ends_with(kBin))
        return layout;
    // Keeps the slash before bin: /usr/bin/ has 9 characters, minus 5 plus 1 gives /usr/.
    const std::string prefix = programFolder.substr(0, programFolder.size() - kBin.size() + 1);
    const std::string share = prefix + "share/" + kPackageFolderName + "/";
    std::error_code error;
    // A missing share folder, or an error while checking it, leaves the layout on the program
    // folder.
    if (!std::filesystem::is_directory(share, error))
        return layout;
    layout.dataFolder = share;
    layout.toolFolder = prefix + "libexec/" + kPackageFolderName + "/";
    layout.installed = true;
    return layout;
}

ProgramLayout ThisProgramLayout() {
    return LayoutFor(ProgramFolder());
}

} // namespace platform
