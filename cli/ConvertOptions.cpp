/*
 * Turns the command line into ConvertOptions in two passes. The first sorts the arguments into
 * files and named options, collecting each option's text in a map and refusing unknown, repeated
 * or valueless options. The second checks those texts against the lists the format catalogue holds
 * for the chosen family and writes their places or texts into a panel selection that starts from
 * the family's defaults. Every refusal leaves one message in error, naming the valid values.
 */
#include "ConvertOptions.h"

#include "FormatCatalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>

namespace fc = FormatCatalogue;

namespace {

// The order matters: a name's place plus fc::kFirstFamily is the family number, so "mov" at place
// 3 becomes kFirstFamily + 3.
constexpr std::string_view kFamilyNames[] = {"avi", "mpeg", "wmv", "mov", "swf", "mp4"};

std::string Join(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) {
        if (!text.empty())
            text += ", ";
        text += value;
    }
    return text;
}

// Copies a list's entries as strings, leaving out the kChannelListEnd marker.
template <typename List> std::vector<std::string> Texts(const List& list) {
    std::vector<std::string> texts;
    for (std::string_view text : list) {
        if (text != fc::kChannelListEnd)
            texts.emplace_back(text);
    }
    return texts;
}

std::string Refusal(std::string_view option, std::string_view value,
                    const std::vector<std::string>& valid) {
    return "unknown value \"" + std::string(value) + "\" for --" + std::string(option) +
           "; valid values: " + Join(valid);
}

// Accepts only text that is a number from start to end, so "25x" and "" give nothing; from_chars
// accepts a leading minus, so callers check the range themselves.
std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// "320x240" as the list writes it: "320 X 240"; blanks around the numbers
// are the list's own and not part of the size.
std::string SizeName(const fc::FrameSize& size) {
    if (size.width == 0)
        return "original";
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Kept in a std::set, so the list in the unknown-option message comes out in alphabetical order.
const std::set<std::string_view> kValueOptions = {
    "family",   "video",      "audio",  "size",   "rate",       "vbitrate", "abitrate",
    "channels", "samplerate", "aspect", "volume", "output-dir", "jobs"};

} // namespace

bool ParseConvertOptions(int argc, const char* const* argv, ConvertOptions* options,
                         std::string* error) {
    std::map<std::string, std::string> given;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Anything not starting with "--" is a file, as is everything after a bare "--".
        if (onlyFiles || !arg.starts_with("--") || arg == "-") {
            options->files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        arg.remove_prefix(2);
        // The name is the text before any '='; "--size=320x240" gives "size".
        std::string name(arg.substr(0, arg.find('=')));
        if (name == "help" || name == "version" || name == "json") {
            if (arg.find('=') != std::string_view::npos) {
                *error = "--" + name + " takes no value";
                return false;
            }
            (name == "help"      ? options->help
             : name == "version" ? options->version
                                 : options->json) = true;
            continue;
        }
        if (!kValueOptions.contains(name)) {
            *error = "unknown option --" + name + "; valid options: --" +
                     Join({kValueOptions.begin(), kValueOptions.end()}) +
                     ", --json, --help, --version";
            // Join prefixes only the first name with "--"; the loop adds it after each ", " that
            // lacks it, turning "abitrate, aspect" into "abitrate, --aspect" while the trailing ",
            // --json" already has it and is left alone.
            std::string& text = *error;
            for (std::size_t at = text.find(", "); at != std::string::npos;
                 at = text.find(", ", at + 2)) {
                if (text.compare(at + 2, 2, "--") != 0)
                    text.insert(at + 2, "--");
            }
            return false;
        }
        std::string value;
        // A value after '=' may be empty, as in "--output-dir="; otherwise the next argument is
        // taken, even if it starts with "--".
        if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            *error = "--" + name + " needs a value";
            return false;
        }
        if (given.contains(name)) {
            *error = "--" + name + " is given twice";
            return false;
        }
        given[name] = value;
    }
    // Help and version skip every later check, including the required family and files.
    if (options->help || options->version)
        return true;

    const auto family = given.find("family");
    if (family == given.end()) {
        *error = "--family is required; valid values: " + Join(Texts(kFamilyNames));
        return false;
    }
    const auto familyAt =
        std::find(std::begin(kFamilyNames), std::end(kFamilyNames), family->second);
    if (familyAt == std::end(kFamilyNames)) {
        *error = Refusal("family", family->second, Texts(kFamilyNames));
        return false;
    }
    const int f = static_cast<int>(familyAt - std::begin(kFamilyNames)) + fc::kFirstFamily;
    options->family = f;
    PanelSelection& panel = options->panel;
    panel = FamilyDefaultPanel(f);

    // The place in list of the value given for an option: nothing when the
    // option is not given, or when the value is refused (then said in error).
    bool refused = false;
    // Once one value is refused, later calls return nothing, so error keeps the first refusal's
    // message.
    const auto chosen = [&](const char* name,
                            std::span<const std::string_view> list) -> std::optional<int> {
        const auto value = given.find(name);
        if (refused || value == given.end())
            return std::nullopt;
        int index = fc::IndexOf(list, value->second);
        // "auto" and "original" are the lists' "Auto" and "Original".
        for (std::size_t k = 0; index < 0 && k < list.size(); ++k) {
            if (list[k].size() == value->second.size() &&
                std::equal(list[k].begin(), list[k].end(), value->second.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                index = static_cast<int>(k);
        }
        if (index < 0) {
            *error = Refusal(name, value->second, Texts(list));
            refused = true;
            return std::nullopt;
        }
        return index;
    };

    // Choosing a video codec in the window applies its presets; what the user
    // sets afterwards wins over them.
    if (const auto video = chosen("video", fc::CodecEntries(fc::VideoListOf(f)))) {
        panel.videoCodec = *video;
        // The preset is applied before any other panel field is set, so the options read below
        // override it.
        ApplyCodecPreset(f, given["video"], panel);
    }
    if (const auto audio = chosen("audio", fc::CodecEntries(fc::AudioListOf(f))))
        panel.audioCodec = *audio;
    // Stops before the size is read, so a codec refusal is not overwritten by a later message.
    if (refused)
        return false;
    if (const auto size = given.find("size"); size != given.end()) {
        std::vector<std::string> names;
        int index = -1;
        const std::span<const fc::FrameSize> sizes = fc::FrameSizesOf(f);
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            names.push_back(SizeName(sizes[k]));
            // Only 'X' becomes 'x', so "320X240" matches the entry named "320x240"; the first
            // entry also answers to "Original".
            std::string lower = size->second;
            for (char& c : lower)
                c = c == 'X' ? 'x' : c;
            if (names.back() == lower || (k == 0 && lower == "Original"))
                index = static_cast<int>(k);
        }
        if (index < 0) {
            *error = Refusal("size", size->second, names);
            return false;
        }
        panel.frameSize = index;
    }
    if (const auto rate = given.find("rate"); rate != given.end()) {
        const std::span<const std::string_view> rates = fc::FrameRatesOf(f);
        // "original" stands for the list's fc::kOriginal entry; any other text is looked up as
        // given.
        int index = fc::IndexOf(rates, rate->second == "original" ? fc::kOriginal : rate->second);
        for (std::size_t k = 0; index < 0 && k < rates.size(); ++k) {
            // "25" is the list's "25.00".
            if (const auto whole = WholeNumber(rate->second);
                whole && rates[k] == std::to_string(*whole) + ".00")
                index = static_cast<int>(k);
        }
        if (index < 0) {
            *error = Refusal("rate", rate->second, Texts(rates));
            return false;
        }
        // The rate is kept as the list's text, not as its place.
        panel.frameRateText = rates[static_cast<std::size_t>(index)];
    }
    if (const auto index = chosen("vbitrate", fc::VideoBitratesOf(f)))
        panel.videoBitrateText = fc::VideoBitratesOf(f)[static_cast<std::size_t>(*index)];
    using IndexOption = std::tuple<const char*, std::span<const std::string_view>, int*>;
    // These three options are stored as places in their lists, each into its own panel field.
    for (const auto& [name, list, place] : {
             IndexOption{"abitrate", fc::AudioBitrateList, &panel.audioBitrate},
             IndexOption{"samplerate", fc::SampleRateList, &panel.sampleRate},
             IndexOption{"aspect", fc::AspectsOf(f), &panel.aspect},
         }) {
        if (const auto index = chosen(name, list))
            *place = *index;
    }
    // Any refusal from the video bitrate or the three list options above ends the parse here.
    if (refused)
        return false;
    if (const auto channels = given.find("channels"); channels != given.end()) {
        const std::string& v = channels->second;
        // The panel's channel place is 0 for mono and 1 for stereo.
        if (v == "1" || v == "mono" || v == "Mono")
            panel.channels = 0;
        else if (v == "2" || v == "stereo" || v == "Stereo")
            panel.channels = 1;
        else {
            *error = Refusal("channels", v, {"1 (mono)", "2 (stereo)"});
            return false;
        }
    }
    if (const auto volume = given.find("volume"); volume != given.end()) {
        const std::optional<int> percent = WholeNumber(volume->second);
        // The largest per cent is kVolumeMax scaled by 100 over kVolumeUnchanged, in integer
        // division.
        const int most = fc::kVolumeMax * 100 / fc::kVolumeUnchanged;
        if (!percent || *percent < 0 || *percent > most) {
            *error = "bad value \"" + volume->second + "\" for --volume; valid values: 0 ... " +
                     std::to_string(most) + " (per cent)";
            return false;
        }
        // The slider's steps are 256ths; the nearest one to the per cent.
        panel.volume = (*percent * fc::kVolumeUnchanged + 50) / 100;
    }
    if (const auto dir = given.find("output-dir"); dir != given.end()) {
        // Only "--output-dir=" can give an empty value here.
        if (dir->second.empty()) {
            *error = "--output-dir needs a folder";
            return false;
        }
        options->outputDir = dir->second;
    }
    if (const auto jobs = given.find("jobs"); jobs != given.end()) {
        const std::optional<int> n = WholeNumber(jobs->second);
        if (!n || *n < 1 || *n > 64) {
            *error = "bad value \"" + jobs->second + "\" for --jobs; valid values: 1 ... 64";
            return false;
        }
        options->jobs = *n;
    }
    // Checked last, so a bad option is reported before a missing file list.
    if (options->files.empty()) {
        *error = "no input files";
        return false;
    }
    return true;
}
