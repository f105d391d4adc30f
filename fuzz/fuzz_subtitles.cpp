// Subtitle files of any content through the overlay library as playback uses it: read, parsed
// (SRT or ASS), made a libass track within the renderer's limits, rendered at a few times onto
// a small picture and blended.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "host/zentro/video_frame.h"
#include "zentro/host.h"
#include "zentro/overlay.h"
#include "zentro/pixel_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The renderer (and fontconfig) is made once: that is what playback does per item, too.
    static Zentro::IAVCaptionOverlay* overlay = CreateAVSubtitleOverlay("/etc/fonts/fonts.conf");
    static const std::string path = CliprowFuzz::WorkFile("input.sub");
    if (!overlay)
        return 0;
    CliprowFuzz::WriteBytes(path, data, size);
    overlay->Open(path.c_str());
    if (overlay->GetState() == Zentro::kOverlayReady)
    {
        for (int32_t ms : {0, 1000, 61000})
        {
            Zentro::CAVVideoFrame frame(
                Zentro::CAVVideoFrame::Allocate(Zentro::kPixYUV420P, 64, 48),
                Zentro::FrameOwner::kHolder);
            frame.SetTime(ms);
            overlay->Overlay(&frame);
        }
    }
    overlay->Reset();
    return 0;
}
