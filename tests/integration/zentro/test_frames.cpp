/*
 * Builds pictures byte by byte from a pattern function and reads them back through the frame
 * interface, so tests can compare results without knowing a frame's padding. For sound, a test
 * frame keeps zero-filled byte planes; writing and reading a sample share one address calculation
 * and pass through little-endian byte order, reversed for big-endian frames. The code counts on a
 * little-endian host. Reads that find no data give marker values or an empty result instead of
 * failing, so the mistake shows up in the test's comparison.
 */
#include "test_frames.h"

#include <algorithm>
#include <cstring>

#include "zentro/kglobal.h"
#include "zentro/records.h"

// The FFmpeg headers declare C functions, which need C linkage to be found when linking from C++.
extern "C"
{
#include <libavutil/imgutils.h>
}

namespace ZentroTest
{

using namespace Zentro;

AVFramePtr MakePicture(AVPixelFormat format, int width, int height, const BytePattern& pattern)
{
    AVFramePtr frame = CAVVideoFrame::AllocateAV(format, width, height);
    const int planes = av_pix_fmt_count_planes(format);
    for (int p = 0; p < planes; ++p)
    {
        // This is the row's length in bytes without padding, so the pattern's x counts bytes, not
        // pixels: a BGRA row of 10 pixels calls it for x = 0 to 39. Padding up to linesize is not
        // written.
        const int bytes = av_image_get_linesize(format, width, p);
        const int rows = CAVVideoFrame::PlaneRows(frame.get(), p);
        for (int y = 0; y < rows; ++y)
        {
            for (int x = 0; x < bytes; ++x)
                frame->data[p][y * frame->linesize[p] + x] = pattern(p, x, y);
        }
    }
    return frame;
}

std::unique_ptr<CAVVideoFrame> MakeVideoFrame(AVPixelFormat format, int width, int height,
                                              const BytePattern& pattern)
{
    return std::make_unique<CAVVideoFrame>(MakePicture(format, width, height, pattern));
}

std::unique_ptr<CAVVideoFrame> MakeFlatYuv(AVPixelFormat format, int width, int height, uint8_t y,
                                           uint8_t u, uint8_t v)
{
    // NV12 is the one format treated as semi-planar. Its plane 1 alternates U and V, so even byte
    // columns take u and odd ones v.
    const bool semi_planar = format == AV_PIX_FMT_NV12;
    return MakeVideoFrame(format, width, height,
                          [=](int plane, int x, int) -> uint8_t
                          {
                              if (plane == 0)
                                  return y;
                              if (semi_planar)
                                  return (x & 1) ? v : u;
                              return plane == 1 ? u : v;
                          });
}

uint8_t ByteAt(IRawVideoFrame* frame, int plane, int byte_x, int y)
{
    uint32_t row_bytes = 0;
    uint32_t pitch = 0;
    uint32_t rows = 0;
    const uint8_t* data = frame->GetPlaneInfo(uint32_t(plane), &row_bytes, &pitch, &rows);
    // Negative positions are tested before the casts, which would turn them into large unsigned
    // numbers. The limit is row_bytes and not pitch, so padding also counts as outside.
    if (!data || byte_x < 0 || uint32_t(byte_x) >= row_bytes || y < 0 || uint32_t(y) >= rows)
        return 0xEE; // a value no test expects
    return data[size_t(y) * pitch + size_t(byte_x)];
}

std::vector<uint8_t> PlaneBytes(IRawVideoFrame* frame, int plane)
{
    uint32_t row_bytes = 0;
    uint32_t pitch = 0;
    uint32_t rows = 0;
    const uint8_t* data = frame->GetPlaneInfo(uint32_t(plane), &row_bytes, &pitch, &rows);
    std::vector<uint8_t> out;
    // A null plane skips the loop and gives an empty vector.
    for (uint32_t y = 0; data && y < rows; ++y)
        out.insert(out.end(), data + y * pitch, data + y * pitch + row_bytes);
    return out;
}

CTestAudioFrame::CTestAudioFrame(uint32_t format, uint32_t rate, uint32_t channels,
                                 bool interleaved, bool little_endian, uint32_t samples)
    : format_(format), rate_(rate), channels_(channels), little_endian_(little_endian),
      samples_(samples)
{
    const uint32_t size = BytesPerSample(format);
    // One channel is stored the same way packed or planar, so it always gets a single plane, and
    // IsInterleaved then reports true for it. Stereo with 100 samples of 2 bytes gets one plane of
    // 400 bytes when interleaved, or two of 200.
    if (interleaved || channels == 1)
        planes_.assign(1, std::vector<uint8_t>(size_t(samples) * channels * size));
    else
        planes_.assign(channels, std::vector<uint8_t>(size_t(samples) * size));
}

uint8_t* CTestAudioFrame::GetPlane(uint32_t index, uint32_t* size)
{
    // On failure *size is left as it was, so callers should set it beforehand, as SampleAddress
    // does.
    if (!size || index >= planes_.size())
        return nullptr;
    *size = uint32_t(planes_[index].size());
    return planes_[index].data();
}

namespace
{

// Where sample (c, i) of a frame starts, or null.
uint8_t* SampleAddress(IRawAudioFrame* frame, uint32_t c, uint32_t i)
{
    const uint32_t size = BytesPerSample(frame->GetSampleFormat());
    uint32_t bytes = 0;
    if (frame->IsInterleaved())
    {
        uint8_t* data = frame->GetPlane(0, &bytes);
        // Sample 3 of channel 1 in 16-bit stereo starts at (3 * 2 + 1) * 2 = 14. The whole sample
        // must fit in the plane, hence the test on at + size. c has to be below the channel count.
        const size_t at = (size_t(i) * frame->GetChannels() + c) * size;
        return data && at + size <= bytes ? data + at : nullptr;
    }
    uint8_t* data = frame->GetPlane(c, &bytes);
    const size_t at = size_t(i) * size;
    return data && at + size <= bytes ? data + at : nullptr;
}

// The sample's bytes in little-endian order.
void ReadOrdered(IRawAudioFrame* frame, const uint8_t* at, uint8_t* out, uint32_t size)
{
    // The reversal is done on the copy, so the frame's own bytes stay as they are.
    std::memcpy(out, at, size);
    if (!frame->IsLittleEndian())
        std::reverse(out, out + size);
}

} // namespace

void CTestAudioFrame::SetSample(uint32_t c, uint32_t i, double value)
{
    uint8_t bytes[8] = {};
    const uint32_t size = BytesPerSample(format_);
    switch (format_)
    {
    case kSampleF32:
    {
        const float f = float(value);
        std::memcpy(bytes, &f, 4);
        break;
    }
    case kSampleF64:
        std::memcpy(bytes, &value, 8);
        break;
    default:
    {
        // The fraction is cut off and the lowest size bytes are kept, which serves signed and
        // unsigned formats alike: -2 in 16 bits is stored as FE FF, 40000 as 40 9C.
        const int64_t v = int64_t(value);
        std::memcpy(bytes, &v, size); // little-endian host
        break;
    }
    }
    if (!little_endian_)
        std::reverse(bytes, bytes + size);
    // c and i must name a sample the frame holds.
    std::memcpy(SampleAddress(this, c, i), bytes, size);
}

namespace
{

// A sample of T from its bytes in native order.
template <typename T> T Load(const uint8_t* bytes)
{
    T value;
    // Copying avoids reading a T through a byte pointer that may not be aligned for it.
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

} // namespace

double SampleAt(IRawAudioFrame* frame, uint32_t c, uint32_t i)
{
    const uint32_t format = frame->GetSampleFormat();
    const uint32_t size = BytesPerSample(format);
    const uint8_t* at = SampleAddress(frame, c, i);
    // No integer or 32-bit float sample can equal -1e300, so a missing sample or unlisted format
    // stands out.
    if (!at)
        return -1e300;
    uint8_t b[8] = {};
    ReadOrdered(frame, at, b, size);
    switch (format)
    {
    case kSampleS8:
        return int8_t(b[0]);
    case kSampleU8:
        return b[0];
    case kSampleS16:
        // The bytes are joined as unsigned and then cast, which restores the sign: FE FF gives
        // 0xFFFE, read as -2 here and as 65534 for kSampleU16.
        return int16_t(uint16_t(b[0] | b[1] << 8));
    case kSampleU16:
        return uint16_t(b[0] | b[1] << 8);
    case kSampleOpaque32A:
    case kSampleS32:
        return Load<int32_t>(b);
    case kSampleU32:
        return Load<uint32_t>(b);
    case kSampleF32:
        return Load<float>(b);
    case kSampleF64:
        return Load<double>(b);
    default:
        return -1e300;
    }
}

uint32_t TakeErrorCode()
{
    IKeltoException* error = GetKeltoException();
    // The code has to be fetched before ClearError removes it.
    const uint32_t code = error->GetCode();
    error->ClearError();
    return code;
}

} // namespace ZentroTest
