// Media bytes of any content through the reference host as the plug-in meets them: the
// importer chosen by content, its movie description, and a few frames read and sought from a
// source of its first movie.
#include <cstddef>
#include <cstdint>

extern "C"
{
#include <libavutil/log.h>
}

#include "fuzz_support.h"
#include "zentro/host.h"
#include "zentro/kglobal.h"
#include "zentro/reference_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Zentro::IAVHost* host = CreateReferenceHost();
    static const std::string path = CliprowFuzz::WorkFile("input.media");
    av_log_set_level(AV_LOG_QUIET);
    if (!host)
        return 0;
    CliprowFuzz::WriteBytes(path, data, size);
    if (Zentro::IAVImporter* importer = host->CreateImporterByFile(path.c_str()))
    {
        for (uint32_t m = 0; m < importer->GetMovieCount() && m < 4; ++m)
            importer->GetMovieInfo(m);
        importer->Release();
    }
    int32_t first = 0, video = -1, audio = -1;
    Zentro::AVMovieInfo* movie = nullptr;
    if (Zentro::IAVSource* source =
            host->OpenSource(path.c_str(), "", &first, &video, &audio, &movie))
    {
        Zentro::AVReadResult result;
        for (int i = 0; i < 8; ++i)
        {
            Zentro::InitReadResult(&result);
            if (!source->ReadFrame(&result, 0, 0))
                break;
        }
        source->Seek(source->GetDuration() / 2);
        Zentro::InitReadResult(&result);
        source->ReadFrame(&result, 0, 0);
        source->Release();
    }
    GetKeltoException()->ClearError();
    return 0;
}
