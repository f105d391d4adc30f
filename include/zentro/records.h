// Plain records and codes shared by the host and the plug-in.
//
// Field order is frozen. The byte offsets given in the comments are those of a 32-bit build,
// where they are checked by static_assert (layout_checks.h); records without pointers keep
// the same layout on 64-bit builds and are checked there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Zentro
{

// ---- stream kinds ------------------------------------------------------------------------
enum : uint32_t
{
    kStreamNone = 0,
    kStreamVideo = 1,
    kStreamAudio = 2,
    kStreamSubtitle = 3,
};

// ---- sample formats (one sample of one channel) ------------------------------------------
enum : uint32_t
{
    kSampleNone = 0, // no conversion wanted
    kSampleS8 = 1,
    kSampleU8 = 2,
    kSampleS16 = 3,
    kSampleU16 = 4,
    kSampleOpaque32A = 5, // 4-byte format that volume scaling leaves untouched (host: S24 in 32)
    kSampleOpaque32B = 6, // second such format (host: packed 24-bit in a 32-bit word, unused)
    kSampleS32 = 7,
    kSampleU32 = 8,
    kSampleF32 = 9,
    kSampleF64 = 10,
    kSampleFormatCount = 11,
};

// Bytes of one sample of one channel, indexed by sample format code; 0 for an unknown code.
inline uint32_t BytesPerSample(uint32_t format)
{
    static const uint8_t table[kSampleFormatCount] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 4, 8};
    return format < kSampleFormatCount ? table[format] : 0;
}

// The speaker mask (WAVEFORMATEXTENSIBLE bits, plus 0x20000000/0x40000000 for a stereo
// downmix pair) used for a channel count when no layout is given; 0 for 0, 9 and above 10.
inline uint64_t DefaultChannelLayout(uint32_t channels)
{
    switch (channels)
    {
    case 1:
        return 0x4;
    case 2:
        return 0x3;
    case 3:
        return 0x7;
    case 4:
        return 0x33;
    case 5:
        return 0x607;
    case 6:
        return 0x60F;
    case 7:
        return 0x70F;
    case 8:
        return 0x63F;
    case 10:
        return 0x6000063FULL;
    default:
        return 0;
    }
}

// ---- timeline modes (ICliprowTimeLine SetMode / GetMode; no other value is ever stored) ---
enum : int32_t
{
    kModeVideoAudio = 0,
    kModeVideoOnly = 1,
    kModeAudioOnly = 2,
};

// Whether a timeline of that mode plays video, and audio.
constexpr bool WantsVideo(int32_t mode)
{
    return mode == kModeVideoAudio || mode == kModeVideoOnly;
}
constexpr bool WantsAudio(int32_t mode)
{
    return mode == kModeVideoAudio || mode == kModeAudioOnly;
}

// ---- sentinels -----------------------------------------------------------------------------
constexpr int32_t kStreamNotChosen = -2; // nothing chosen: the caller picks
constexpr int32_t kStreamOff = -1;       // no stream of this kind
constexpr int32_t kNoFrameTime = INT32_MIN;
constexpr int64_t kNoTimestamp = INT64_MIN;

// Frame rates are (denominator, numerator); packed into 64 bits as denominator low.
inline uint64_t PackFrameRate(uint32_t den, uint32_t num)
{
    return (static_cast<uint64_t>(num) << 32) | den;
}
inline uint32_t FrameRateDen(uint64_t packed)
{
    return static_cast<uint32_t>(packed);
}
inline uint32_t FrameRateNum(uint64_t packed)
{
    return static_cast<uint32_t>(packed >> 32);
}

// ---- AVImporterInfo (20 bytes) -------------------------------------------------------------
struct AVImporterInfo
{
    uint32_t size;    //  0 size of the record in bytes
    const char* name; //  4 importer name
    uint32_t word8;   //  8
    uint32_t word12;  // 12
    uint32_t word16;  // 16
};

// ---- AVStreamInfo (88 bytes) ---------------------------------------------------------------
// Text fields are malloc'ed and freed by the owner of the record (ResetStreamInfo).
struct AVStreamInfo
{
    char* text0;                  //  0 unused (null)
    uint32_t kind;                //  4 kStreamVideo / kStreamAudio / kStreamSubtitle
    int32_t id;                   //  8 stream id, unique within the movie
    char* codec_name;             // 12 codec name
    uint32_t unused16;            // 16
    char* text20;                 // 20 unused (null)
    uint32_t width;               // 24 video
    uint32_t height;              // 28 video
    uint32_t rate_den;            // 32 video frame-rate denominator
    uint32_t rate_num;            // 36 video frame-rate numerator
    uint32_t aspect;              // 40 video aspect as the importer reports it
    uint32_t sample_rate;         // 44 audio
    uint32_t channels;            // 48 audio
    alignas(8) uint64_t unused56; // 56
    uint32_t unused64;            // 64
    alignas(8) double duration;   // 72 seconds
    uint32_t unused80;            // 80
};

// ---- AVMovieInfo (44 bytes) ----------------------------------------------------------------
struct AVTextPair
{
    char* first;
    char* second;
};
struct AVMovieListEntry
{
    uint32_t word0;
    uint32_t word1;
    char* text0;
    char* text1;
    char* text2;
};

struct AVMovieInfo
{
    char* text0;             //  0 unused (null)
    int32_t movie_id;        //  4
    uint32_t stream_count;   //  8
    AVStreamInfo* streams;   // 12 malloc'ed array of stream_count entries
    uint32_t list2_count;    // 16
    AVTextPair* list2;       // 20
    uint32_t list3_count;    // 24
    AVMovieListEntry* list3; // 28
    char* format_name;       // 32 "crix" for the plug-in's movie
    uint32_t unused36;       // 36
    uint32_t unused40;       // 40
};

// Frees the text fields and sets every field to zero.
inline void ResetStreamInfo(AVStreamInfo* info)
{
    std::free(info->text0);
    std::free(info->codec_name);
    std::free(info->text20);
    std::memset(info, 0, sizeof(*info));
}

// Frees the texts and the three lists (each entry reset first) and zeroes every field.
inline void ResetMovieInfo(AVMovieInfo* info)
{
    std::free(info->text0);
    std::free(info->format_name);
    for (uint32_t i = 0; info->streams && i < info->stream_count; ++i)
        ResetStreamInfo(&info->streams[i]);
    std::free(info->streams);
    for (uint32_t i = 0; info->list2 && i < info->list2_count; ++i)
    {
        std::free(info->list2[i].first);
        std::free(info->list2[i].second);
    }
    std::free(info->list2);
    for (uint32_t i = 0; info->list3 && i < info->list3_count; ++i)
    {
        std::free(info->list3[i].text0);
        std::free(info->list3[i].text1);
        std::free(info->list3[i].text2);
    }
    std::free(info->list3);
    std::memset(info, 0, sizeof(*info));
}

// ---- AVReadResult (24 bytes, packed to 4) --------------------------------------------------
#pragma pack(push, 4)
struct AVReadResult
{
    void* frame;          //  0 IRawVideoFrame* (kind 1), IRawAudioFrame* (kind 2), subtitle or
                          //    data frame; owned by the source until its next read
    int64_t stream_index; //  4 low 32 bits: position of the stream in the selection array
    uint8_t data_flag;    // 12 non-zero: a timed data object (IAVDataFrame)
    uint32_t start_marks; // 16 low 16 bits: no video since start/seek; high 16: no audio
    uint32_t kind;        // 20 kind of the delivered frame; 0 when nothing was delivered
};
#pragma pack(pop)

// Sets the initial values callers use before every ReadFrame.
inline void InitReadResult(AVReadResult* r)
{
    r->frame = nullptr;
    r->stream_index = -1;
    r->data_flag = 0;
    r->start_marks = 0xFFFFFFFFu;
    r->kind = 0;
}

// ---- AVStreamSelection (12 bytes) ----------------------------------------------------------
struct AVStreamSelection
{
    int32_t id;    // stream id; -1 = no stream of this kind
    uint32_t kind; // 1 video, 2 audio, 3 subtitle
    bool flag;     // travels as bit 29 of the number in a source description string
};

// ---- SourceInfo (40 bytes) -----------------------------------------------------------------
struct SourceInfo
{
    uint32_t org_duration;             //  0 ms
    uint32_t org_width;                //  4
    uint32_t org_height;               //  8
    alignas(8) uint64_t org_framerate; // 16 denominator low, numerator high
    uint32_t org_samplerate;           // 24
    uint32_t org_channels;             // 28
    uint32_t org_aspect;               // 32
};

// ---- TimeLineItemDesc (68 bytes: seventeen 32-bit words) -----------------------------------
struct TimeLineItemDesc
{
    const char* source;                 //  0
    const char* source_importer;        //  4 null for none
    const char* replace_audio_source;   //  8 null for none
    const char* replace_audio_importer; // 12 null for none
    uint32_t replace_audio_loop;        // 16 non-zero = on
    uint32_t trim_start;                // 20
    uint32_t trim_end;                  // 24
    uint32_t crop_left;                 // 28
    uint32_t crop_top;                  // 32
    uint32_t crop_right;                // 36
    uint32_t crop_bottom;               // 40
    uint32_t trim_start_feture;         // 44
    uint32_t trim_end_feture;           // 48
    uint32_t pad_left;                  // 52
    uint32_t pad_top;                   // 56
    uint32_t pad_right;                 // 60
    uint32_t pad_bottom;                // 64
};

// ---- WatermarkDesc (1084 bytes) ------------------------------------------------------------
constexpr size_t kWatermarkPathSize = 512;

struct WatermarkDesc
{
    int32_t watermark_item_offset;                               //    0
    int32_t duration;                                            //    4
    int32_t start;                                               //    8
    int32_t zIndex;                                              //   12
    uint32_t loop;                                               //   16 0 or 1
    int16_t x;                                                   //   20
    int16_t y;                                                   //   22
    int32_t xAlign;                                              //   24
    int32_t yAlign;                                              //   28
    uint16_t width;                                              //   32
    uint16_t height;                                             //   34
    char any_shape_watermark_mask_path[kWatermarkPathSize];      //   36
    char any_shape_watermark_mask_ring_path[kWatermarkPathSize]; //  548
    int32_t x_end;                                               // 1060
    int32_t y_end;                                               // 1064
    int32_t run_start_time;                                      // 1068
    int32_t run_end_time;                                        // 1072
    int32_t watermark_transparent_begin;                         // 1076
    int32_t watermark_transparent_end;                           // 1080
};

// ---- PlacementBlock (16 bytes) -------------------------------------------------------------
// For video effects all zero; for the watermark compositor {0, 0, 0, 0, 3, 0, w, h}, where
// w x h is the size of the frame after crop and pad (0 x 0 when the clip has no crop/pad).
struct PlacementBlock
{
    uint16_t value[8];
};

} // namespace Zentro

// Every build of either side checks the byte layout of the records above.
#include "zentro/layout_checks.h"
