// The media the test suite generates for itself (cliprow-testmedia OUTDIR), their parameters,
// and the helpers that read back what every picture and every sample carries.
//
// Pictures (luma plane, 8-bit): a mid-grey background; in the top-right corner a 4 x 4 grid of
// blocks, black (16) or white (235), holding the frame number (bits 0..11) and a check nibble
// (bits 12..15), readable after lossy coding; a diagonal line whose pixels make the frame
// fingerprint (sum of data[i * pitch + i] for i < min(300, rows)) equal to
// ExpectedFingerprint(frame, rows), distinct per frame; a moving bar so that consecutive frames
// differ and B-frames carry real motion. The blocks are 16 x 16 up to 320 x 240 and grow with
// a larger picture (width / 20 by height / 15), so that the number reads back at the picture's
// own size and scaled to any size from 320 x 240 up. The lossless H.264 clips decode to the
// drawn pictures bit for bit.
//
// Audio: "position" PCM tracks (signed 16-bit, two channels, 20 ms packets) carry the sample
// position exactly: left = position & 0x7FFF, right = (position >> 15) & 0x7FFF; the position
// counts from the clip's origin, so a track that starts late starts with a later position. AAC
// tracks carry a sine whose frequency steps every 100 ms (ToneFrequency); use them for timing,
// not for exact content. Noise tracks carry band-limited noise, to be compared with the track
// decoded on its own. Unless a clip says otherwise (first timestamp, late audio, native audio
// timing) every stream of every clip starts at time 0; a lossy track begins with the encoder's
// priming samples (AAC: 1024), so tone sample k plays at sample position k + 1024 and the track
// is up to two frames longer than audio_ms. Matroska stores milliseconds: AAC frame times there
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
    // The position track as 24-bit PCM: the position words in the upper 16 bits of each sample.
    kPcm24Position,
    // Lossy tracks of band-limited noise (the same on every channel), whose content is checked
    // against the track decoded on its own (cross-correlation): AAC, Opus, AC-3, MP3.
    kAacNoise,
    kOpusNoise,
    kAc3Noise,
    kMp3Noise,
};

enum class VideoCoding
{
    kH264,   // libx264, 8-bit 4:2:0 (High profile when lossy)
    kHevc10, // libx265, 10-bit 4:2:0
    kVp9,    // libvpx-vp9, 8-bit 4:2:0
    kMpeg2,  // MPEG-2 video, 8-bit 4:2:0
    kProRes, // ProRes 422, 10-bit 4:2:2
    kMjpeg,  // Motion JPEG, full-range 4:2:0
};

enum class Container
{
    kMp4,
    kMov,
    kMkv,
    kMpegTs,
    kWebm,
    kAvi,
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
    VideoCoding video_coding = VideoCoding::kH264;
    // The file's first timestamp (cameras and broadcast recorders start at 10 s, at 1 h, ...).
    // Every time the host reports counts from it, so the tables below leave it out.
    int32_t first_timestamp_ms = 0;
    // The sound starts this long after the first picture (a phone's late audio).
    int32_t audio_delay_ms = 0;
    // Display rotation as FFmpeg reads it from the display matrix (av_display_rotation_get):
    // -90 is a phone held upright. width and height of the program are the picture as
    // displayed; the coded picture is the displayed one turned back.
    int32_t rotation = 0;
    uint32_t sar_num = 1; // sample aspect ratio of the coded pixels
    uint32_t sar_den = 1;
    // The audio encoder's own timestamps and priming samples, as other writers leave them
    // (the muxer hides the priming with an edit list, a codec delay or a negative first
    // timestamp); otherwise the priming samples start with the other streams.
    bool native_audio_timing = false;
    const char* timecode = nullptr; // start timecode (QuickTime "timecode" tag), as cameras write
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

// ---- media shaped like what cameras, phones, broadcasters and editors write ---------------
// Lossy unless said otherwise (frame numbers read back, fingerprints only near the drawn
// ones); noise tracks unless said otherwise.
// H.264 High, three B-frames with pyramid, a key frame every 2 s (6 s) and every 10 s (12 s),
// in mp4 and in MPEG-TS, AAC.
extern const ClipInfo kGop2sMp4;
extern const ClipInfo kGop2sTs;
extern const ClipInfo kGop10sMp4;
extern const ClipInfo kGop10sTs;
// HEVC 10-bit in Matroska (AAC); VP9 + Opus in WebM as libavformat writes it (Opus's codec
// delay puts the origin 7 ms before the sound and 14 ms before the first picture).
extern const ClipInfo kHevc10Mkv;
extern const ClipInfo kVp9OpusWebm;
// 1080i50 MPEG-2 (top field first) in MPEG-TS with AC-3 5.1 (1.6 s).
extern const ClipInfo kMpeg2InterlacedTs;
// ProRes 422 with 24-bit position PCM in QuickTime (lossless sound), 2 s.
extern const ClipInfo kProResMov;
// Motion JPEG with MP3 in AVI.
extern const ClipInfo kMjpegAvi;
// 720p at 59.94 fps in MPEG-TS (1.5 s); variable frame durations in mp4 (as phones write), AAC.
extern const ClipInfo kRate5994Ts;
extern const ClipInfo kVfrMp4;
// AAC noise without video (music, a voice-over).
extern const ClipInfo kMusicM4a;
// Sound 300 ms after the first picture: mp4 (AAC) and QuickTime (position PCM, whose positions
// count from the first picture, so the first sample carries 300 ms worth).
extern const ClipInfo kLateAudioMp4;
extern const ClipInfo kLateAudioMov;
// First timestamps at 10 s and at 1 h: Matroska (lossless, position PCM), mp4 and MPEG-TS.
extern const ClipInfo kStart10sMkv;
extern const ClipInfo kStart1hMkv;
extern const ClipInfo kStart10sMp4;
extern const ClipInfo kStart1hMp4;
extern const ClipInfo kStart10sTs;
extern const ClipInfo kStart1hTs;
// Phone clips with a display matrix: 1280x720 coded, rotation -90 (720x1280 displayed);
// rotation 90 and 180 at 320x240 displayed (lossless).
extern const ClipInfo kRotatedPhoneMp4;
extern const ClipInfo kRotated90Mp4;
extern const ClipInfo kRotated180Mp4;
// 720x576 with 64:45 pixels (16:9 PAL), interlaced flags off.
extern const ClipInfo kAnamorphicMkv;

// Every clip of this section.
const std::vector<const ClipInfo*>& DeviceClips();

// Milliseconds from the host's origin of the clip (its earliest stream start) to its first
// picture, and to its first sound.
int32_t VideoStartMs(const ClipInfo& clip);
int32_t AudioStartMs(const ClipInfo& clip);
// End of the sound from the origin.
int32_t AudioEndMs(const ClipInfo& clip);
// The coded size (the displayed one turned back by the rotation).
uint32_t CodedWidth(const ClipInfo& clip, uint32_t program = 0);
uint32_t CodedHeight(const ClipInfo& clip, uint32_t program = 0);

// ---- stills, subtitle files, bad input --------------------------------------------------
constexpr uint32_t kStillWidth = 320;
constexpr uint32_t kStillHeight = 240;
constexpr int32_t kStillFrameNumber = 42; // the number drawn in every still
extern const char* const kStillPng;       // RGB24, grey pixels (R = G = B = the luma above)
extern const char* const kStillJpeg;      // lossy: the number reads back, the fingerprint not
extern const char* const kStillBmp;       // BGR24, grey pixels
extern const char* const kStillTiff;      // RGB24, grey pixels
extern const char* const kStillWebp;      // lossy
extern const char* const kPhotoJpeg;      // 1920x1080, as a camera writes a photo
extern const char* const kPngNamedJpg;    // a PNG whose name says JPEG
extern const char* const kJpegNamedPng;   // a JPEG whose name says PNG
constexpr uint32_t kPhotoWidth = 1920;
constexpr uint32_t kPhotoHeight = 1080;
// Every single-picture file above.
const std::vector<const char*>& StillFiles();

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
// Presentation time of frame n in ms from the clip's origin (VideoStartMs for frame 0).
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
// The whole luma plane of frame n (PatternLuma at every pixel).
void DrawPattern(uint32_t frame, uint32_t width, uint32_t height, uint8_t* data, ptrdiff_t pitch);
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

// ---- media the interchange samples name (interchange_media.cpp) --------------------------------
// The directory under the media directory that holds them, with the names, lengths and start
// timecodes the sample timelines expect.
extern const char* const kInterchangeMediaDir;
// Writes them into dir/kInterchangeMediaDir (GenerateAll does).
void GenerateInterchangeMedia(const std::string& dir);

// ---- generation ------------------------------------------------------------------------------
// Writes every file above into dir (created when missing). Throws std::runtime_error.
void GenerateAll(const std::string& dir);
// Writes one clip to path (the benchmark's own clips use this with other sizes).
void GenerateClip(const ClipInfo& clip, const std::string& path);
// dir + "/" + name.
std::string MediaPath(const std::string& dir, const char* name);

} // namespace TestMedia
