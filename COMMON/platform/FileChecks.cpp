/*
 * Answers, through access and pathconf, whether this process may create files in a folder and how
 * long a file name there may be.
 */
#include "platform/FileChecks.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

std::error_code CanMakeFilesIn(const std::string& folder) {
    if (::access(folder.c_str(), W_OK | X_OK) == 0)
        return {};
    return {errno, std::generic_category()};
}

std::size_t LongestNameIn(const std::string& folder) {
    // pathconf answers -1 both on error and when there is no fixed limit; either way NAME_MAX is
    // answered.
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

} // namespace platform
