// Pictures and sound built in memory for the A/V base library's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/zentro/av_handles.h"
#include "host/zentro/boundary_ptr.h"
#include "host/zentro/video_frame.h"
#include "zentro/interfaces.h"

namespace ZentroTest
{

// Value of a byte of a picture: plane, byte column within the row, row.
using BytePattern = std::function<uint8_t(int plane, int byte_x, int y)>;

// A picture of that format and size whose bytes are pattern(plane, x, y).
Zentro::AVFramePtr MakePicture(AVPixelFormat format, int width, int height,
                               const BytePattern& pattern);

// The same wrapped as a frame held by the test (Release does nothing).
std::unique_ptr<Zentro::CAVVideoFrame> MakeVideoFrame(AVPixelFormat format, int width, int height,
                                                      const BytePattern& pattern);

// A flat YUV picture (planar or semi-planar) of Y, U, V.
std::unique_ptr<Zentro::CAVVideoFrame> MakeFlatYuv(AVPixelFormat format, int width, int height,
                                                   uint8_t y, uint8_t u, uint8_t v);

uint8_t ByteAt(Zentro::IRawVideoFrame* frame, int plane, int byte_x, int y);

// Bytes of a plane through the frame's plane table, row by row without padding.
std::vector<uint8_t> PlaneBytes(Zentro::IRawVideoFrame* frame, int plane);

// Frames made for the caller.
using OwnedVideo = Zentro::BoundaryPtr<Zentro::IRawVideoFrame>;
using OwnedAudio = Zentro::BoundaryPtr<Zentro::IRawAudioFrame>;

// An IRawAudioFrame over plain byte planes in any format code and byte order: a frame of
// another implementation than the host's, as the plug-in hands them over.
class CTestAudioFrame : public Zentro::IRawAudioFrame
{
public:
    CTestAudioFrame(uint32_t format, uint32_t rate, uint32_t channels, bool interleaved,
                    bool little_endian, uint32_t samples);

    // Sets sample i of channel c from an integer or float value, in the frame's format and order.
    void SetSample(uint32_t c, uint32_t i, double value);

    uint32_t GetSampleFormat() override { return format_; }
    uint32_t GetSampleRate() override { return rate_; }
    uint32_t GetChannels() override { return channels_; }
    uint64_t GetChannelLayout() override { return layout_; }
    bool IsInterleaved() override { return planes_.size() == 1; }
    bool IsLittleEndian() override { return little_endian_; }
    uint32_t GetSampleCount() override { return samples_; }
    uint8_t* GetPlane(uint32_t index, uint32_t* size) override;
    int64_t GetTimestamp() override { return timestamp_; }
    void SetTimestamp(int64_t ts) override { timestamp_ = ts; }
    void Release() override {}
    Zentro::IRawAudioFrame* Clone() override { return nullptr; }

    void SetLayout(uint64_t layout) { layout_ = layout; }

private:
    uint32_t format_;
    uint32_t rate_;
    uint32_t channels_;
    bool little_endian_;
    uint32_t samples_;
    uint64_t layout_ = 0;
    int64_t timestamp_ = 0;
    std::vector<std::vector<uint8_t>> planes_;
};

// Sample i of channel c of any audio frame as a number (integers as stored, floats as read),
// honouring its format code, packing and byte order.
double SampleAt(Zentro::IRawAudioFrame* frame, uint32_t c, uint32_t i);

// The error object's code, then cleared.
uint32_t TakeErrorCode();

} // namespace ZentroTest
