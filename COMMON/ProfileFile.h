#pragma once

#include <optional>
#include <string>
#include <string_view>

// A small INI-file reader and writer with the semantics users of such files
// expect: section and key names match without regard to case, the first match
// wins, blanks around names and values are trimmed, and lines starting with ';'
// or '#' are comments. Writing keeps every other line of the file as it was.
namespace ProfileFile {

// The value of key in section; nothing when the file, section or key is missing.
std::optional<std::string> ReadString(const std::string& path, std::string_view section,
                                      std::string_view key);

// The value read as a decimal integer the way profile readers do: an optional
// sign and the leading digits; a value without digits reads as 0. A missing or
// empty value gives defaultValue.
int ReadInt(const std::string& path, std::string_view section, std::string_view key,
            int defaultValue);

// Sets key in section, creating the file or the section when needed. The new
// file replaces the old one in one rename, so a failed write leaves the old
// file whole. A value with a line break is refused. Answers true on success.
bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value);

} // namespace ProfileFile
