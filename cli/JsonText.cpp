/*
 * Validates UTF-8 and writes JSON strings and path fields from raw bytes. Utf8Length is the one
 * check every caller uses: IsUtf8 walks the text by its lengths, JsonString copies valid
 * characters and replaces each bad byte with U+FFFD, and JsonPath adds a hex copy when the name is
 * not valid UTF-8.
 */
#include "JsonText.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 character at text[at], 0 when the
// byte there starts none (a stray byte, an overlong form, a surrogate, or a
// value past U+10FFFF).
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // The second byte's range shuts out overlong forms and surrogates: after E0 it must be
        // A0..BF, after ED 80..9F, so ED A0 80, a surrogate, gives 0.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    }
    return length;
}

} // namespace

bool IsUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        const auto c = static_cast<unsigned char>(text[at]);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

std::string JsonPath(const char* key, const std::string& path) {
    std::string field = std::string("\"") + key + "\":" + JsonString(path);
    if (!IsUtf8(path)) {
        static const char kDigits[] = "0123456789abcdef";
        field += std::string(",\"") + key + "_hex\":\"";
        for (unsigned char c : path) {
            // Each byte gives two digits, high nibble first: 0xE9 gives "e9".
            field += kDigits[c >> 4];
            field += kDigits[c & 0xf];
        }
        field += '"';
    }
    return field;
}
