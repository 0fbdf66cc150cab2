#pragma once

#include "ConvertJob.h"
#include "EngineSeams.h"

// The engine as the media controller sees it. One implementation exists, the
// ffmpeg-backed driver; the interface keeps the controller free of command
// lines, scripts and processes.
class CVideoEncoder {
public:
    virtual ~CVideoEncoder() = default;
    virtual int GetCodecName(int list, int index, char* text) = 0;
    virtual int GetCodecCount(int list, int* count) = 0;
    // Reserved1, Reserved2 and Release() are kept so that the interface keeps the
    // slots and order other engine implementations were written against.
    virtual void Reserved1(int) = 0;
    virtual int PrepareConversion(ConvertJob* job) = 0;
    virtual int Reserved2(int, int) = 0;
    virtual int StopConversion() = 0;
    virtual int RunConversion(const char* outputPath, int targetFamily) = 0;
    virtual int SetProgressList(IProgressList* list) = 0;
    virtual int Release() = 0;
    virtual int bGetMediaFileContent(const char* path, ConvertJob* job) = 0;
    virtual void SetProgressRow(int row) = 0;
    // Drops a stop that no conversion has taken yet; called when a new batch
    // begins, so that a Stop of the last one cannot reach it.
    virtual void ForgetStop() {}
};
