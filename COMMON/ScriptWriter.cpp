#include "ScriptWriter.h"

#include "TextUtil.h"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

struct ExtensionRow {
    std::string_view extension;
    std::optional<ScriptMode> mode;
};

// Looked up in this order; the first match decides.
constexpr std::array kExtensionTable = {
    ExtensionRow{".rm", ScriptMode::ConvertFps},
    ExtensionRow{".rmvb", ScriptMode::ConvertFps},
    ExtensionRow{".wmv", ScriptMode::ConvertFps},
    ExtensionRow{".asf", ScriptMode::ConvertFps},
    ExtensionRow{".ram", ScriptMode::ConvertFps},
    ExtensionRow{".mp4", ScriptMode::NoConvertFps},
    ExtensionRow{".mov", ScriptMode::NoConvertFps},
    ExtensionRow{".swf", std::nullopt},
    ExtensionRow{".flv", std::nullopt},
    ExtensionRow{".vob", std::nullopt},
    ExtensionRow{".vro", std::nullopt},
    ExtensionRow{".vbo", std::nullopt},
    ExtensionRow{".h264", std::nullopt},
    ExtensionRow{".h261", std::nullopt},
    ExtensionRow{".h263", std::nullopt},
    ExtensionRow{".mpg", std::nullopt},
    ExtensionRow{".avi", std::nullopt},
    ExtensionRow{".3gp", std::nullopt},
    ExtensionRow{".mpeg", std::nullopt},
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::optional<ScriptMode> ScriptModeForInput(std::string_view inputPath) {
    const std::string_view extension = ExtensionOf(inputPath);
    for (const ExtensionRow& row : kExtensionTable) {
        if (EqualsIgnoringCase(extension, row.extension))
            return row.mode;
    }
    return ScriptMode::Plain;
}

std::optional<std::string> QuoteScriptString(std::string_view path) {
    if (path.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    if (path.find('"') == std::string_view::npos)
        return "\"" + std::string(path) + "\"";
    // A triple-quoted string ends at the first run of three quotes, so the path
    // must hold none and must not end in a quote.
    if (path.find("\"\"\"") != std::string_view::npos || path.back() == '"')
        return std::nullopt;
    return "\"\"\"" + std::string(path) + "\"\"\"";
}

std::string ScriptText(std::string_view inputPath, ScriptMode mode) {
    std::string text = "LoadPlugin(\"plugin\\DirectShowSource.dll\")\r\n";
    text += "DirectShowSource(";
    text += QuoteScriptString(inputPath).value_or("\"\"");
    switch (mode) {
    case ScriptMode::ConvertFps:
        text += ", fps=23.976, convertfps=true )";
        break;
    case ScriptMode::NoConvertFps:
        text += ", fps=23.976, convertfps=false )";
        break;
    case ScriptMode::Plain:
        text += ")";
        break;
    }
    text += "\r\nreturn last";
    return text;
}

int WriteScript(const std::string& scriptPath, std::string_view inputPath) {
    const std::optional<ScriptMode> mode = ScriptModeForInput(inputPath);
    if (!mode || !QuoteScriptString(inputPath))
        return 0;
    const std::string text = ScriptText(inputPath, *mode);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(scriptPath.c_str(), "wb"));
    if (file)
        std::fwrite(text.data(), 1, text.size(), file.get());
    return 1;
}
