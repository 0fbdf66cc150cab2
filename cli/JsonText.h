#pragma once

#include <string>

// Text for quorvel-convert's JSON lines. File names on Linux are bytes, not
// text: every line must still be valid UTF-8 JSON, and carry the whole name.

// Whether text is well-formed UTF-8.
bool IsUtf8(const std::string& text);
// A JSON string of the text. A byte that is no part of UTF-8 text becomes
// U+FFFD (JsonPath keeps such a name's bytes); control characters are
// escaped, so a newline in a name stays in it.
std::string JsonString(const std::string& text);
// "key":"name", and for a name that is not UTF-8 also "key_hex" with its
// bytes in lower-case hexadecimal, so a script can still find the very file.
std::string JsonPath(const char* key, const std::string& path);
