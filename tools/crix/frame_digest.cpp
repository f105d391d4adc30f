/*
 * Reduces delivered frames to short values that can be compared. The MD5 functions walk the planes
 * in order and feed only the bytes that carry picture or sound to one running digest; FrameFeature
 * reads the first plane alone and leaves the sum to PlaneFingerprint. Sizes and formats are not
 * hashed, so equal digests speak for equal bytes in the same order, not for equal dimensions.
 */
#include "tools/crix/frame_digest.h"

#include <algorithm>
#include <memory>

#include "host/zentro/av_handles.h"
#include "tools/crix/crix_error.h"
#include "utils/frame_fingerprint.h"
#include "zentro/error_codes.h"
#include "zentro/records.h"

extern "C"
{
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

namespace Crix
{

namespace
{

// One object serves one digest: Hex finishes the context, so it is called once, after the last
// Update.
class Md5
{
public:
    Md5() : context_(av_md5_alloc())
    {
        if (!context_)
            throw CommandError(Zentro::kErrHostFFmpeg, "av_md5_alloc: out of memory");
        av_md5_init(context_.get());
    }
    void Update(const uint8_t* data, size_t size) { av_md5_update(context_.get(), data, size); }
    std::string Hex()
    {
        uint8_t digest[16];
        av_md5_final(context_.get(), digest);
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t byte : digest)
        {
            // High half first, so the byte 0x3f becomes "3f".
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        return hex;
    }

private:
    Zentro::Md5Ptr context_;
};

} // namespace

std::string VideoFrameMd5(Zentro::IRawVideoFrame* frame)
{
    Md5 md5;
    const uint32_t planes = frame->GetPlaneCount();
    for (uint32_t p = 0; p < planes; ++p)
    {
        uint32_t row_bytes = 0;
        uint32_t pitch = 0;
        uint32_t rows = 0;
        const uint8_t* data = frame->GetPlaneInfo(p, &row_bytes, &pitch, &rows);
        // With a pitch of 64 and row_bytes of 50, each step hashes 50 bytes and jumps the 14 of
        // padding, which may differ between otherwise equal frames. The offset is computed in
        // size_t because y * pitch could wrap in 32 bits. A plane without data adds nothing.
        for (uint32_t y = 0; data && y < rows; ++y)
            md5.Update(data + static_cast<size_t>(y) * pitch, row_bytes);
    }
    return md5.Hex();
}

std::string AudioFrameMd5(Zentro::IRawAudioFrame* frame)
{
    // The whole frame goes through the range version, so a range that covers the frame gives the
    // same digest.
    return AudioFrameMd5(frame, 0, frame->GetSampleCount());
}

std::string AudioFrameMd5(Zentro::IRawAudioFrame* frame, uint32_t first, uint32_t count)
{
    Md5 md5;
    const bool planar = !frame->IsInterleaved();
    const uint32_t planes = planar ? frame->GetChannels() : 1;
    const uint32_t samples = frame->GetSampleCount();
    // first is clipped before count, so samples - first cannot wrap below zero. Of 1024 samples,
    // first 1000 and count 100 leave 24; first 2000 leaves none, and the result is the MD5 of no
    // data.
    first = std::min(first, samples);
    count = std::min(count, samples - first);
    // Bytes from one sample frame to the next within a plane: 2 for planar 16-bit sound, 4 for
    // interleaved 16-bit stereo. In the latter, first 10 and count 5 cover bytes 40 to 60.
    const size_t stride =
        Zentro::BytesPerSample(frame->GetSampleFormat()) * (planar ? 1 : frame->GetChannels());
    const size_t begin = stride * first;
    const size_t end = stride * (static_cast<size_t>(first) + count);
    for (uint32_t p = 0; p < planes; ++p)
    {
        uint32_t size = 0;
        const uint8_t* data = frame->GetPlane(p, &size);
        // The plane's reported size may exceed the samples in use or fall short of the range, so
        // the smaller end wins. As begin is below size and not above end, the difference cannot go
        // negative.
        if (data && begin < size)
            md5.Update(data + begin, std::min<size_t>(size, end) - begin);
    }
    return md5.Hex();
}

int32_t FrameFeature(Zentro::IRawVideoFrame* frame)
{
    uint32_t row_bytes = 0;
    uint32_t pitch = 0;
    uint32_t rows = 0;
    const uint8_t* data = frame->GetPlaneInfo(0, &row_bytes, &pitch, &rows);
    // Unlike the digests, which skip a plane without data, this refuses: a made-up number could be
    // mistaken for a real fingerprint.
    if (!data)
        throw CommandError(Zentro::kErrHostUnsupported, "the frame holds no picture");
    return static_cast<int32_t>(Zentro::PlaneFingerprint(data, pitch, rows));
}

} // namespace Crix
