// CImageAVSource: a still picture played as video. It repeats the picture every frame duration
// (property 3, default 40 ms) from 0 up to its length (property 2); frame k is shown at k x
// frame duration. A still has no length of its own: until property 2 sets one, the picture
// comes for as long as it is read (up to the longest length any clip counts, 2^31-1 ms), so that
// an item plays it for its trim, however long, and GetDuration answers the default length,
// 5000 ms, for a reader that is told no end. Each frame is a new reference to the one decoded
// picture. It answers "IAVSourceSetProperty" (properties 2 and 3, values in ms, > 0) and
// "avsourceextinterface" (one video selection of stream 0).
#pragma once

#include <cstdint>
#include <string>

#include "host/services/av_pointers.h"
#include "host/services/frame_delivery.h"
#include "host/services/movie_catalog.h"
#include "zentro/interfaces.h"

namespace HostServices
{

class CImageAVSource final : public Zentro::IAVSource,
                             public Zentro::IAVSourcePropertySet,
                             public Zentro::IAVSourceExt
{
public:
    static constexpr uint32_t kDefaultLengthMs = 5000;
    static constexpr uint32_t kDefaultFrameMs = 40;
    enum : int32_t
    {
        kPropertyLength = 2,
        kPropertyFrameDuration = 3,
    };

    // picture: a reference to the decoded still; codec_name: its coding ("png", ...).
    CImageAVSource(FramePtr picture, const std::string& codec_name);

    // The movie description handed out by OpenSource; owned by the source.
    Zentro::AVMovieInfo* MovieInfo() { return &movie_.info; }

    void* QueryInterface(const char* name) override;
    void Release() override;
    bool Seek(uint32_t ms) override;
    bool IsSeekable() override { return true; }
    bool QueryFeature() override { return false; }
    uint32_t GetDuration() override { return length_ms_ != 0 ? length_ms_ : kDefaultLengthMs; }
    uint32_t GetPosition() override { return position_ms_; }
    bool ReadFrame(Zentro::AVReadResult* result, int32_t wanted_kind, int32_t extra) override;
    bool IsEnd() override { return end_; }
    void GetStreams(uint32_t* has_video, uint32_t* has_audio) override;

    bool SetProperty(int32_t id, int32_t value) override;

    uint32_t GetSelectedStreamId(uint32_t value, int32_t* out) override;
    bool GetSelectionKind(uint32_t value, int32_t* out) override;
    bool GetSelectionPosition(uint32_t value, int32_t* out) override;
    uint32_t GetSelectionCount(uint32_t value, int32_t* out) override;

private:
    uint64_t FrameTime(uint64_t index) const { return index * frame_ms_; }
    // Where the frames end: the length set, else the longest length.
    uint32_t End() const;

    FramePtr picture_;
    uint32_t length_ms_ = 0; // 0: none set
    uint32_t frame_ms_ = kDefaultFrameMs;
    uint64_t next_frame_ = 0;
    uint32_t position_ms_ = 0;
    bool end_ = false;
    CFrameDelivery delivery_;
    MovieInfoHolder movie_;
};

// Fills info (zeroed or reset) with the description of a still: movie 0, one video stream 0
// of the default frame duration and no length (0). Texts malloc'ed (ResetMovieInfo).
void DescribeStill(const AVFrame* picture, const std::string& codec_name,
                   Zentro::AVMovieInfo* info);

} // namespace HostServices
