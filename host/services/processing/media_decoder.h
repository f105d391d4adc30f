// Decodes the video stream of a picture or clip file (anything libavformat opens: PNG, JPEG
// through image2, or a movie) and turns its frames into RGBA or gray pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "host/overlay/rgba_picture.h"
#include "host/services/av_pointers.h"
#include "host/zentro/media_input.h"

namespace HostServices
{

// An 8-bit single-channel picture (masks).
struct GrayPicture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // width * height, rows without padding
};

class CMediaDecoder
{
public:
    // Opens path (under rules, host/zentro/media_input.h) and its best video stream; throws
    // (kErrHostOpenFailed, kErrHostNoStream, kErrHostDecoder) with the path in the message when
    // that fails.
    CMediaDecoder(const std::string& path, const Zentro::MediaInputRules& rules);

    // The next decoded frame (owned by the decoder, valid until the next call), or null at the
    // end of the stream. Its best-effort time in ms is written to *ms.
    AVFrame* Next(int64_t* ms);
    // Restarts decoding at the first frame.
    void Rewind();
    // The stream's length in ms, 0 when unknown.
    int64_t DurationMs() const;
    // The stream's frame interval in ms from its frame rate; 40 when unknown.
    int64_t FrameDurationMs() const;
    // Whether the file is a single picture (read by an image demuxer) rather than a movie.
    bool IsStillImage() const;
    const std::string& Path() const { return path_; }
    AVRational TimeBase() const { return format_->streams[stream_]->time_base; }

    // The frame converted to RGBA (or gray), scaled to w x h (0: the frame's own size).
    static Tevlin::RgbaPicture ToRgba(const AVFrame* frame, int32_t w, int32_t h);
    static GrayPicture ToGray(const AVFrame* frame, int32_t w, int32_t h);

    // The first picture of a file; throws as the constructor, or when it has no frame.
    static Tevlin::RgbaPicture LoadPicture(const std::string& path,
                                           const Zentro::MediaInputRules& rules);
    static GrayPicture LoadMask(const std::string& path, const Zentro::MediaInputRules& rules);

private:
    std::string path_;
    InputPtr format_;
    CodecContextPtr codec_;
    PacketPtr packet_;
    FramePtr frame_;
    int stream_ = -1;
    bool draining_ = false;
};

// RGBA picture scaled to w x h with bilinear filtering (w, h > 0).
Tevlin::RgbaPicture ScaleRgba(const Tevlin::RgbaPicture& picture, int32_t w, int32_t h);
// Gray picture scaled to w x h.
GrayPicture ScaleGray(const GrayPicture& picture, int32_t w, int32_t h);

} // namespace HostServices
