#pragma once

#include <array>

// The codec packages the fetcher offers, in the order the dialog lists them.
// Each has its check box, a line saying what it is, a "HomePage" link to its
// information page and the address its installer is downloaded from.
struct CodecPackage {
    int checkId;
    const char* checkText;
    const char* description;
    int linkId;
    const char* infoPage;
    const char* downloadAddress;
};

inline constexpr std::array<CodecPackage, 5> kCodecPackages{{
    {1000, "WMV Codec ", "Window Media Format codecs ", 1006,
     "https://vendor-downloads.quorvel.example/downloads/Browse.aspx?displaylang=en&categoryid=4",
     "https://www.quorvel.example/tools/wmfdist.exe"},
    {1001, "Real Media Codec", "Real Alternative  ", 1007,
     "https://codecs.quorvel.example/download/Real_Alternative.htm",
     "https://www.quorvel.example/tools/realalt.exe"},
    {1002, "QuickTime Codecs", "QuickTime Alternative  ", 1008,
     "https://codecs.quorvel.example/download/QuickTime_Alternative.htm",
     "https://www.quorvel.example/tools/quicktimealt.exe"},
    {1003, "MKV codecs", "Combined Community Codec Pack  ", 1009, "https://cccp.quorvel.example/",
     "https://www.quorvel.example/tools/Combined-Community-Codec-Pack.exe"},
    {1010, "OggDS/OGM Codec", "Ogg DirectShow Filters", 1011,
     "https://codecs.quorvel.example/download/Ogg_DirectShow_Filters.htm",
     "https://www.quorvel.example/tools/OggDS.exe"},
}};

// Downloads go in this order of check box ids: WMV, QuickTime, Real, MKV, OggDS.
inline constexpr std::array<int, 5> kDownloadOrder{1000, 1002, 1001, 1003, 1010};

// The pause between two downloads handed to the browser, so that it is not
// asked for five at once.
inline constexpr int kDownloadPauseMs = 1000;
