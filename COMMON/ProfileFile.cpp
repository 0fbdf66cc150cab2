/*
 * Reads and rewrites INI-style profile files as vectors of lines. Load splits a file into lines
 * and remembers its byte-order mark, its line-end style and whether its last line was terminated;
 * small parsers then sort each line into header, comment or entry. ReadString scans from the first
 * matching header up to the next header. WriteString edits the same line vector and rebuilds the
 * text with the remembered mark and line ends, so a file that mixes both line ends is written back
 * with CRLF throughout. Each call loads the file afresh; nothing is kept between calls.
 */
#include "ProfileFile.h"

#include "TextUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace ProfileFile {
namespace {

// Only spaces and tabs count as blanks; a stray carriage return or any other whitespace stays part
// of the text.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A missing or empty file keeps these defaults: LF line ends and a final line end.
struct Parsed {
    std::vector<std::string> lines;
    std::string lineEnd = "\n";
    bool endsWithLineEnd = true;
    // Editors on other systems start a UTF-8 file with a byte-order mark; it
    // is no part of the first line, and is written back as found.
    bool byteOrderMark = false;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Any "\r\n" anywhere makes the whole file count as CRLF, and each line loses one trailing '\r'.
// Example: "a\r\nb" gives lines "a" and "b", lineEnd "\r\n" and endsWithLineEnd false. "a\n" gives
// just "a", because the loop stops when start reaches the end and adds no empty last line. Answers
// false only when the file cannot be opened.
bool Load(const std::string& path, Parsed& parsed) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string content = buffer.str();
    if (content.starts_with(kByteOrderMark)) {
        parsed.byteOrderMark = true;
        content.erase(0, kByteOrderMark.size());
    }
    if (content.find("\r\n") != std::string::npos)
        parsed.lineEnd = "\r\n";
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        const bool terminated = end != std::string::npos;
        if (!terminated)
            end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        parsed.lines.push_back(std::move(line));
        parsed.endsWithLineEnd = terminated;
        start = end + 1;
    }
    return true;
}

// Section header name, or nothing when the line is not a header.
std::optional<std::string_view> SectionName(std::string_view line) {
    // The name is the text between '[' and the first ']', trimmed, and anything after ']' is
    // ignored. So "[ Main ] ; note" gives "Main", while "[Main" without ']' is not a header.
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
    line = Trim(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// Key and value of an entry line, or nothing for other lines.
std::optional<std::pair<std::string_view, std::string_view>> Entry(std::string_view line) {
    // Comments and headers are ruled out first, so "; a=b" and "[a=b]" are not entries. The split
    // is at the first '=', so "k = a=b" gives key "k" and value "a=b".
    if (IsComment(line) || SectionName(line))
        return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return std::pair{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Index of the first header of section, or -1.
long FindSection(const std::vector<std::string>& lines, std::string_view section) {
    // Names match after trimming and without regard to case, and the first matching header wins; a
    // later header of the same name is never read or written.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(lines[i]);
        if (name && EqualsIgnoringCase(*name, Trim(section)))
            return static_cast<long>(i);
    }
    return -1;
}

} // namespace

std::optional<std::string> ReadString(const std::string& path, std::string_view section,
                                      std::string_view key) {
    Parsed parsed;
    if (!Load(path, parsed))
        return std::nullopt;
    const long header = FindSection(parsed.lines, section);
    if (header < 0)
        return std::nullopt;
    // The section ends at the next header. Comments, blank lines and lines without '=' are
    // skipped, and the first entry whose key matches wins.
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < parsed.lines.size(); ++i) {
        if (SectionName(parsed.lines[i]))
            break;
        auto entry = Entry(parsed.lines[i]);
        if (entry && EqualsIgnoringCase(entry->first, Trim(key)))
            return std::string(entry->second);
    }
    return std::nullopt;
}

int ReadInt(const std::string& path, std::string_view section, std::string_view key,
            int defaultValue) {
    const std::optional<std::string> text = ReadString(path, section, key);
    if (!text || text->empty())
        return defaultValue;
    // Parsing stops at the first non-digit: "12ab" gives 12, and "abc" or "-" give 0. The
    // magnitude is capped at INT_MAX digit by digit, so "99999999999" gives INT_MAX and
    // "-99999999999" gives -INT_MAX.
    std::size_t i = 0;
    bool negative = false;
    if ((*text)[0] == '-' || (*text)[0] == '+') {
        negative = (*text)[0] == '-';
        i = 1;
    }
    long long value = 0;
    for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i) {
        value = value * 10 + ((*text)[i] - '0');
        if (value > INT_MAX)
            value = INT_MAX; // saturate rather than wrap
    }
    return static_cast<int>(negative ? -value : value);
}

bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value) {
    // A line break anywhere, a ']' in the section or an '=' in the key would change how the file
    // reads back, so such arguments are refused before the file is touched.
    if (value.find_first_of("\r\n") != std::string_view::npos ||
        section.find_first_of("\r\n]") != std::string_view::npos ||
        key.find_first_of("\r\n=") != std::string_view::npos)
        return false;
    Parsed parsed;
    // A file that cannot be read leaves parsed empty, so the result is a new file that holds just
    // the section and the entry.
    Load(path, parsed);
    // The key is trimmed but the value is written as given; ReadString trims it on the way back.
    const std::string entry = std::string(Trim(key)) + "=" + std::string(value);

    const long header = FindSection(parsed.lines, section);
    if (header < 0) {
        // A blank line keeps the new section apart from what came before.
        if (!parsed.lines.empty() && !Trim(parsed.lines.back()).empty())
            parsed.lines.emplace_back();
        parsed.lines.push_back("[" + std::string(Trim(section)) + "]");
        parsed.lines.push_back(entry);
        // The new entry becomes the last line, so the file ends with a line end even if it had
        // none before.
        parsed.endsWithLineEnd = true;
    } else {
        // insertAt follows the last non-blank line of the section, so blank lines before the next
        // header stay after the new entry. Example: the lines "[a]", "x=1", "", "[b]" put the
        // entry at index 2, ahead of the blank line.
        std::size_t insertAt = static_cast<std::size_t>(header) + 1;
        bool replaced = false;
        for (std::size_t i = insertAt; i < parsed.lines.size(); ++i) {
            if (SectionName(parsed.lines[i]))
                break;
            auto existing = Entry(parsed.lines[i]);
            if (existing && EqualsIgnoringCase(existing->first, Trim(key))) {
                // A matching entry is replaced whole, including any spacing around its '='. Later
                // duplicates of the key stay as they are.
                parsed.lines[i] = entry;
                replaced = true;
                break;
            }
            if (!Trim(parsed.lines[i]).empty())
                insertAt = i + 1;
        }
        if (!replaced) {
            parsed.lines.insert(parsed.lines.begin() + static_cast<long>(insertAt), entry);
            // The entry went to the very end of the file, after a last line that may have lacked a
            // line end, so the file now ends with one.
            if (insertAt == parsed.lines.size() - 1)
                parsed.endsWithLineEnd = true;
        }
    }

    // Lines are joined with the file's own line end; the last line gets one only when
    // endsWithLineEnd is set.
    std::string content(parsed.byteOrderMark ? kByteOrderMark : std::string_view{});
    for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
        content += parsed.lines[i];
        if (i + 1 < parsed.lines.size() || parsed.endsWithLineEnd)
            content += parsed.lineEnd;
    }

    // The new content goes to a new file of ours that then takes the name in
    // one step: a link planted under either name is never written through.
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the six X's with a name no existing file has, creates the file and opens
    // it.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat existing {};
    // lstat does not follow a link, so only an existing regular file passes on its permission
    // bits. Otherwise the temporary file keeps the mode mkostemp gave it.
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 0777);
    bool written = true;
    std::string_view rest = content;
    while (written && !rest.empty()) {
        // Interrupted writes are retried. A write of 0 bytes ends the loop as a failure instead of
        // looping for ever.
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // A failed close can report a write that was lost, so it also counts as a failed write.
    if (::close(fd) != 0)
        written = false;
    // On any failure the temporary file is removed and the file at path is left as it was.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace ProfileFile
