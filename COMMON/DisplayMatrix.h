#pragma once

// How a stored picture is turned for showing. Phones store every picture as
// the sensor reads it, landscape, and say in a display matrix how far a
// player must turn it; ffmpeg turns it while decoding, so what it encodes is
// the picture as shown. The probes answer that size, or "Original" would ask
// for the stored one and squeeze the turned picture into it.
//
// Both probes share this: the converter's, linked against libavformat, and
// the encoder tool's, which loads it only when it probes.

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstddef>
#include <cstdint>

// The display matrix of a stream, nullptr where its container gives none.
inline const std::int32_t* DisplayMatrixOf(const AVStream& stream) {
    constexpr std::size_t kMatrixBytes = 9 * sizeof(std::int32_t);
    // Newer libavformat keeps it with the codec parameters and marks the
    // stream's own copy deprecated.
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
    const AVPacketSideData* data = stream.codecpar->coded_side_data;
    const int count = stream.codecpar->nb_coded_side_data;
#else
    const AVPacketSideData* data = stream.side_data;
    const int count = stream.nb_side_data;
#endif
    for (int i = 0; i < count; ++i) {
        if (data[i].type == AV_PKT_DATA_DISPLAYMATRIX &&
            static_cast<std::size_t>(data[i].size) >= kMatrixBytes)
            return reinterpret_cast<const std::int32_t*>(data[i].data);
    }
    return nullptr;
}

// Whether a turn of `degrees` (either way round, as av_display_rotation_get
// answers) stands the picture on its side. The tolerance is ffmpeg's own
// when it picks how to turn a picture; anything else it turns within the
// stored size.
inline bool IsQuarterTurn(double degrees) {
    if (!std::isfinite(degrees))
        return false;
    return std::fabs(std::fmod(std::fabs(degrees), 180.0) - 90.0) < 1.0;
}
