// Recording what a source delivers.
#include "frame_log.h"

#include <cstring>

#include "tests/media/test_media.h"

namespace IntegrationSupport
{
namespace
{

// Copies the bytes with memcpy because p can point at an unaligned sample. Integers are divided by
// their full scale, so a stored S16 value of 16384 becomes 0.5 and -32768 becomes -1.0, while
// 32767 stays just below 1. A format without a case gives 0, so a kept channel in that format has
// the right length but reads as silence.
float SampleAsFloat(uint32_t format, const uint8_t* p)
{
    switch (format)
    {
    case Zentro::kSampleS16:
    {
        int16_t v;
        std::memcpy(&v, p, sizeof(v));
        return v / 32768.0f;
    }
    case Zentro::kSampleS32:
    {
        int32_t v;
        std::memcpy(&v, p, sizeof(v));
        // The division is done in double, which holds a 32-bit integer exactly; rounding happens
        // once, on narrowing to float.
        return static_cast<float>(v / 2147483648.0);
    }
    case Zentro::kSampleF32:
    {
        float v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }
    case Zentro::kSampleF64:
    {
        double v;
        std::memcpy(&v, p, sizeof(v));
        return static_cast<float>(v);
    }
    default:
        return 0.0f;
    }
}

void KeepFirstChannel(Zentro::IRawAudioFrame* frame, FrameRecord* r)
{
    const uint32_t format = frame->GetSampleFormat();
    const uint32_t bps = Zentro::BytesPerSample(format);
    // Distance between two samples of channel 0: for stereo S16 it is 4 bytes when interleaved and
    // 2 when planar.
    const uint32_t step = frame->IsInterleaved() ? bps * frame->GetChannels() : bps;
    uint32_t size = 0;
    const uint8_t* plane = frame->GetPlane(0, &size);
    // A null plane keeps nothing, and the loop ends before a sample that would cross the plane's
    // end. With size 10, step 4 and 2-byte samples, samples 0 to 2 fit (8 + 2 = 10) and sample 3
    // does not. The cast keeps the offset from wrapping at 32 bits.
    for (uint32_t i = 0; plane && i < r->samples && static_cast<size_t>(i) * step + bps <= size;
         ++i)
        r->first_channel.push_back(SampleAsFloat(format, plane + static_cast<size_t>(i) * step));
}

} // namespace

uint64_t PictureHash(Zentro::IRawVideoFrame* frame)
{
    // The start value and the multiplier below are the 64-bit FNV constants; the product is meant
    // to wrap.
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t plane = 0; plane < frame->GetPlaneCount(); ++plane)
    {
        uint32_t row_bytes = 0, pitch = 0, rows = 0;
        const uint8_t* data = frame->GetPlaneInfo(plane, &row_bytes, &pitch, &rows);
        for (uint32_t y = 0; data && y < rows; ++y)
            for (uint32_t x = 0; x < row_bytes; ++x)
            {
                // Rows are stepped by pitch but hashed only up to row_bytes, so padding does not
                // count and equal pictures with different pitches get equal hashes.
                hash ^= data[static_cast<size_t>(y) * pitch + x];
                hash *= 1099511628211ull;
            }
    }
    return hash;
}

FrameRecord Describe(const Zentro::AVReadResult& result, bool keep_samples)
{
    // Fields that do not belong to the delivered kind keep their defaults from FrameRecord. The
    // kind alone decides which interface the frame pointer is cast to, so the two must agree.
    FrameRecord r;
    r.kind = result.kind;
    r.stream_index = static_cast<int32_t>(result.stream_index);
    if (result.kind == Zentro::kStreamVideo)
    {
        auto* frame = static_cast<Zentro::IRawVideoFrame*>(result.frame);
        r.time_ms = frame->GetTime();
        r.duration_ms = frame->GetFrameDuration();
        r.number = TestMedia::ReadFrameNumber(frame);
        uint32_t row_bytes = 0, pitch = 0, rows = 0;
        const uint8_t* data = frame->GetPlaneInfo(0, &row_bytes, &pitch, &rows);
        r.fingerprint = data ? TestMedia::Fingerprint(data, pitch, rows) : 0;
        r.picture_hash = PictureHash(frame);
        r.interlaced = frame->IsInterlaced(&r.top_field_first);
    }
    else if (result.kind == Zentro::kStreamAudio)
    {
        auto* frame = static_cast<Zentro::IRawAudioFrame*>(result.frame);
        r.timestamp = frame->GetTimestamp();
        r.samples = frame->GetSampleCount();
        r.first_position = TestMedia::SamplePositionOf(frame, 0);
        if (keep_samples)
            KeepFirstChannel(frame, &r);
    }
    else if (result.kind == Zentro::kStreamSubtitle)
    {
        auto* frame = static_cast<Zentro::IAVSubtitleFrame*>(result.frame);
        r.time_ms = frame->GetTime();
        r.duration_ms = frame->GetDuration();
        r.text = frame->GetText();
    }
    return r;
}

bool ReadOne(Zentro::IAVSource* source, int32_t wanted_kind, FrameRecord* record, bool keep_samples)
{
    Zentro::AVReadResult result;
    Zentro::InitReadResult(&result);
    // On failure the caller's record is left as it was.
    if (!source->ReadFrame(&result, wanted_kind, -1) || !result.frame)
        return false;
    *record = Describe(result, keep_samples);
    return true;
}

std::vector<FrameRecord> ReadAll(Zentro::IAVSource* source, int32_t wanted_kind, bool keep_samples,
                                 size_t limit)
{
    std::vector<FrameRecord> records;
    FrameRecord r;
    // The limit is tested before reading, so no frame is taken from the source and then dropped.
    // Moving from r is fine because ReadOne assigns a whole new record before the next push.
    while (records.size() < limit && ReadOne(source, wanted_kind, &r, keep_samples))
        records.push_back(std::move(r));
    return records;
}

} // namespace IntegrationSupport
