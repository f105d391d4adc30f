// The playback oracle through the reference host: random timelines from fixed seeds (and the
// mixed-rate timelines) are played straight and after seeks, and every picture slot and every
// sample is compared with what the media tables say belongs there.
//
// CLIPROW_ORACLE_RUNS=N plays N random timelines instead of the suite's few dozen;
// CLIPROW_ORACLE_SEED=S starts the seeds at S (run r uses S + r), to replay a failure.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "support/host_objects.h"
#include "tests/support/temp_dir.h"
#include "timeline_oracle.h"
#include "zentro/pixel_formats.h"

namespace PlaybackOracle
{
namespace
{

using PlaybackTest::CPlayer;

// An unset or empty variable gives the fallback. Text that is not a number reads as 0 through
// atoi, so a mistyped CLIPROW_ORACLE_RUNS plays no timelines at all.
int EnvInt(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// A picture whose luma is black at its corners and centre, with neutral colour.
bool IsBlack(Zentro::IRawVideoFrame* frame)
{
    uint32_t width = 0, height = 0, row_bytes = 0, pitch = 0, rows = 0;
    frame->GetSize(&width, &height);
    const uint8_t* luma = frame->GetPlaneInfo(0, &row_bytes, &pitch, &rows);
    const uint8_t* chroma = frame->GetPlaneInfo(1, &row_bytes, &pitch, &rows);
    if (frame->GetPixelFormat() != Zentro::kPixYUV420P || !luma || !chroma || width == 0 ||
        height == 0)
        return false;
    // The chroma call above overwrote pitch, so the luma plane is asked again into its own
    // variable. Indexing luma with the chroma pitch would land on the wrong rows.
    uint32_t luma_pitch = 0;
    frame->GetPlaneInfo(0, &row_bytes, &luma_pitch, &rows);
    for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0},
                               {width - 1, height - 1},
                               {width / 2, height / 2},
                               {width - 20, 8}}) // the frame number's corner
        if (luma[static_cast<size_t>(y) * luma_pitch + x] > 18)
            return false;
    // Only the first sample of plane 1 is looked at, so this is a quick test for black and not a
    // proof that the whole picture is neutral.
    return chroma[0] >= 126 && chroma[0] <= 130;
}

// One ReadFrame; false at the end. Appends what it delivered.
bool ReadInto(Zentro::IAVSource* source, Playback* play, uint32_t* kind)
{
    // kind is written only when a frame arrives; after a false return it still holds the previous
    // frame's kind. A frame that is neither video nor audio returns true and appends nothing.
    Zentro::AVReadResult result;
    Zentro::InitReadResult(&result);
    if (!source->ReadFrame(&result, 0, -1))
        return false;
    *kind = result.kind;
    if (result.kind == Zentro::kStreamVideo)
    {
        auto* frame = static_cast<Zentro::IRawVideoFrame*>(result.frame);
        // A negative number means that no frame number could be read. Only then is the picture
        // tested for black, so a dark picture with a readable number keeps its number.
        int32_t number = TestMedia::ReadFrameNumber(frame);
        if (number < 0 && IsBlack(frame))
            number = kBlackPicture;
        // One delivered frame can fill several slots. A repeat count of 3 appends the same number
        // and the same time three times, and a count of 0 still fills one slot. CheckPictures
        // depends on this when it accepts a time equal to the slot before.
        const uint32_t repeat = std::max<uint32_t>(1, frame->GetRepeatCount());
        for (uint32_t r = 0; r < repeat; ++r)
        {
            play->slots.push_back(number);
            play->slot_time.push_back(frame->GetTime());
        }
    }
    else if (result.kind == Zentro::kStreamAudio)
    {
        auto* frame = static_cast<Zentro::IRawAudioFrame*>(result.frame);
        // The start is taken before the samples are appended, so it is the index of this frame's
        // first sample. Three frames of 1024 samples give 0, 1024 and 2048.
        play->frame_start_sample.push_back(static_cast<int64_t>(play->samples.size()));
        play->frame_timestamp.push_back(frame->GetTimestamp());
        for (uint32_t i = 0; i < frame->GetSampleCount(); ++i)
            play->samples.push_back(TestMedia::SamplePositionOf(frame, i));
        AppendLevels(frame, &play->levels);
    }
    return true;
}

// Reads the source from where it stands until it stops. How it stopped goes into play.error, which
// stays empty only for a proper end of the timeline; CheckLengths turns the text into a finding.
Playback PlayStraight(Zentro::IAVSource* source, const Timeline& t)
{
    Playback play;
    play.duration = source->GetDuration();
    // Bounded: a source that never ends is a finding, not a hang of the suite.
    const size_t limit = static_cast<size_t>(t.Duration()) / 5 + 2000;
    // ReadFrame only says that nothing more came, and the reason is read from the recorded error.
    // Clearing it first keeps an older error from being taken for the reason play ended.
    IntegrationSupport::ClearError();
    uint32_t kind = 0;
    size_t reads = 0;
    // The limit is tested before the read, so exactly limit reads are allowed. A timeline of 10000
    // ms gets 10000 / 5 + 2000 = 4000 reads.
    while (reads < limit && ReadInto(source, &play, &kind))
        ++reads;
    if (reads >= limit)
        play.error = "still delivering after " + std::to_string(reads) + " reads";
    else if (IntegrationSupport::ErrorCode() != Zentro::kErrEndOfTimeline)
        play.error = "ended with " + std::to_string(IntegrationSupport::ErrorCode()) + " " +
                     IntegrationSupport::ErrorMessage();
    return play;
}

std::string At(int64_t slot, double ms)
{
    std::ostringstream s;
    s << "slot " << slot << " (" << ms << " ms)";
    return s.str();
}

void CheckLengths(const Timeline& t, const Playback& play, Findings* f)
{
    // The lengths are judged here and nowhere else: CheckPictures and CheckSamples stop at the
    // shorter of the delivered and the expected length, so missing or surplus material at the end
    // shows up only as a finding of this method.
    if (play.duration != t.Duration())
        f->Add("GetDuration", std::to_string(play.duration) + " ms, the items add up to " +
                                  std::to_string(t.Duration()));
    if (!play.error.empty())
        f->Add("end of play", play.error);
    // Mode 2 has sound and no pictures, mode 1 has pictures and no sound, and other modes have
    // both. The same two tests guard every check below. The picture count may be off by one slot.
    if (t.mode != 2)
    {
        const int64_t want = t.SlotCount();
        const int64_t got = static_cast<int64_t>(play.slots.size());
        if (std::llabs(got - want) > 1)
            f->Add("video length",
                   std::to_string(got) + " slots, expected " + std::to_string(want));
    }
    if (t.mode != 1)
    {
        // The duration is widened before the multiplication. At 48000 samples a second, 60000 ms
        // gives a product of 2,880,000,000, which is beyond a 32-bit int, before the division
        // brings it down to 2,880,000.
        const int64_t want = static_cast<int64_t>(t.Duration()) * kRate / 1000;
        const int64_t got = static_cast<int64_t>(play.samples.size());
        if (std::llabs(got - want) > kBlock)
            f->Add("audio length",
                   std::to_string(got) + " samples, expected " + std::to_string(want));
    }
}

void CheckPictures(const Timeline& t, const Playback& play, Findings* f)
{
    if (t.mode == 2)
        return;
    const int64_t count = std::min<int64_t>(t.SlotCount(), play.slots.size());
    int32_t previous = -1;
    int previous_item = -1;
    for (int64_t k = 0; k < count; ++k)
    {
        const Timeline::SlotRange want = t.ExpectedSlot(k);
        const int32_t got = play.slots[static_cast<size_t>(k)];
        const int32_t grid_time = static_cast<int32_t>(t.SlotTime(k));
        // A slot's time may be 1 ms off the grid. A repeated picture keeps the time of its first
        // slot: at 25 fps a picture shown from slot 10 reports 400 ms in slots 11 and 12 as well,
        // where the grid says 440 and 480. An unchanged time is therefore accepted, except in slot
        // 0, which has no slot before it.
        if (std::abs(play.slot_time[static_cast<size_t>(k)] - grid_time) > 1 &&
            (k == 0 || play.slot_time[k] != play.slot_time[k - 1]))
            f->Add("picture time",
                   At(k, t.SlotTime(k)) + " delivered at " + std::to_string(play.slot_time[k]));
        // An empty range means that nothing definite is expected in this slot. It is skipped after
        // the time check, and previous and previous_item stay as they were, so the order check
        // reaches across the gap.
        if (want.lo > want.hi)
            continue;
        const std::string where = At(k, t.SlotTime(k)) + " item #" + std::to_string(want.item);
        // The first picture of an item must be exactly the low end of the range, while later slots
        // may show any picture within it. Order is compared only inside one item, because the next
        // item may well start at an earlier picture of its clip. The tests are chained, so a slot
        // adds at most one of these three findings.
        if (want.first && got != want.lo)
            f->Add("first picture of an item", where + " shows " + std::to_string(got) +
                                                   ", expected " + std::to_string(want.lo));
        else if (got < want.lo || got > want.hi)
            f->Add("picture", where + " shows " + std::to_string(got) + ", expected " +
                                  std::to_string(want.lo) + ".." + std::to_string(want.hi));
        else if (want.item == previous_item && got < previous)
            f->Add("picture order",
                   where + " shows " + std::to_string(got) + " after " + std::to_string(previous));
        // The picture is remembered even when it was reported. After one that was too high, a
        // correct lower one in the same item is reported as out of order.
        previous = got;
        previous_item = want.item;
    }
}

void CheckSamples(const Timeline& t, const Playback& play, Findings* f)
{
    if (t.mode == 1)
        return;
    // One finding per run of wrong samples.
    bool in_run = false;
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(play.samples.size()),
                                            static_cast<int64_t>(t.Duration()) * kRate / 1000);
    for (int64_t j = 0; j < count; ++j)
    {
        const int64_t want = t.ExpectedSample(j);
        // Samples without a known expectation and samples close to a cut are left out. They do not
        // end a run either, so wrong sound on both sides of a cut remains one finding if no
        // correct sample lies between.
        if (want == kUnknown || t.NearCut(j))
            continue;
        const int64_t got = play.samples[static_cast<size_t>(j)];
        if (got == want)
        {
            in_run = false;
            continue;
        }
        // Only the first wrong sample of a run is reported, otherwise one shifted item would add
        // thousands of findings. The text turns the index into time at 48 samples per ms, so
        // sample 96000 is reported at 2000 ms.
        if (!in_run)
            f->Add("sample", "sample " + std::to_string(j) + " (" + std::to_string(j / 48) +
                                 " ms, item #" + std::to_string(t.ItemAt(j / 48.0)) + ") carries " +
                                 std::to_string(got) + ", expected " + std::to_string(want));
        in_run = true;
    }
    for (size_t i = 0; i < play.frame_start_sample.size(); ++i)
    {
        // Timestamps count units of 100 ns, 10000000 to the second, and half a second's worth of
        // units is added so that the division rounds to the nearest sample. At 48000 samples a
        // second, timestamp 213333 gives 1024; plain truncation would give 1023.
        const int64_t by_time = (play.frame_timestamp[i] * kRate + 5000000) / 10000000;
        if (std::llabs(by_time - play.frame_start_sample[i]) > kBlock)
        {
            f->Add("audio time", "frame at sample " + std::to_string(play.frame_start_sample[i]) +
                                     " has timestamp " +
                                     std::to_string(play.frame_timestamp[i] / 10000) + " ms");
        }
    }
}

// Seeks to 100 random positions and to every item boundary +-1 ms: the first picture and the
// first samples after each equal what straight play delivered there.
int CheckSeeks(const Timeline& t, const Playback& straight, Zentro::IAVSource* source,
               std::mt19937& random, Findings* f)
{
    std::vector<int32_t> targets;
    // An empty timeline has no position to seek to, and the random targets below would take a
    // remainder by zero.
    if (t.Duration() <= 0)
        return 0;
    for (int i = 0; i < 100; ++i)
        targets.push_back(static_cast<int32_t>(random() % static_cast<uint32_t>(t.Duration())));
    for (const Item& item : t.items)
    {
        // An item of length 0 occupies no time, so its start adds no boundary of its own.
        if (item.length == 0)
            continue;
        // The targets are the last ms before the item and the ms after its start. For an item at
        // 4400 these are 4399 and 4401. The -1 of an item at 0 falls outside the timeline and is
        // dropped below.
        for (int32_t d : {-1, 1})
        {
            const int32_t ms = item.start + d;
            if (ms >= 0 && ms < t.Duration())
                targets.push_back(ms);
        }
    }
    for (const int32_t ms : targets)
    {
        if (!source->Seek(ms))
        {
            f->Add("seek", "Seek(" + std::to_string(ms) + ") failed");
            continue;
        }
        Playback after;
        // A kind that the mode lacks counts as already seen, so the loop waits only for what the
        // timeline can deliver. Reading stops once both are there, or after 400 reads, which
        // bounds a source that never delivers one of them.
        bool video = t.mode == 2, audio = t.mode == 1;
        uint32_t kind = 0;
        for (int reads = 0; reads < 400 && !(video && audio); ++reads)
        {
            if (!ReadInto(source, &after, &kind))
                break;
            video = video || kind == Zentro::kStreamVideo;
            audio = audio || kind == Zentro::kStreamAudio;
        }
        const std::string where = "seek to " + std::to_string(ms) + " ms";
        if (!video || !audio)
        {
            // When both kinds are missing, the text names the picture.
            f->Add("seek", where + " delivers no " + (video ? "audio" : "picture"));
            continue;
        }
        if (t.mode != 2)
        {
            // The slot that holds ms, at its own time (straight play may have reached it
            // with an earlier picture repeated).
            const size_t k = static_cast<size_t>(ms * t.fps / 1000.0);
            // For a seek to 1234 ms at 25 fps, k is 1234 * 25 / 1000 = 30.85 cut to 30, and this
            // is 1200. The first picture after the seek has to carry that time, within 1 ms, and
            // the number straight play had in slot 30. If straight play ended before slot k, there
            // is nothing to compare and CheckLengths has the finding.
            const int32_t slot_time = static_cast<int32_t>(t.SlotTime(static_cast<int64_t>(k)));
            if (k < straight.slots.size() && (std::abs(after.slot_time[0] - slot_time) > 1 ||
                                              after.slots[0] != straight.slots[k]))
                f->Add("picture after seek", where + ": picture " + std::to_string(after.slots[0]) +
                                                 " at " + std::to_string(after.slot_time[0]) +
                                                 ", straight play shows " +
                                                 std::to_string(straight.slots[k]) +
                                                 " in the slot at " + std::to_string(slot_time));
        }
        // The audio frame that ended the loop may hold no samples, and then there is no first
        // sample to compare.
        if (t.mode != 1 && !after.samples.empty())
        {
            // With pictures, play resumes at the start of the slot that holds ms.
            const int64_t resume =
                t.mode == 2
                    ? ms
                    : static_cast<int64_t>(t.SlotTime(static_cast<int64_t>(ms * t.fps / 1000.0)));
            // The first frame's timestamp gives its place on the timeline, rounded as in
            // CheckSamples. It has to lie within kBlock samples of the resume point; only then is
            // its first sample compared with the one straight play has at that same index, so an
            // early or late start is not reported a second time as wrong content.
            const int64_t j = (after.frame_timestamp[0] * kRate + 5000000) / 10000000;
            if (std::llabs(j - resume * kRate / 1000) > kBlock)
                f->Add("sound after seek", where + ": first audio at " +
                                               std::to_string(after.frame_timestamp[0] / 10000) +
                                               " ms");
            else if (j < static_cast<int64_t>(straight.samples.size()) && !t.NearCut(j) &&
                     t.ExpectedSample(j) != kUnknown &&
                     after.samples[0] != straight.samples[static_cast<size_t>(j)])
                f->Add("sound after seek",
                       where + ": sample " + std::to_string(j) + " carries " +
                           std::to_string(after.samples[0]) + ", straight play " +
                           std::to_string(straight.samples[static_cast<size_t>(j)]));
        }
    }
    // Seeks that failed are counted too.
    return static_cast<int>(targets.size());
}

std::string ReadText(const std::string& path)
{
    // Binary mode keeps the bytes as they were saved. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The timeline's items with removed clips get copies of their media in dir, named by the item.
Timeline WithCopies(Timeline t, const TestSupport::TempDir& dir)
{
    for (size_t i = 0; i < t.items.size(); ++i)
    {
        // The timeline came in by value, so the file names change only in the returned one and the
        // caller's items keep theirs.
        Item& item = t.items[i];
        if (item.removal == Removal::kNone)
            continue;
        // The item's index makes the name unique. Two items of the same clip get separate copies,
        // so one can be removed while the other stays.
        item.file = dir.File("item" + std::to_string(i) + "_" + item.source->clip->file);
        std::filesystem::copy_file(
            std::string(CLIPROW_TEST_MEDIA_DIR) + "/" + item.source->clip->file, item.file);
    }
    return t;
}

// Pass one of the two removal stages here. Items marked kNone never got a copy, so their file is
// not one for this method to delete.
void RemoveCopies(const Timeline& t, Removal when)
{
    for (const Item& item : t.items)
        if (item.removal == when)
            std::filesystem::remove(item.file);
}

} // namespace

Findings RunOracle(const Timeline& laid, std::mt19937& random, Totals* totals, bool threaded,
                   Form form, const ExtraCheck& extra)
{
    Findings f;
    // Declared before the player and the source, the directory is destroyed after them, so the
    // copies' directory outlives everything that may hold them open.
    const TestSupport::TempDir dir;
    const Timeline t = WithCopies(laid, dir);
    std::string project = t.Xml();
    if (form == Form::kSavedAgain)
    {
        // The editor lives only inside this block and is gone before any copy is removed. It has
        // to open the project while all copies still exist, since the check below expects the
        // saved text to hold properties of the sources.
        CPlayer editor;
        const std::string saved = dir.File("saved.crix");
        if (!editor.ok() || !editor.Open(project) || !editor.SaveAs(saved))
        {
            f.Add("save again", IntegrationSupport::ErrorMessage());
            return f;
        }
        project = ReadText(saved);
        // Any of them: a still has a size but no length of its own.
        if (project.find(" org_") == std::string::npos)
            f.Add("save again", "the saved project stores no source properties");
    }
    // This comes after saving and before opening: the player meets a project whose clip is already
    // gone. Copies marked kBeforePlaying are removed only after the source exists, so those clips
    // vanish between opening and reading.
    RemoveCopies(t, Removal::kBeforeReading);
    CPlayer player;
    // Looking for a removed clip leaves the host's reason recorded.
    const bool removed =
        std::any_of(t.items.begin(), t.items.end(),
                    [](const Item& item) { return item.removal == Removal::kBeforeReading; });
    const bool opened = player.ok() && player.Open(project);
    // A failed Open is fatal only when no clip was removed beforehand. With a removed clip the run
    // goes on, and the source must still deliver what the timeline expects.
    if (!player.ok() || (!opened && !removed))
    {
        f.Add("open", IntegrationSupport::ErrorMessage());
        return f;
    }
    auto source = player.CreateSource(threaded);
    if (!source)
    {
        f.Add("open", "no source: " + IntegrationSupport::ErrorMessage());
        return f;
    }
    RemoveCopies(t, Removal::kBeforePlaying);
    const Playback straight = PlayStraight(source.get(), t);
    CheckLengths(t, straight, &f);
    CheckPictures(t, straight, &f);
    CheckSamples(t, straight, &f);
    // The extra check runs before the seeks, while the player still stands where straight play
    // left it.
    if (extra)
        extra(straight, player, &f);
    // The seek targets come from the caller's generator, so a seed that built a timeline also
    // fixes where it is sought. Runs that returned early above are not in the totals, but their
    // findings still reach the caller.
    totals->seeks += CheckSeeks(t, straight, source.get(), random, &f);
    ++totals->timelines;
    if (!f.Empty())
        ++totals->failed;
    return f;
}

namespace
{

// ADD_FAILURE does not end the test, so the remaining timelines of a family still run after one
// has failed.
void Judge(const Findings& f, const std::string& what)
{
    if (!f.Empty())
        ADD_FAILURE() << what << f.Summary();
}

// A family of random timelines.
struct OracleCase
{
    const char* name;
    Mix mix;
    // Run r uses seed + r. The families below start 100 apart, so their seeds overlap only beyond
    // 100 runs.
    int seed;
    bool threaded = false;
    // Every other run plays the project saved again by the editing interface.
    bool saved_again = false;
};

// GoogleTest finds this overload through the type's namespace and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const OracleCase& c, std::ostream* os)
{
    *os << c.name;
}

Mix Only(std::function<void(Mix&)> change)
{
    Mix mix;
    // The switches are cleared first and then changed, so a family holds only what its lambda
    // turns on. Other settings, such as max_items and removed_percent, keep their defaults. A new
    // switch that is on by default has to be added here, or it will leak into every narrow family.
    mix.other_rates = mix.missing_streams = mix.untrimmed = mix.past_end = mix.accurate =
        mix.replacement = mix.timeline_rates = false;
    change(mix);
    return mix;
}

class TimelineOracle : public ::testing::TestWithParam<OracleCase>
{
};

TEST_P(TimelineOracle, PlaysWhatTheMediaHoldAtEverySlotAndAfterSeeks)
{
    const OracleCase& c = GetParam();
    const int runs = EnvInt("CLIPROW_ORACLE_RUNS", 6);
    // The variable replaces the start seed of every family, so a replay is best combined with a
    // test filter.
    const int seed = EnvInt("CLIPROW_ORACLE_SEED", c.seed);
    Mix mix = c.mix;
    // More than 6 runs also allow longer timelines. A seed that failed in a long run has to be
    // replayed with more than 6 runs, since the smaller limit may build a different timeline from
    // it.
    if (runs > 6)
        mix.max_items = 40;
    Totals totals;
    for (int r = 0; r < runs; ++r)
    {
        std::mt19937 random(static_cast<uint32_t>(seed + r));
        const Timeline t = RandomTimeline(random, mix);
        // This depends on r and not on the seed. To replay a failure marked "saved again", start
        // CLIPROW_ORACLE_SEED one below the failing seed, so that r is 1 when it comes up.
        const bool saved = c.saved_again && r % 2 == 1;
        const Findings f =
            RunOracle(t, random, &totals, c.threaded, saved ? Form::kSavedAgain : Form::kFresh);
        Judge(f, "seed " + std::to_string(seed + r) + (saved ? ", saved again, " : ", ") +
                     t.Describe());
    }
    std::printf("oracle %s: %d timelines, %d seeks, %d with findings\n", c.name, totals.timelines,
                totals.seeks, totals.failed);
}

// The fields after the seed are threaded and saved_again, in that order. The name becomes part of
// the test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Mixes, TimelineOracle,
    ::testing::Values(
        OracleCase{"TimeTrims", Only([](Mix&) {}), 1100},
        OracleCase{"OtherRates", Only([](Mix& m) { m.other_rates = m.timeline_rates = true; }),
                   1200},
        OracleCase{"ToTheEnd", Only([](Mix& m) { m.untrimmed = m.past_end = true; }), 1300},
        OracleCase{"FrameAccurate", Only([](Mix& m) { m.accurate = true; }), 1400},
        OracleCase{"ReplacementSound", Only([](Mix& m) { m.replacement = true; }), 1500},
        OracleCase{"MissingStreams", Only([](Mix& m) { m.missing_streams = true; }), 1600},
        OracleCase{"Everything", Mix{}, 1700},
        // As crix plays: threads, decoding ahead, the next item's source opened ahead.
        OracleCase{"EverythingThreaded", Mix{}, 1800, true},
        // Projects saved again with their items' properties (every other run), clips removed
        // from disk before the project is read or before it plays.
        OracleCase{"SavedAgain", Mix{}, 1900, false, true},
        OracleCase{"RemovedClips",
                   []
                   {
                       Mix m;
                       m.removed_percent = 30;
                       return m;
                   }(),
                   2000, false, true}),
    [](const ::testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

// A time-trimmed item, and the same item with replacement sound.
Item TimeItem(const Source& s, int32_t trim_start, int32_t trim_end)
{
    Item i;
    // Only the address is kept, so the source has to outlive the item. The same holds for the
    // sound in WithSound.
    i.source = &s;
    i.trim_start = trim_start;
    i.trim_end = trim_end;
    return i;
}

Item WithSound(Item i, const Source& sound, bool loop, int32_t trim_start, int32_t trim_end)
{
    i.replace = &sound;
    i.replace_loop = loop;
    i.replace_trim_start = trim_start;
    i.replace_trim_end = trim_end;
    return i;
}

// One fixed timeline, laid out, played straight and after seeks from a fixed seed.
void ExpectPlaysWhatTheMediaHold(const char* name, Timeline t)
{
    // Laying out comes first, because RunOracle reads each item's start and length and the tests
    // fill in only sources and trims.
    t.Lay();
    std::mt19937 random(5);
    Totals totals;
    const Findings f = RunOracle(t, random, &totals);
    EXPECT_TRUE(f.Empty()) << name << ": " << t.Describe() << f.Summary();
}

// Replacement sound on timelines whose cuts fall on the picture grid: per item beyond the
// track's length, looped within its own trims, and timeline-wide with and without loop; played
// straight and after seeks.
TEST(ReplacementSoundOracle, FollowsItsItemAndTheTimelineAfterEverySeek)
{
    const Source& long_gop = SourceOf(TestMedia::kLongGopMkv);
    const Source& pcm = SourceOf(TestMedia::kPcmPositionMov);
    const auto item = TimeItem;
    const auto with_sound = WithSound;
    struct Case
    {
        const char* name;
        std::vector<Item> items;
        const Source* shared;
        bool shared_loop;
    };
    // Lengths follow from the trims. In the third case the sound's trims of 400 to 1400 make a
    // loop of 1000 ms under an item of 3000 ms, so it is heard three times. The last two cases run
    // 9000 and 7000 ms under the same shared sound, with and without looping.
    const std::vector<Case> cases = {
        {"item sound beyond the track's length",
         {item(long_gop, 0, 4400), with_sound(item(long_gop, 5000, 8000), pcm, false, 0, -1)},
         nullptr,
         false},
        {"item sound running out",
         {with_sound(item(long_gop, 1000, 6000), pcm, false, 1000, -1), item(pcm, 0, 1000)},
         nullptr,
         false},
        {"item sound looped within its trims",
         {item(pcm, 400, 1200), with_sound(item(long_gop, 2000, 5000), pcm, true, 400, 1400)},
         nullptr,
         false},
        {"timeline sound looped",
         {item(long_gop, 0, 3000), item(pcm, 1000, 3000), item(long_gop, 6000, 10000)},
         &pcm,
         true},
        {"timeline sound running out",
         {item(long_gop, 0, 3000), item(pcm, 1000, 3000), item(long_gop, 6000, 8000)},
         &pcm,
         false},
    };
    for (const Case& c : cases)
    {
        Timeline t;
        t.items = c.items;
        t.shared_replace = c.shared;
        t.shared_loop = c.shared_loop;
        ExpectPlaysWhatTheMediaHold(c.name, t);
    }
}

// Timelines that long random runs found faults in, cut down to the items that show them.
TEST(CutOracle, ItemsAroundTheCutsPlayWhatTheMediaHold)
{
    const Source& long_gop = SourceOf(TestMedia::kLongGopMkv);
    const Source& pcm = SourceOf(TestMedia::kPcmPositionMov);
    const Source& video_only = SourceOf(TestMedia::kVideoOnlyMp4);
    const auto item = TimeItem;
    const auto with_sound = WithSound;
    const Source& rate_23976 = SourceOf(TestMedia::kRate23976Mov);
    const Source& rate_30 = SourceOf(TestMedia::kRate30Mov);
    // Frame-accurate from frame first to frame last (25 fps sources only).
    auto accurate = [](const Source& s, uint32_t first, uint32_t last)
    {
        // The trims in ms are set from the same frames, so both ways of stating the range agree.
        Item i = TimeItem(s, TestMedia::FrameTimeMs(*s.clip, first),
                          TestMedia::FrameTimeMs(*s.clip, last));
        i.trim = TrimKind::kAccurate;
        i.accurate_first = first;
        i.accurate_last = last;
        return i;
    };
    auto to_the_end = [](Item i)
    {
        // A negative end marks an item without an end trim; its start may still be trimmed, as
        // with 2812 below. Any other end is marked as lying past the clip's end.
        i.trim = i.trim_end < 0 ? TrimKind::kUntrimmed : TrimKind::kPastEnd;
        return i;
    };
    struct Case
    {
        const char* name;
        // fps and fps_text have to state the same rate. The two defaulted fields at the end let a
        // case without timeline-wide sound leave them out.
        double fps;
        const char* fps_text;
        std::vector<Item> items;
        const Source* shared_replace = nullptr;
        bool shared_loop = false;
    };
    // Most cuts here miss the picture grid on purpose of the case: the first item runs 1637 - 158
    // = 1479 ms, just short of slot 37 at 1480 ms. In the third case 220 ms of sound lie under an
    // item of 2121 ms. In the last, four items of 9500 ms and one of 34 ms bring the 23.976 fps
    // item to about 38034 ms, near slot 1140.
    const std::vector<Case> cases = {
        {"sound after silent items keeps its samples",
         25.0,
         "25",
         {item(pcm, 158, 1637), item(video_only, 123, 680), item(video_only, 78, 1080),
          item(video_only, 436, 1572), item(long_gop, 1763, 4183)}},
        {"item sound trimmed between two of its frames",
         25.0,
         "25",
         {item(pcm, 3008, 3389), with_sound(item(long_gop, 4384, 5013), pcm, false, 280, 780),
          item(long_gop, 6393, 7518)}},
        {"item sound trimmed short of a long item",
         25.0,
         "25",
         {item(pcm, 2580, 3977), with_sound(item(pcm, 1344, 3465), pcm, false, 200, 420),
          item(long_gop, 5185, 5938)}},
        {"a clip whose length is a whole number of ms played to its end, on a 30 fps grid",
         30.0,
         "30",
         {to_the_end(item(rate_23976, 0, -1)), to_the_end(item(rate_30, 3557, 19965)),
          item(rate_30, 2154, 2672), to_the_end(item(rate_23976, 2812, -1)), item(pcm, 240, 1000)}},
        {"item sound of frame-accurate items goes on after a seek into them",
         25.0,
         "25",
         {item(long_gop, 1000, 1600), with_sound(accurate(video_only, 5, 46), pcm, false, 400, -1),
          with_sound(accurate(pcm, 57, 78), pcm, false, 0, -1),
          with_sound(accurate(pcm, 85, 86), pcm, true, 0, -1), item(long_gop, 3000, 3400)}},
        {"a looped timeline-wide track plays whole over an item's own trimmed track",
         25.0,
         "25",
         {item(long_gop, 1000, 4500), with_sound(item(long_gop, 5861, 7329), pcm, false, 860, 1560),
          item(pcm, 3112, 3900)},
         &pcm,
         true},
        {"late on a 29.97 fps grid, a 23.976 fps picture whose whole-ms time follows the slot",
         29.97,
         "29.97",
         {item(long_gop, 0, 9500), item(long_gop, 0, 9500), item(long_gop, 0, 9500),
          item(long_gop, 0, 9500), item(long_gop, 100, 134), item(rate_23976, 613, 1728),
          item(long_gop, 100, 500)}},
    };
    for (const Case& c : cases)
    {
        Timeline t;
        t.fps = c.fps;
        t.fps_text = c.fps_text;
        t.items = c.items;
        t.shared_replace = c.shared_replace;
        t.shared_loop = c.shared_loop;
        ExpectPlaysWhatTheMediaHold(c.name, t);
    }
}

// Mixed frame rates: on each timeline rate, items of every source rate follow one another in
// every ordered pair (an Euler circuit through all pairs), each trimmed between two frames.
std::vector<int> EveryOrderedPair(int n)
{
    // Hierholzer on the complete directed graph of n vertices.
    std::vector<std::vector<int>> next(static_cast<size_t>(n));
    // Targets are stored from high to low because they are taken from the back, so each vertex
    // visits its lowest unused neighbour first.
    for (int a = 0; a < n; ++a)
        for (int b = n - 1; b >= 0; --b)
            if (a != b)
                next[static_cast<size_t>(a)].push_back(b);
    // n has to be at least 1, since the walk starts at vertex 0. For n = 3 the result is 0 1 0 2 1
    // 2 0, which holds each of the six ordered pairs once; in general it has n * (n - 1) + 1
    // entries.
    std::vector<int> stack{0}, circuit;
    while (!stack.empty())
    {
        // The reference stays valid while the stack grows, because it points into next, whose
        // outer vector is not resized.
        std::vector<int>& out = next[static_cast<size_t>(stack.back())];
        if (out.empty())
        {
            // A vertex is written out only when it has no unused edge left, so the circuit comes
            // out backwards and is reversed on return. Writing vertices on arrival would break the
            // chain wherever the walk runs into a dead end early.
            circuit.push_back(stack.back());
            stack.pop_back();
        }
        else
        {
            stack.push_back(out.back());
            out.pop_back();
        }
    }
    return {circuit.rbegin(), circuit.rend()};
}

struct RateCase
{
    double fps;
    const char* fps_text;
    int mode;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.fps_text << " fps, mode " << c.mode;
}

class MixedRateOracle : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(MixedRateOracle, EveryItemKeepsItsSlotsAndShowsItsFirstPicture)
{
    std::vector<const Source*> sources{&SourceOf(TestMedia::kLongGopMkv),
                                       &SourceOf(TestMedia::kVfrMkv)};
    for (const TestMedia::ClipInfo* clip : TestMedia::SoundRateClips())
        sources.push_back(&SourceOf(*clip));
    Timeline t;
    t.fps = GetParam().fps;
    t.fps_text = GetParam().fps_text;
    t.mode = GetParam().mode;
    // Each rate has its own fixed seed, 2400 for 24 fps, so its trims and seeks are the same on
    // every run.
    std::mt19937 random(static_cast<uint32_t>(t.fps * 100));
    for (const int s : EveryOrderedPair(static_cast<int>(sources.size())))
    {
        Item item;
        item.source = sources[static_cast<size_t>(s)];
        const uint32_t frames = item.source->clip->programs[0].frames;
        // The start lies in the first half of the clip to leave room for the end. last + 1 can
        // reach frames / 2 + 15, so a clip needs more frames than that for all the frames used
        // here to exist.
        const uint32_t first = static_cast<uint32_t>(random() % (frames / 2));
        // Halfway between two frames, so that neither end falls on a picture.
        const int32_t a = TestMedia::FrameTimeMs(*item.source->clip, first);
        const int32_t b = TestMedia::FrameTimeMs(*item.source->clip, first + 1);
        // Frames at 400 and 440 ms give a trim at 420, so the first picture inside the item is
        // first + 1.
        item.trim_start = (a + b) / 2;
        // last is 4 to 15 frames after first, and with both trims halfway to the next frame the
        // item spans that many source pictures, first + 1 to last.
        const uint32_t last = first + 4 + static_cast<uint32_t>(random() % 12);
        item.trim_end = (TestMedia::FrameTimeMs(*item.source->clip, last) +
                         TestMedia::FrameTimeMs(*item.source->clip, last + 1)) /
                        2;
        t.items.push_back(item);
    }
    t.Lay();
    Totals totals;
    const Findings f = RunOracle(t, random, &totals);
    Judge(f, t.Describe());
}

INSTANTIATE_TEST_SUITE_P(TimelineRates, MixedRateOracle,
                         ::testing::Values(RateCase{24.0, "24", 1}, RateCase{25.0, "25", 0},
                                           RateCase{29.97, "29.97", 1}, RateCase{30.0, "30", 0}),
                         [](const ::testing::TestParamInfo<RateCase>& info)
                         {
                             // GoogleTest does not accept a dot in a test name, so 29.97 in mode 1
                             // becomes fps29_97_mode1.
                             std::string name = std::string("fps") + info.param.fps_text;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name + "_mode" + std::to_string(info.param.mode);
                         });

} // namespace
} // namespace PlaybackOracle
