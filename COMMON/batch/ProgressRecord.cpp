/*
 * Turns one encoder progress line into a ProgressRecord. The line is split on whitespace, the time
 * is read from the ninth word by position, and the other fields are read by name. Every number
 * goes through Read, which leaves the default in place when the text is missing, "N/A" or not a
 * number. A field can therefore stay unknown while the record is still returned.
 */
#include "ProgressRecord.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Any run of the six C whitespace characters separates words, so a blank line gives no words at
// all.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' ||
                                    line[at] == '\n' || line[at] == '\v' || line[at] == '\f'))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r' &&
               line[at] != '\n' && line[at] != '\v' && line[at] != '\f')
            ++at;
        if (at > start)
            words.push_back(line.substr(start, at - start));
    }
    return words;
}

// from_chars needs only a leading number: "12.5" read into an int gives 12 and still counts as
// success.
template <typename Number> bool Read(std::string_view text, Number& value) {
    if (text.empty() || text == "N/A")
        return false;
    Number parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end == text.data())
        return false;
    value = parsed;
    return true;
}

// The value of a field written "name= value" (two words) or "name=value".
std::string_view Field(const std::vector<std::string_view>& words, std::string_view name) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!words[i].starts_with(name))
            continue;
        // A word "fps=25" yields "25"; a bare "fps=" takes the next word, which covers the tool's
        // padded "fps= 25".
        const std::string_view rest = words[i].substr(name.size());
        if (!rest.empty())
            return rest;
        return i + 1 < words.size() ? words[i + 1] : std::string_view{};
    }
    return {};
}

} // namespace

std::optional<ProgressRecord> ParseProgressLine(std::string_view line) {
    const std::vector<std::string_view> words = Words(line);
    // As "%*s" eight times and then "time=%d" would read it.
    if (words.size() < 9 || !words[8].starts_with("time="))
        return std::nullopt;
    ProgressRecord record;
    std::string_view time = words[8].substr(5);
    // from_chars rejects a leading '+', so it is dropped first.
    if (!time.empty() && time.front() == '+')
        time.remove_prefix(1);
    if (!Read(time, record.seconds))
        return std::nullopt;
    // A failed read leaves frame at -1, which marks it as unknown.
    Read(Field(words, "frame="), record.frame);
    Read(Field(words, "fps="), record.fps);
    std::string_view speed = Field(words, "speed=");
    // "1.5x" becomes 1.5.
    if (speed.ends_with('x'))
        speed.remove_suffix(1);
    Read(speed, record.speed);
    std::string_view size = Field(words, "size=");
    // Only the first matching unit is removed: "1024kB" is read as 1024.
    for (std::string_view unit : {"KiB", "kB", "kb"}) {
        if (size.ends_with(unit)) {
            size.remove_suffix(unit.size());
            break;
        }
    }
    Read(size, record.sizeKiB);
    return record;
}
