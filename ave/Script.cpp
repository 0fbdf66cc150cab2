/*
 * Recognises the converter's fixed three-line AviSynth script and pulls out the source path and
 * its timing. ParseScript splits the text into lines and demands the exact plugin and return
 * lines. It then reads the DirectShowSource call's quoted path and matches what follows against a
 * short set of exact argument texts; anything else fails with a reason in *error. IsScriptPath
 * decides by extension alone whether an input goes this way.
 */
#include "Script.h"

#include <vector>

namespace ave {
namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // A final line end stops the loop with no empty line after it, so "a\nb\nc\n" and "a\nb\nc"
    // both give three lines. An extra blank line, as in "a\nb\nc\n\n", counts and makes the script
    // fail.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view TrimRight(std::string_view text) {
    // Only trailing blanks go; leading ones are kept, so an indented line no longer matches the
    // exact texts below.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool IsScriptPath(std::string_view path) {
    if (path.size() < 4)
        return false;
    // Only ASCII letters are lowercased; "clip.AVS" and even a bare ".avs" qualify.
    std::string_view extension = path.substr(path.size() - 4);
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    return extension[0] == '.' && lower(extension[1]) == 'a' && lower(extension[2]) == 'v' &&
           lower(extension[3]) == 's';
}

std::optional<Script> ParseScript(std::string_view text, std::string* error) {
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.size() != 3) {
        *error = "the script must have exactly three lines";
        return std::nullopt;
    }
    if (TrimRight(lines[0]) != R"(LoadPlugin("plugin\DirectShowSource.dll"))") {
        *error = "the script's first line must load plugin\\DirectShowSource.dll";
        return std::nullopt;
    }
    if (TrimRight(lines[2]) != "return last") {
        *error = "the script's last line must be \"return last\"";
        return std::nullopt;
    }

    std::string_view source = TrimRight(lines[1]);
    constexpr std::string_view kOpen = "DirectShowSource(";
    if (!source.starts_with(kOpen)) {
        *error = "the script's second line must be a DirectShowSource call";
        return std::nullopt;
    }
    source.remove_prefix(kOpen.size());

    // A path with a double quote in it comes in AviSynth's triple quotes.
    Script script;
    std::size_t end;
    // Triple quotes are tested first, since they also begin with a single '"' that would otherwise
    // read as an empty path: """a"b.avi""" gives a"b.avi.
    if (source.starts_with(R"(""")")) {
        end = source.find(R"(""")", 3);
        if (end == std::string_view::npos) {
            *error = "the source path's quotes are not closed";
            return std::nullopt;
        }
        script.sourcePath = std::string(source.substr(3, end - 3));
        source.remove_prefix(end + 3);
    } else if (source.starts_with('"')) {
        end = source.find('"', 1);
        if (end == std::string_view::npos) {
            *error = "the source path's quotes are not closed";
            return std::nullopt;
        }
        script.sourcePath = std::string(source.substr(1, end - 1));
        source.remove_prefix(end + 1);
    } else {
        *error = "the source path must be quoted";
        return std::nullopt;
    }
    if (script.sourcePath.empty()) {
        *error = "the source path is empty";
        return std::nullopt;
    }

    // The remainder must match character for character, including the blank before the closing
    // parenthesis.
    if (source == ")") {
        script.timing = SourceTiming::Keep;
    } else if (source == ", fps=23.976, convertfps=true )") {
        script.timing = SourceTiming::ConvertTo23976;
    } else if (source == ", fps=23.976, convertfps=false )") {
        // Only a relabelled frame rate, which would change the play speed;
        // the source's own timing is kept instead.
        script.timing = SourceTiming::Keep;
    } else {
        *error = "unsupported DirectShowSource arguments: " + std::string(source);
        return std::nullopt;
    }
    return script;
}

} // namespace ave
