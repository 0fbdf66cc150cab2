#pragma once

#include <cstddef>
#include <string_view>

// Small text helpers shared by the engine's modules.

// Compares ASCII letters without regard to case; other bytes must be equal.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The last component of a '/'-separated path.
inline std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file name's extension from its last dot, dot included; empty without one.
inline std::string_view ExtensionOf(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// The longest prefix of text of at most maxBytes bytes that does not end
// inside a UTF-8 character, so a cut name or message stays valid text.
inline std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes) {
    if (maxBytes >= text.size())
        return text.size();
    std::size_t length = maxBytes;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}
