// The playback oracle: random timelines over the generated media, and what belongs at every
// output position of them, worked out from the media tables alone (never from the plug-in).
//
// A timeline of items laid end to end: item i occupies [start, start + length) of the movie.
// Picture slot k (time k x 1000 / fps) inside an item's share shows a picture of that item: its
// first slot the item's first picture, later slots a picture at most one slot away from the
// item's source time there (or the one on screen then), never going back. Audio sample j of an
// item's share carries the source position trim start + (j - start) of the item's sound (or of
// its replacement track, looped or silent past its end), silence where the source has none.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "playback_fixture.h"
#include "tests/media/test_media.h"

namespace PlaybackOracle
{

constexpr int64_t kRate = 48000;         // samples per second of every position track
constexpr int64_t kBlock = kRate / 200;  // one 5 ms block: the tolerance at a cut
constexpr int64_t kSilence = 0;          // what a silent sample reads as
constexpr int64_t kUnknown = -1;         // content not checked (lossy tone tracks)
constexpr int32_t kBlackPicture = -2;    // a slot showing black (the share of a failed item)
constexpr int32_t kStillLengthMs = 5000; // what a still to its end plays: the host's length

struct Source
{
    const TestMedia::ClipInfo* clip;
    bool video;
    bool position_audio; // a position track (content checked sample by sample)
    bool audio;
    int32_t video_ms; // end of the last picture
    int32_t audio_ms; // end of the sound
    int32_t end_ms;   // end of the media where pictures play: its video's (else its sound's)
    int32_t audio_start_ms = 0; // where the sound starts (silence before)
    // A still: every picture shows TestMedia::kStillFrameNumber, for as long as the trim says
    // (to its end: kStillLengthMs).
    bool still = false;
};

// The sources timelines are drawn from.
const std::vector<Source>& Sources();
const Source& SourceOf(const TestMedia::ClipInfo& clip);
// What the media tables say of a clip as a source.
Source DescribeSource(const TestMedia::ClipInfo& clip);

// An item whose clip is a copy of its own, removed from disk: before the project is read (the
// item is missing) or once the source was made, before it plays (its share is black and
// silent, or the timeline-wide sound).
enum class Removal
{
    kNone,
    kBeforeReading,
    kBeforePlaying,
};

enum class TrimKind
{
    kTime,      // trim_start..trim_end inside the media
    kUntrimmed, // trim_end -1
    kPastEnd,   // trim_end beyond the media's end
    kAccurate,  // frame-accurate: fingerprints of the first and the last picture
};

struct Item
{
    const Source* source = nullptr;
    TrimKind trim = TrimKind::kTime;
    int32_t trim_start = 0;
    int32_t trim_end = -1;
    uint32_t accurate_first = 0; // kAccurate: the first and the last frame
    uint32_t accurate_last = 0;
    // Replacement sound of this item (mode 0).
    const Source* replace = nullptr;
    bool replace_loop = false;
    int32_t replace_trim_start = 0;
    int32_t replace_trim_end = -1;
    Removal removal = Removal::kNone;
    std::string file; // the copy's path (Removal); empty: the media directory's file
    // kAccurate: fingerprints measured through the host (0: the drawn pictures' own, which
    // lossy coding does not keep).
    uint32_t start_feature = 0;
    uint32_t end_feature = 0;

    // Worked out by Timeline::Lay.
    bool plays = false;
    int32_t start = 0;  // on the movie
    int32_t length = 0; // ms
    uint32_t first_frame = 0;
    uint32_t last_frame = 0; // inclusive; first > last: no picture
};

struct Timeline
{
    int mode = 0;
    double fps = 25.0;
    std::string fps_text = "25";
    std::vector<Item> items;
    const Source* shared_replace = nullptr;
    bool shared_loop = false;

    // Fills every item's derived fields.
    void Lay();
    int32_t Duration() const;
    std::string Xml() const; // @MEDIA@ for the media directory
    std::string Describe() const;

    // Index of the item whose share holds movie time ms (-1: none).
    int ItemAt(double ms) const;
    // Number of picture slots of the movie, and the time of one.
    int64_t SlotCount() const;
    double SlotTime(int64_t slot) const;
    // The frame numbers slot may show (inclusive), the item it belongs to; lo > hi: none.
    struct SlotRange
    {
        int item = -1;
        int32_t lo = 0;
        int32_t hi = -1;
        bool first = false; // the first slot of its item
    };
    SlotRange ExpectedSlot(int64_t slot) const;
    // The position sample j of the movie carries: a position, kSilence or kUnknown.
    int64_t ExpectedSample(int64_t j) const;
    // True when sample j lies within one block of a cut.
    bool NearCut(int64_t j) const;
};

// What random timelines may hold.
struct Mix
{
    int max_items = 8;
    bool other_rates = true;     // sources at other frame rates than 25, and VFR
    bool missing_streams = true; // audio-only and video-only sources
    bool untrimmed = true;
    bool past_end = true;
    bool accurate = true;
    bool replacement = true;    // per item and timeline-wide replacement sound
    bool timeline_rates = true; // 24, 25, 29.97 and 30 fps timelines (else 25)
    std::vector<int> modes{0, 0, 0, 1, 2};
    int removed_percent = 0; // items whose clip is a copy removed from disk (Removal)
    const std::vector<Source>* pool = nullptr; // the sources drawn from (null: Sources())
};

// A random timeline of 2..max_items items (the random generator fixes it).
Timeline RandomTimeline(std::mt19937& random, const Mix& mix);

// What a source delivered, slot by slot and sample by sample.
struct Playback
{
    int32_t duration = 0;                    // GetDuration
    std::vector<int32_t> slots;              // frame number per slot (repeats expanded)
    std::vector<int32_t> slot_time;          // the delivered frame's time per slot
    std::vector<int64_t> samples;            // position per sample
    std::vector<int64_t> frame_start_sample; // index of the first sample of each audio frame
    std::vector<int64_t> frame_timestamp;    // its timestamp (100 ns)
    std::vector<float> levels;               // channel 0 of every sample, full scale 1.0
    std::string error;                       // how the play ended, when not "End of timeline"
};

// Channel 0 of an audio frame's samples, appended as levels of full scale 1.0.
void AppendLevels(Zentro::IRawAudioFrame* frame, std::vector<float>* levels);

// Findings of one timeline, grouped by check; the first few messages are kept.
struct Findings
{
    std::vector<std::pair<std::string, int>> counts;
    std::vector<std::string> messages;
    void Add(const std::string& check, const std::string& message);
    bool Empty() const { return counts.empty(); }
    std::string Summary() const;
};

struct Totals
{
    int timelines = 0;
    int seeks = 0;
    int failed = 0;
};

// How a project reaches the player.
enum class Form
{
    kFresh,      // as the oracle writes it, without the sources' properties
    kSavedAgain, // read once and saved by the editing interface, the properties stored
};

// A check of its own a family adds to one timeline's straight play, with the player that
// played it.
using ExtraCheck =
    std::function<void(const Playback& straight, PlaybackTest::CPlayer& player, Findings* f)>;

// Plays one timeline through the reference host straight and after seeks and checks every slot
// and sample (timeline_oracle_test.cpp); returns what went wrong. threaded: the clips decode
// with threads and ahead of the plug-in, as crix plays them. form: the project as written, or
// saved again by the editing interface. Items whose clips are removed get copies of their own,
// removed before the project is read or once the source is made.
Findings RunOracle(const Timeline& laid, std::mt19937& random, Totals* totals,
                   bool threaded = false, Form form = Form::kFresh,
                   const ExtraCheck& extra = nullptr);

} // namespace PlaybackOracle
