#pragma once

#include <cstddef>
#include <string>
#include <system_error>

namespace platform {

// Whether this process may make files in the folder; why not otherwise (no
// permission, a read-only file system, no such folder).
std::error_code CanMakeFilesIn(const std::string& folder);
// The longest file name the folder's file system takes.
std::size_t LongestNameIn(const std::string& folder);

} // namespace platform
