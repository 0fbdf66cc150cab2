/*
 * Turns the converter's argument list into a Request. Each option name maps to a setter that
 * parses its value into a Request field and answers whether the value is acceptable. The loop
 * pairs every option with the next argument, and a lone non-option argument is the output. Checks
 * that need the whole request (input and output present, value ranges) run after the loop, and
 * every failure stops at once with one line in *error.
 */
#include "Request.h"

#include <charconv>
#include <functional>
#include <map>

namespace ave {
namespace {

// The whole text must be a decimal integer with no blanks or '+': "25" parses, while " 25", "25k"
// and "" do not.
std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// "1150k", "1150K" or plain bits per second, in kbit/s.
std::optional<int> ParseKilobits(std::string_view text) {
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K'))
        return ParseInt(text.substr(0, text.size() - 1));
    const std::optional<int> bits = ParseInt(text);
    if (!bits)
        return std::nullopt;
    // Plain bits are divided down and truncated: "1150000" gives 1150. Anything under 1000, such
    // as "999", gives 0, which the range check at the end refuses.
    return *bits / 1000;
}

std::optional<FrameSize> ParseSize(std::string_view text) {
    // Splits at the first 'x': "640x480" gives 640 by 480. Negative sides pass here and are
    // refused after the loop, while zeros pass both.
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> w = ParseInt(text.substr(0, x));
    const std::optional<int> h = ParseInt(text.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    return FrameSize{*w, *h};
}

// A frame rate must be one plain positive number: "29.97" passes, but "0" fails, and so does
// "30000/1001" since parsing stops at the slash.
bool IsPositiveNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && stop == end && value > 0;
}

} // namespace

std::optional<Request> ParseRequest(const std::vector<std::string>& arguments, std::string* error) {
    Request r;
    bool haveInput = false;
    bool haveOutput = false;

    using Setter = std::function<bool(const std::string&)>;
    const auto intInto = [](std::optional<int>& field) {
        // The setter keeps a reference to the field, so it writes straight into r. The
        // assignment's result converts to true only when a number was parsed.
        return Setter([&field](const std::string& v) { return bool(field = ParseInt(v)); });
    };
    const auto textInto = [](std::string& field) {
        return Setter([&field](const std::string& v) {
            field = v;
            return !v.empty();
        });
    };
    const std::map<std::string_view, Setter> options = {
        {"-i",
         [&](const std::string& v) {
             r.input = v;
             haveInput = true;
             return !v.empty();
         }},
        {"-async", intInto(r.audioSync)},
        // Only "keep a constant frame rate" was ever meant; any number is accepted.
        {"-vsync", [](const std::string& v) { return ParseInt(v).has_value(); }},
        {"-vcodec", textInto(r.videoCodec)},
        {"-vtag", textInto(r.videoTag)},
        {"-target", textInto(r.target)},
        {"-f", textInto(r.format)},
        {"-b", [&](const std::string& v) { return bool(r.videoBitrate = ParseKilobits(v)); }},
        {"-s", [&](const std::string& v) { return bool(r.size = ParseSize(v)); }},
        {"-r",
         [&](const std::string& v) {
             r.frameRate = v;
             return IsPositiveNumber(v);
         }},
        {"-aspect", textInto(r.aspect)},
        {"-g", intInto(r.gop)},
        {"-mbd", intInto(r.mbd)},
        {"-qmin", intInto(r.qmin)},
        {"-acodec", textInto(r.audioCodec)},
        {"-ab", [&](const std::string& v) { return bool(r.audioBitrate = ParseKilobits(v)); }},
        {"-ac", intInto(r.channels)},
        {"-ar", intInto(r.sampleRate)},
        {"-vol", intInto(r.volume)},
        {"-scodec",
         [&](const std::string& v) {
             r.subtitleCopy = v == "copy";
             return r.subtitleCopy;
         }},
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-y") {
            r.overwrite = true;
            continue;
        }
        // Any argument of two or more characters starting with '-' is an option, so a lone "-"
        // counts as the output. The option's value is the next argument whatever it looks like,
        // and a repeated option overwrites the earlier value.
        if (argument.size() > 1 && argument[0] == '-') {
            const auto option = options.find(argument);
            if (option == options.end()) {
                *error = "unknown option " + argument;
                return std::nullopt;
            }
            if (i + 1 >= arguments.size()) {
                *error = "option " + argument + " needs a value";
                return std::nullopt;
            }
            const std::string& value = arguments[++i];
            if (!option->second(value)) {
                *error = "invalid value \"" + value + "\" for option " + argument;
                return std::nullopt;
            }
            continue;
        }
        if (haveOutput) {
            *error = "more than one output file: \"" + r.output + "\" and \"" + argument + "\"";
            return std::nullopt;
        }
        r.output = argument;
        haveOutput = true;
    }
    if (!haveInput) {
        *error = "no input file (-i)";
        return std::nullopt;
    }
    if (!haveOutput || r.output.empty()) {
        *error = "no output file";
        return std::nullopt;
    }
    // Zero sizes pass, and volume 0 is allowed, while bit rates, channel counts and sample rates
    // must be at least 1.
    if ((r.size && (r.size->width < 0 || r.size->height < 0)) ||
        (r.videoBitrate && *r.videoBitrate <= 0) || (r.audioBitrate && *r.audioBitrate <= 0) ||
        (r.channels && *r.channels <= 0) || (r.sampleRate && *r.sampleRate <= 0) ||
        (r.volume && *r.volume < 0)) {
        *error = "a size, rate, channel count or volume is out of range";
        return std::nullopt;
    }
    return r;
}

} // namespace ave
