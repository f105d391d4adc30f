// The editing operations on the timeline's output settings.
#include "base/guard.h"
#include "timeline/cliprow_timeline.h"

namespace Zentro
{

// Zero passes on its own, apart from the range from kMinFrameRate to kMaxFrameRate, whose two ends
// are both accepted.
bool IsTimelineFrameRate(double fps)
{
    // Written so that a not-a-number fails too: every comparison with it is false.
    return fps == 0.0 || (fps >= kMinFrameRate && fps <= kMaxFrameRate);
}

bool CCliprowTimeLine::SetMode(int32_t new_mode)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             // Modes 0, 1 and 2 pass; -1 or 3 is refused ahead of the assignment,
                             // so the mode set earlier stays in place.
                             if (new_mode < 0 || new_mode > 2)
                                 CLIPROW_RAISE(kErrBadValue, "Bad timeline mode");
                             mode = new_mode;
                             return true;
                         });
}

int32_t CCliprowTimeLine::GetMode()
{
    return mode;
}

// Stores the three values unchecked. The frame rate that GetVideoFormat reports with them is set
// separately, through SetFrameRate.
bool CCliprowTimeLine::SetVideoFormat(uint16_t new_width, uint16_t new_height, int32_t new_pix_fmt)
{
    width = new_width;
    height = new_height;
    pix_fmt = new_pix_fmt;
    return true;
}

bool CCliprowTimeLine::GetVideoFormat(int32_t* out_width, int32_t* out_height, int32_t* out_pix_fmt,
                                      double* out_fps)
{
    // Each output pointer may be null, so a caller can ask for just the values it needs.
    if (out_width)
        *out_width = width;
    if (out_height)
        *out_height = height;
    if (out_pix_fmt)
        *out_pix_fmt = pix_fmt;
    if (out_fps)
        *out_fps = fps;
    return true;
}

bool CCliprowTimeLine::SetFrameRate(double new_fps)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             if (!IsTimelineFrameRate(new_fps))
                                 CLIPROW_RAISE(kErrBadValue, "Bad frame rate");
                             // Reached only with an accepted rate, so a refused one leaves fps as
                             // it was.
                             fps = new_fps;
                             return true;
                         });
}

bool CCliprowTimeLine::SetAudioFormat(uint16_t new_samplerate, uint16_t new_channels,
                                      uint8_t new_littlendian, int32_t new_sampleformat)
{
    samplerate = new_samplerate;
    channels = new_channels;
    // Any non-zero byte counts as true, so a 2 passed here comes back from GetAudioFormat as 1.
    littlendian = new_littlendian != 0;
    sampleformat = new_sampleformat;
    return true;
}

bool CCliprowTimeLine::GetAudioFormat(int32_t* out_samplerate, int32_t* out_channels,
                                      uint8_t* out_littlendian, int32_t* out_sampleformat)
{
    if (out_samplerate)
        *out_samplerate = samplerate;
    if (out_channels)
        *out_channels = channels;
    if (out_littlendian)
        *out_littlendian = littlendian ? 1 : 0;
    if (out_sampleformat)
        *out_sampleformat = sampleformat;
    return true;
}

void CCliprowTimeLine::SetReplaceAudio(const char* source, const char* importer, uint8_t loop)
{
    // A null pointer is stored as an empty string. Each call overwrites source, importer and loop
    // flag together, so nothing of an earlier replacement survives.
    replace_audio_source = source ? source : "";
    replace_audio_importer = importer ? importer : "";
    replace_audio_loop = loop != 0;
}

void CCliprowTimeLine::SetItemCallback(IItemCallback* callback)
{
    // There is one slot: a later call replaces the earlier callback.
    item_callback = callback;
}

} // namespace Zentro
