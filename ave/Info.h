#pragma once

#include "Request.h"

#include <optional>
#include <string>

namespace ave {

// "Duration:%d Width:%d Height:%d" for a file with a picture: whole seconds
// (0 for a still image or an unknown length) and the frame size as a player
// shows it, turned where the file says the picture is to be turned. Nothing
// when the file cannot be opened as media or holds no picture.
std::optional<std::string> InfoAnswer(const std::string& path);

// The recording date and time the file's container states, as it states it
// (the "creation_time" tag, or else "date", which is where AVI keeps it).
// Nothing when it states none, or is not a regular file: a pipe read here
// would lose what ffmpeg is to read after.
std::optional<std::string> StatedRecordingTime(const std::string& path);

// How a picture's values map to light: standard range, or one of the two
// high dynamic ranges phones and cameras record.
enum class Transfer { Standard, Pq, Hlg };

// What a source's header says, read in one opening: its recording time (as
// StatedRecordingTime), its picture's transfer, the length it declares and
// whether it holds sound. Nothing known for a file that is not a regular
// file, for the same reason.
struct SourceHeader {
    std::optional<std::string> recorded;
    Transfer transfer = Transfer::Standard;
    double declaredSeconds = -1; // -1: not said
    bool audio = false;
};
SourceHeader ReadSourceHeader(const std::string& path);

// A file's picture as a player shows it.
struct ShownPicture {
    FrameSize size;    // as InfoAnswer gives it
    double aspect = 0; // width over height on the screen, the pixels' own shape counted
};

// Nothing where InfoAnswer gives no answer.
std::optional<ShownPicture> ShownPictureOf(const std::string& path);

} // namespace ave
