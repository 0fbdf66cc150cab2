#pragma once

// A suite of window tests over media made once for the whole suite: small
// clips and a file that is no video at all ("bad.avi"). Each test starts
// from a fresh program folder.

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <initializer_list>

class MediaSuite : public ::testing::Test {
protected:
    struct Clip {
        const char* name;
        int seconds;
        const char* codecs;
    };
    static void MakeMedia(std::initializer_list<Clip> clips) {
        s_media = new TempDir;
        for (const Clip& clip : clips)
            ASSERT_TRUE(MakeVideo(s_media->File(clip.name), clip.seconds, 160, 120, clip.codecs));
        WriteFile(s_media->File("bad.avi"), "not a video at all\n");
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }
    static QString Media(const char* name) { return QString::fromStdString(s_media->File(name)); }

    void SetUp() override { PrepareProgramFolder(); }

    static inline TempDir* s_media = nullptr;
};
