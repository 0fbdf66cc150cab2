/*
 * Decides from an input's extension whether the input is read through a generated script, builds
 * that script's text with the input path quoted, and writes it to a newly created file under a
 * unique name. WriteRunScript ties these together: ScriptFolder picks the folder, NewScriptPath
 * picks a name, and WriteScript checks the mode and the quoting before it creates the file. A new
 * name is tried only when the last one already exists.
 */
#include "ScriptWriter.h"

#include "TextUtil.h"
#include "platform/UserFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <random>
#include <utility>

namespace {

// A row with an empty mode marks an extension that the encoder reads directly.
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

} // namespace

std::optional<ScriptMode> ScriptModeForInput(std::string_view inputPath) {
    // An extension missing from the table still gets a script, in Plain mode. "clip.WMV" gives
    // ConvertFps, "clip.avi" gives nothing, and "clip.mkv" gives Plain.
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
    // An empty path returns here, so path.back() below always has a character to read. Backslashes
    // are never escaped. Example: a"b becomes """a"b""".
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
    // The empty-string fallback is reached only by callers other than WriteScript, which refuses
    // an unquotable path before getting here.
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

namespace {

std::error_code LastError() {
    return {errno, std::system_category()};
}

// Writes all of text; a short write (a full disk) is an error.
std::error_code WriteAll(int fd, std::string_view text) {
    // Interrupted writes are retried, and a write of 0 bytes is reported as a full device so that
    // the loop cannot spin.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (n == 0)
            return std::make_error_code(std::errc::no_space_on_device);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

int WriteScript(const std::string& scriptPath, std::string_view inputPath, std::error_code* error) {
    const std::optional<ScriptMode> mode = ScriptModeForInput(inputPath);
    // A directly read input and an unquotable path both answer 0 here, before any file is created,
    // and leave *error untouched.
    if (!mode || !QuoteScriptString(inputPath))
        return 0;
    const std::string text = ScriptText(inputPath, *mode);
    std::error_code failure;
    // O_EXCL refuses an existing name, a link included, dangling or not.
    const int fd =
        ::open(scriptPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure = LastError();
    } else {
        failure = WriteAll(fd, text);
        // A close error is recorded only when the writes succeeded, so the first cause is the one
        // reported. Any failure removes the partial file.
        if (::close(fd) != 0 && !failure)
            failure = LastError();
        if (failure)
            ::unlink(scriptPath.c_str());
    }
    if (error != nullptr)
        *error = failure;
    return failure ? -1 : 1;
}

std::string ScriptFolder(const std::string& programFolder) {
    return programFolder.empty() ? platform::ScriptFolder() : programFolder;
}

std::string NewScriptPath(const std::string& folder) {
    // The counter is shared by all threads, so each call in this process gets its own n, and the
    // process id keeps different processes apart.
    static std::atomic<unsigned> counter{0};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    // The range 0 to sizeof kLetters - 2 leaves out the terminating NUL: 36 characters, indices 0
    // to 35.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = "edit-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-";
    for (int i = 0; i < 6; ++i)
        name += kLetters[pick(random)];
    // folder is joined without a separator, so it must already end in one.
    return folder + name + ".avs";
}

int WriteRunScript(const std::string& programFolder, std::string_view inputPath,
                   std::string* writtenPath, std::error_code* error) {
    const std::string folder = ScriptFolder(programFolder);
    // An empty folder answers -1 with no_such_file_or_directory, and no name is tried.
    std::error_code failure = std::make_error_code(std::errc::no_such_file_or_directory);
    int result = -1;
    if (folder.empty()) {
        if (error != nullptr)
            *error = failure;
        return result;
    }
    // A taken name (a file or link someone left there) only costs another try.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string path = NewScriptPath(folder);
        result = WriteScript(path, inputPath, &failure);
        if (result == 1 && writtenPath != nullptr)
            *writtenPath = path;
        // The loop goes on only after a -1 caused by an existing name. After 16 such collisions
        // the answer is -1 with file_exists.
        if (result != -1 || failure != std::errc::file_exists)
            break;
    }
    if (error != nullptr)
        *error = failure;
    return result;
}
