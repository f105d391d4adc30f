// The media the test suite generates for itself (cliprow-testmedia OUTDIR), their parameters,
// and the helpers that read back what every picture and every sample carries.
//
// Pictures (luma plane, 8-bit): a mid-grey background; in the top-right corner a 4 x 4 grid of
// 16 x 16 blocks, black (16) or white (235), holding the frame number (bits 0..11) and a check
// nibble (bits 12..15), readable after lossy coding; a diagonal line whose pixels make the frame
// fingerprint (sum of data[i * pitch + i] for i < min(300, rows)) equal to
// ExpectedFingerprint(frame, rows), distinct per frame; a moving bar so that consecutive frames
// differ and B-frames carry real motion. H.264 clips are coded lossless, so decoded pictures
// equal the drawn ones bit for bit.
//
// Audio: "position" PCM tracks (signed 16-bit, two channels, 20 ms packets) carry the sample
// position exactly: left = position & 0x7FFF, right = (position >> 15) & 0x7FFF. AAC tracks carry
// a sine whose frequency steps every 100 ms (ToneFrequency); use them for timing, not for exact
// content. Every stream of every clip starts at time 0; an AAC track begins with the encoder's
// 1024 priming samples, so tone sample k plays at sample position k + 1024 and the track is
// up to two frames longer than audio_ms. Matroska stores milliseconds: AAC frame times there
// are rounded to the millisecond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zentro/interfaces.h"

namespace TestMedia
{

enum class AudioCoding
{
    kNone,
    kAac,         // lossy tone track
    kPcmPosition, // lossless track carrying the sample position
};

enum class Container
{
    kMp4,
    kMov,
    kMkv,
    kMpegTs,
};

// One program (movie) of a generated clip. Times are exact: every frame time in ms is an
// integer (FrameTimeMs).
struct ProgramInfo
{
    int32_t program_id;   // movie id the FFmpeg importer reports (0 without programs)
    bool has_video;       //
    uint32_t width;       //
    uint32_t height;      //
    uint32_t fps_num;     // rate num/den (VFR clips: 25/1 written as the nominal rate)
    uint32_t fps_den;     //
    uint32_t frames;      // number of video frames
    AudioCoding audio;    //
    uint32_t sample_rate; //
    uint32_t channels;    //
    uint32_t audio_ms;    // length of the audio track in ms
};

struct ClipInfo
{
    const char* file;       // name in the media directory
    Container container;    //
    uint32_t gop;           // key frame interval in frames
    uint32_t b_frames;      // maximum consecutive B-frames
    bool interlaced;        // top field first, coded as fields
    bool vfr;               // frame durations follow VfrDurationMs
    bool lossless;          // video coded lossless (all test clips; benchmark clips are not)
    uint32_t program_count; // 1, or the number of programs (movies) of an MPEG-TS
    ProgramInfo programs[2];
    bool subtitles; // a SubRip stream holding kSubtitleCues after the other streams
    // The first frames repeat frame 0's picture (number and fingerprint), as a still title or
    // colour bars do before a programme starts.
    uint32_t still_lead_in = 0;
    bool forced_b_frames = false; // b_frames B-frames between every two reference pictures
};

// ---- the generated clips -----------------------------------------------------------------
// 3 s, key frame every 12, two B-frames, AAC tone.
extern const ClipInfo kShortGopMp4;
extern const ClipInfo kShortGopMkv;
// 10 s, one key frame every 250 frames (one GOP), three B-frames with pyramid, AAC tone.
extern const ClipInfo kLongGopMp4;
// The same picture with the position PCM track: for exact seek checks on audio.
extern const ClipInfo kLongGopMkv;
// 10 s, one GOP, three B-frames with pyramid in every group (only the middle one is a
// reference), position PCM: for pre-roll that skips non-reference pictures. Lossy (lossless
// coding keeps no B-frames), so not among AllClips.
extern const ClipInfo kBFramesMkv;
// 4 s, position PCM in QuickTime.
extern const ClipInfo kPcmPositionMov;
// 4 s MPEG-TS with two programs: 1 (320x240, AAC 48 kHz stereo), 2 (160x120, AAC 44.1 kHz
// mono). Streams are numbered program 1 first (video, audio), then program 2.
extern const ClipInfo kTwoProgramsTs;
// 2 s, interlaced top field first.
extern const ClipInfo kInterlacedMkv;
// 4 s of variable frame durations (VfrDurationMs), position PCM.
extern const ClipInfo kVfrMkv;
// 2 s without audio.
extern const ClipInfo kVideoOnlyMp4;
// 3 s AAC without video.
extern const ClipInfo kAudioOnlyM4a;
// 3 s, H.264 + AAC + one SubRip subtitle stream holding kSubtitleCues (stream index 2).
extern const ClipInfo kSubtitledMkv;

// Every clip above, for tables of cases.
const std::vector<const ClipInfo*>& AllClips();

// 3 s video-only clips at 23.976, 29.97, 30, 50 and 59.94 fps, for cuts between
// frame rates. Frame n's time is FrameTimeMs (truncated to the ms, as the host reports it).
extern const ClipInfo kRate23976Mp4;
extern const ClipInfo kRate2997Mp4;
extern const ClipInfo kRate30Mp4;
extern const ClipInfo kRate50Mp4;
extern const ClipInfo kRate5994Mp4;
const std::vector<const ClipInfo*>& RateClips();
// The same rates as 4 s QuickTime clips (50 fps: Matroska) with position PCM, for timelines
// that mix rates with sound. Frame n is at trunc(n x 1000 x den / num) ms.
extern const ClipInfo kRate23976Mov;
extern const ClipInfo kRate2997Mov;
extern const ClipInfo kRate30Mov;
extern const ClipInfo kRate50Mkv;
extern const ClipInfo kRate5994Mov;
const std::vector<const ClipInfo*>& SoundRateClips();

// 4 s, position PCM, whose first 40 frames (1.6 s) all show frame 0's picture.
extern const ClipInfo kStillLeadInMkv;

// ---- stills, subtitle files, bad input --------------------------------------------------
constexpr uint32_t kStillWidth = 320;
constexpr uint32_t kStillHeight = 240;
constexpr int32_t kStillFrameNumber = 42; // the number drawn in every still
extern const char* const kStillPng;       // RGB24, grey pixels (R = G = B = the luma above)
extern const char* const kStillJpeg;      // lossy: the number reads back, the fingerprint not
extern const char* const kStillBmp;       // BGR24, grey pixels

struct SubtitleCue
{
    int32_t start_ms;
    int32_t end_ms;
    const char* text;
};
constexpr size_t kSubtitleCueCount = 3;
extern const SubtitleCue kSubtitleCues[kSubtitleCueCount];
extern const char* const kSubtitlesSrt; // kSubtitleCues as SubRip
extern const char* const kSubtitlesAss; // kSubtitleCues as ASS dialogue lines

extern const char* const kEmptyFile;        // zero bytes, named .mp4
extern const char* const kTextFile;         // plain text, named .mp4
extern const char* const kTruncatedMp4;     // first third of kShortGopMp4 (no index)
extern const char* const kUnsupportedCodec; // WAV whose format tag no decoder knows

// ---- timing --------------------------------------------------------------------------------
// Duration of frame n of a VFR clip: 40, 40, 80, 20, 60 ms, repeating.
uint32_t VfrDurationMs(uint32_t frame);
// Presentation time of frame n in ms from the stream start.
int32_t FrameTimeMs(const ClipInfo& clip, uint32_t frame);
// Duration of the video of a program in ms (end of its last frame).
uint32_t VideoDurationMs(const ClipInfo& clip, uint32_t program = 0);
// Index of the first frame whose time is >= ms; frames when none is.
uint32_t FirstFrameAtOrAfter(const ClipInfo& clip, int32_t ms);
// Frequency of the AAC tone at a sample position.
double ToneFrequency(int64_t position, uint32_t sample_rate);

// ---- pictures --------------------------------------------------------------------------------
// Luma value the pattern puts at (x, y) of frame n on a width x height picture.
uint8_t PatternLuma(uint32_t frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// The fingerprint a picture of frame n with that many rows has.
uint64_t ExpectedFingerprint(uint32_t frame, uint32_t rows);
// sum of data[i * pitch + i] for i < min(300, rows).
uint64_t Fingerprint(const uint8_t* data, uint32_t pitch, uint32_t rows);
// Frame number from a luma (or grey packed, bytes_per_pixel > 1) plane; -1 when the blocks do
// not hold a valid number.
int32_t ReadFrameNumber(const uint8_t* data, uint32_t pitch, uint32_t width, uint32_t height,
                        uint32_t bytes_per_pixel = 1);
// The same on a host video frame (plane 0; packed RGB/BGR formats read the first component).
int32_t ReadFrameNumber(Zentro::IRawVideoFrame* frame);

// ---- audio ---------------------------------------------------------------------------------
// Sample position carried by a (left, right) pair of a position track.
int64_t DecodeSamplePosition(int16_t left, int16_t right);
// The pair a position track holds at a sample position.
void EncodeSamplePosition(int64_t position, int16_t* left, int16_t* right);
// Position carried by sample `index` of a host audio frame of a position track (formats S16,
// S32, F32, F64, interleaved or planar, at least two channels); -1 when it cannot be read.
int64_t SamplePositionOf(Zentro::IRawAudioFrame* frame, uint32_t index);

// ---- generation ------------------------------------------------------------------------------
// Writes every file above into dir (created when missing). Throws std::runtime_error.
void GenerateAll(const std::string& dir);
// Writes one clip to path (the benchmark's own clips use this with other sizes).
void GenerateClip(const ClipInfo& clip, const std::string& path);
// dir + "/" + name.
std::string MediaPath(const std::string& dir, const char* name);

} // namespace TestMedia
