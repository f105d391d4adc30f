// The playback oracle on media shaped like what cameras, phones, broadcasters and editors write
// (TestMedia::DeviceClips and the stills): first timestamps at 10 s and an hour, long GOPs in
// MPEG-TS and mp4, HEVC 10-bit, VP9 + Opus, 1080i MPEG-2 with AC-3 5.1, ProRes with 24-bit PCM,
// MJPEG + MP3, 59.94 fps, VFR, late sound, rotated and anamorphic pictures, stills of every
// format. Besides what every family checks (which picture lands in which slot, position samples,
// lengths, seeks), each timeline's length is checked against GetMovieInfo and the sound of every
// item with a lossy track against that track decoded on its own, block by block by
// cross-correlation: the block is the track's, and it lies where the item's pictures say it does
// (the A/V offset of every item within 1 ms).
//
// The families are many and their media large: a default run plays kDefaultFamilies of them,
// chosen by CLIPROW_ORACLE_SEED (every family when CLIPROW_ORACLE_FAMILIES=all or in a long run,
// CLIPROW_ORACLE_RUNS above the default); CLIPROW_ORACLE_RUNS and CLIPROW_ORACLE_SEED act as in
// timeline_oracle_test.cpp.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "support/frame_log.h"
#include "support/host_objects.h"
#include "timeline_oracle.h"

namespace PlaybackOracle
{
namespace
{

using TestMedia::ClipInfo;

constexpr int kDefaultRuns = 3;
constexpr size_t kDefaultFamilies = 3;
// Sound blocks compared: 10 ms, looked for up to 2 ms either side of where they belong.
constexpr int64_t kSoundBlock = kRate / 100;
constexpr int64_t kSoundReach = kRate / 500;
constexpr int64_t kAvTolerance = kRate / 1000; // 1 ms
constexpr double kLeastCorrelation = 0.9;

int EnvInt(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// ---- sources ---------------------------------------------------------------------------------

// A still as a clip of the media tables: 8 s of frames at 25 fps, every one the same picture.
ClipInfo StillClip(const char* file, uint32_t width, uint32_t height)
{
    ClipInfo clip{};
    clip.file = file;
    clip.container = TestMedia::Container::kMkv;
    clip.gop = 1;
    clip.lossless = false;
    clip.program_count = 1;
    clip.programs[0] = TestMedia::ProgramInfo{
        0, true, width, height, 25, 1, 200, TestMedia::AudioCoding::kNone, 0, 0, 0};
    return clip;
}

const std::vector<ClipInfo>& StillClips()
{
    static const std::vector<ClipInfo> clips = []
    {
        std::vector<ClipInfo> list;
        for (const char* file : TestMedia::StillFiles())
        {
            const bool photo = std::string(file) == TestMedia::kPhotoJpeg;
            list.push_back(StillClip(file, photo ? TestMedia::kPhotoWidth : TestMedia::kStillWidth,
                                     photo ? TestMedia::kPhotoHeight : TestMedia::kStillHeight));
        }
        return list;
    }();
    return clips;
}

Source StillSource(const ClipInfo& clip)
{
    Source s{};
    s.clip = &clip;
    s.video = true;
    s.still = true;
    s.video_ms = s.end_ms = 8000;
    return s;
}

const std::vector<Source>& DeviceSources()
{
    static const std::vector<Source> sources = []
    {
        std::vector<Source> list;
        for (const ClipInfo* clip : TestMedia::DeviceClips())
            list.push_back(DescribeSource(*clip));
        for (const ClipInfo& clip : StillClips())
            list.push_back(StillSource(clip));
        return list;
    }();
    return sources;
}

const Source& DeviceSourceOf(const char* file)
{
    for (const Source& s : DeviceSources())
        if (std::string(s.clip->file) == file)
            return s;
    ADD_FAILURE() << "no source " << file;
    return DeviceSources().front();
}

// The pool of sources of these files (every device source when files is empty).
std::vector<Source> Pool(const std::vector<const char*>& files)
{
    std::vector<Source> pool;
    if (files.empty())
        pool = DeviceSources();
    for (const char* file : files)
        pool.push_back(DeviceSourceOf(file));
    return pool;
}

bool IsLossyTrack(const Source& s)
{
    const TestMedia::AudioCoding a = s.clip->programs[0].audio;
    return s.audio && !s.position_audio && a != TestMedia::AudioCoding::kAac &&
           a != TestMedia::AudioCoding::kNone;
}

// ---- measured through the host -----------------------------------------------------------

// A clip's sound decoded on its own (its own FFmpeg source, no plug-in): channel 0 from the
// first sample on, and where that sample lies in samples of 48 kHz from the clip's origin.
struct OwnSound
{
    int64_t first = 0;
    std::vector<float> samples;
};

const OwnSound& OwnSoundOf(const ClipInfo& clip)
{
    static std::mutex lock;
    static std::map<std::string, OwnSound> decoded;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = decoded.find(clip.file);
    if (found != decoded.end())
        return found->second;
    OwnSound sound;
    IntegrationSupport::HostPtr host = IntegrationSupport::MakeHost();
    const std::string description = IntegrationSupport::MediaFile(clip.file) + "?vstreamid=-1";
    int32_t first = 0, video = 0, audio = 0;
    IntegrationSupport::SourcePtr source(
        host ? host->OpenSource(description.c_str(), nullptr, &first, &video, &audio, nullptr)
             : nullptr);
    if (source)
    {
        const std::vector<IntegrationSupport::FrameRecord> frames =
            IntegrationSupport::ReadAll(source.get(), Zentro::kStreamAudio, true);
        if (!frames.empty())
            sound.first = (frames.front().timestamp * kRate + 5000000) / 10000000;
        for (const IntegrationSupport::FrameRecord& r : frames)
            sound.samples.insert(sound.samples.end(), r.first_channel.begin(),
                                 r.first_channel.end());
    }
    return decoded.emplace(clip.file, std::move(sound)).first->second;
}

// The fingerprint of frame n as the host delivers it, what a frame-accurate trim names.
uint32_t MeasuredFeature(const ClipInfo& clip, uint32_t frame)
{
    IntegrationSupport::HostPtr host = IntegrationSupport::MakeHost();
    int32_t first = 0, video = 0, audio = 0;
    IntegrationSupport::SourcePtr source(
        host ? host->OpenSource(IntegrationSupport::MediaFile(clip.file).c_str(), nullptr, &first,
                                &video, &audio, nullptr)
             : nullptr);
    if (!source || !source->Seek(static_cast<uint32_t>(TestMedia::FrameTimeMs(clip, frame))))
        return 0;
    Zentro::AVReadResult result;
    Zentro::InitReadResult(&result);
    if (!source->ReadFrame(&result, Zentro::kStreamVideo, -1))
        return 0;
    auto* picture = static_cast<Zentro::IRawVideoFrame*>(result.frame);
    uint32_t row_bytes = 0, pitch = 0, rows = 0;
    const uint8_t* data = picture->GetPlaneInfo(0, &row_bytes, &pitch, &rows);
    return data ? static_cast<uint32_t>(TestMedia::Fingerprint(data, pitch, rows)) : 0;
}

// Frame-accurate items name their pictures by the fingerprints the host measures.
void MeasureFeatures(Timeline* t)
{
    for (Item& item : t->items)
        if (item.trim == TrimKind::kAccurate && !item.source->clip->lossless)
        {
            item.start_feature = MeasuredFeature(*item.source->clip, item.accurate_first);
            item.end_feature = MeasuredFeature(*item.source->clip, item.accurate_last);
        }
}

// ---- the checks of this family -------------------------------------------------------------

int32_t SoundStart(const Item& item)
{
    return item.trim == TrimKind::kAccurate
               ? TestMedia::FrameTimeMs(*item.source->clip, item.accurate_first)
               : item.trim_start;
}

// The normalised cross-correlation of count delivered samples with the track at from + lag,
// best over the reach; false when either side is silent or out of reach.
bool BestMatch(const std::vector<float>& got, int64_t at, const std::vector<float>& own,
               int64_t from, int64_t count, int64_t* lag, double* correlation)
{
    double energy = 0.0;
    for (int64_t k = 0; k < count; ++k)
        energy += double(got[static_cast<size_t>(at + k)]) * got[static_cast<size_t>(at + k)];
    if (energy < 1e-4 * static_cast<double>(count))
        return false;
    bool any = false;
    for (int64_t l = -kSoundReach; l <= kSoundReach; ++l)
    {
        const int64_t o = from + l;
        if (o < 0 || o + count > static_cast<int64_t>(own.size()))
            continue;
        double product = 0.0, theirs = 0.0;
        for (int64_t k = 0; k < count; ++k)
        {
            const double b = own[static_cast<size_t>(o + k)];
            product += got[static_cast<size_t>(at + k)] * b;
            theirs += b * b;
        }
        if (theirs < 1e-4 * static_cast<double>(count))
            continue;
        const double c = product / std::sqrt(energy * theirs);
        if (!any || c > *correlation)
            *correlation = c, *lag = l;
        any = true;
    }
    return any;
}

// The sound of every item whose track is lossy: each block is the track's own where the item's
// pictures say it lies, and the item's sound lies within 1 ms of its pictures.
void CheckLossySound(const Timeline& t, const Playback& play, Findings* f)
{
    if (t.mode == 1 || t.shared_replace)
        return;
    for (size_t i = 0; i < t.items.size(); ++i)
    {
        const Item& item = t.items[i];
        const Source& s = *item.source;
        if (item.length <= 0 || item.replace || !IsLossyTrack(s))
            continue;
        const OwnSound& own = OwnSoundOf(*s.clip);
        const int64_t start = item.start * kRate / 1000;
        const int64_t end = (item.start + item.length) * kRate / 1000;
        const int64_t source_start = SoundStart(item) * kRate / 1000;
        // Within the item and within the track, away from both of their edges.
        const int64_t track_from = s.audio_start_ms * kRate / 1000 + 2 * kSoundBlock;
        const int64_t track_to = s.audio_ms * kRate / 1000 - 4 * kSoundBlock;
        std::vector<int64_t> lags;
        const std::string what = "item #" + std::to_string(i) + " (" + s.clip->file + ")";
        for (int64_t j = start + 2 * kSoundBlock; j + 3 * kSoundBlock <= end; j += kSoundBlock)
        {
            const int64_t pos = source_start + (j - start);
            if (pos < track_from || pos + kSoundBlock > track_to ||
                j + kSoundBlock > static_cast<int64_t>(play.levels.size()))
                continue;
            int64_t lag = 0;
            double correlation = 0.0;
            if (!BestMatch(play.levels, j, own.samples, pos - own.first, kSoundBlock, &lag,
                           &correlation))
                continue;
            if (correlation < kLeastCorrelation)
            {
                std::ostringstream m;
                m << what << ": the sound at " << j * 1000 / kRate << " ms is not the track's at "
                  << pos * 1000 / kRate << " ms, nor within " << kSoundReach * 1000 / kRate
                  << " ms of it (best correlation " << correlation << ")";
                f->Add("lossy sound", m.str());
                continue;
            }
            lags.push_back(lag);
        }
        if (lags.empty())
            continue;
        std::nth_element(lags.begin(), lags.begin() + lags.size() / 2, lags.end());
        const int64_t median = lags[lags.size() / 2];
        if (std::llabs(median) > kAvTolerance)
        {
            std::ostringstream m;
            m << what << ": the sound lies " << double(median) * 1000.0 / kRate
              << " ms off its pictures";
            f->Add("A/V offset", m.str());
        }
    }
}

void CheckMovieInfo(const Timeline& t, PlaybackTest::CPlayer& player, Findings* f)
{
    const Zentro::AVMovieInfo* movie = player.importer()->GetMovieInfo(0);
    if (!movie || movie->stream_count == 0)
    {
        f->Add("GetMovieInfo", "no movie description");
        return;
    }
    for (uint32_t i = 0; i < movie->stream_count; ++i)
    {
        const double ms = movie->streams[i].duration * 1000.0;
        if (std::fabs(ms - t.Duration()) > 1.0)
            f->Add("GetMovieInfo", "stream " + std::to_string(i) + " lasts " + std::to_string(ms) +
                                       " ms, the items add up to " + std::to_string(t.Duration()));
    }
}

Findings RunDeviceOracle(Timeline t, std::mt19937& random, Totals* totals, bool threaded,
                         Form form = Form::kFresh)
{
    MeasureFeatures(&t);
    return RunOracle(t, random, totals, threaded, form,
                     [&t](const Playback& straight, PlaybackTest::CPlayer& player, Findings* f)
                     {
                         CheckMovieInfo(t, player, f);
                         CheckLossySound(t, straight, f);
                     });
}

// ---- random families ---------------------------------------------------------------------

// A random timeline of the family's sources, with what these media do not take: a still has no
// length of its own (trimmed, any length, or to its end: the host's length, which one starting
// past it does not reach), frame-accurate trims name pictures of lossless clips only (lossy
// coding leaves many neighbouring pictures with one fingerprint).
Timeline DeviceTimeline(std::mt19937& random, const Mix& mix)
{
    Timeline t = RandomTimeline(random, mix);
    for (Item& item : t.items)
    {
        if (item.source->still && item.trim == TrimKind::kUntrimmed)
        {
            item.trim_start = random() % 2 ? 0 : static_cast<int32_t>(random() % 6000);
        }
        else if (item.source->still)
        {
            item.trim = TrimKind::kTime;
            item.trim_start = static_cast<int32_t>(random() % 3000);
            item.trim_end = item.trim_start + 200 + static_cast<int32_t>(random() % 7000);
        }
        else if (item.trim == TrimKind::kAccurate && !item.source->clip->lossless)
        {
            item.trim = TrimKind::kTime;
        }
    }
    t.Lay();
    return t;
}

struct DeviceFamily
{
    const char* name;
    std::vector<const char*> files; // empty: every device source and the classic ones
    bool threaded = false;
    int seed = 0;
    int removed_percent = 0; // items whose clip is removed from disk (Removal)
};

const std::vector<DeviceFamily>& Families()
{
    static const std::vector<DeviceFamily> families = {
        {"CameraContainers",
         {TestMedia::kStart10sMkv.file, TestMedia::kStart1hMkv.file, TestMedia::kStart10sMp4.file,
          TestMedia::kStart1hMp4.file, TestMedia::kStart10sTs.file, TestMedia::kStart1hTs.file,
          TestMedia::kGop2sTs.file, TestMedia::kGop10sTs.file, TestMedia::kGop2sMp4.file,
          TestMedia::kGop10sMp4.file},
         false,
         2100},
        {"BroadcastAndEditing",
         {TestMedia::kMpeg2InterlacedTs.file, TestMedia::kRate5994Ts.file,
          TestMedia::kProResMov.file, TestMedia::kMjpegAvi.file, TestMedia::kHevc10Mkv.file,
          TestMedia::kAnamorphicMkv.file, TestMedia::kStart10sMkv.file},
         false,
         2200},
        {"PhonesAndWeb",
         {TestMedia::kRotatedPhoneMp4.file, TestMedia::kRotated90Mp4.file,
          TestMedia::kRotated180Mp4.file, TestMedia::kVfrMp4.file, TestMedia::kLateAudioMp4.file,
          TestMedia::kLateAudioMov.file, TestMedia::kMusicM4a.file, TestMedia::kVp9OpusWebm.file},
         false,
         2300},
        {"Stills",
         {TestMedia::kStillPng, TestMedia::kStillJpeg, TestMedia::kPhotoJpeg, TestMedia::kStillTiff,
          TestMedia::kStillWebp, TestMedia::kPngNamedJpg, TestMedia::kJpegNamedPng,
          TestMedia::kStillBmp, TestMedia::kLateAudioMov.file, TestMedia::kStart10sMp4.file},
         false,
         2400},
        {"DevicesEverything", {}, false, 2500, 10},
        {"DevicesEverythingThreaded", {}, true, 2600, 10},
    };
    return families;
}

// Whether a run plays this family: in a default run, kDefaultFamilies of them from the seed on.
bool Chosen(size_t family, int runs)
{
    const char* all = std::getenv("CLIPROW_ORACLE_FAMILIES");
    if (runs > kDefaultRuns || (all && std::string(all) == "all"))
        return true;
    const size_t count = Families().size();
    const size_t first = static_cast<size_t>(std::abs(EnvInt("CLIPROW_ORACLE_SEED", 0))) % count;
    return (family + count - first) % count < kDefaultFamilies;
}

class DeviceOracle : public ::testing::TestWithParam<size_t>
{
};

TEST_P(DeviceOracle, PlaysWhatTheMediaHoldAtEverySlotSampleAndSeek)
{
    const DeviceFamily& family = Families()[GetParam()];
    const int runs = EnvInt("CLIPROW_ORACLE_RUNS", kDefaultRuns);
    if (!Chosen(GetParam(), runs))
        GTEST_SKIP() << family.name << " is not among this run's families (CLIPROW_ORACLE_SEED, "
                     << "CLIPROW_ORACLE_FAMILIES=all)";
    const int seed = EnvInt("CLIPROW_ORACLE_SEED", family.seed);
    std::vector<Source> pool = Pool(family.files);
    if (family.files.empty())
        pool.insert(pool.end(), Sources().begin(), Sources().end());
    Mix mix;
    mix.pool = &pool;
    mix.replacement = false; // the sound checked is the items' own
    mix.removed_percent = family.removed_percent;
    mix.max_items = runs > kDefaultRuns ? 30 : 6;
    Totals totals;
    for (int r = 0; r < runs; ++r)
    {
        std::mt19937 random(static_cast<uint32_t>(seed + r));
        const Timeline t = DeviceTimeline(random, mix);
        // Every other project is played as the editing interface saves it again.
        const Form form = r % 2 ? Form::kSavedAgain : Form::kFresh;
        const Findings f = RunDeviceOracle(t, random, &totals, family.threaded, form);
        if (!f.Empty())
            ADD_FAILURE() << "seed " << seed + r
                          << (form == Form::kSavedAgain ? ", saved again" : "") << ", "
                          << t.Describe() << f.Summary();
    }
    std::printf("oracle %s: %d timelines, %d seeks, %d with findings\n", family.name,
                totals.timelines, totals.seeks, totals.failed);
}

INSTANTIATE_TEST_SUITE_P(Families, DeviceOracle, ::testing::Range<size_t>(0, 6),
                         [](const ::testing::TestParamInfo<size_t>& info)
                         { return std::string(Families()[info.param].name); });

// ---- the faults these media showed, cut down to the items that show them -----------------

Item Trimmed(const char* file, int32_t trim_start, int32_t trim_end)
{
    Item i;
    i.source = &DeviceSourceOf(file);
    i.trim_start = trim_start;
    i.trim_end = trim_end;
    i.trim = trim_end < 0 ? TrimKind::kUntrimmed : TrimKind::kTime;
    return i;
}

Item Accurate(const char* file, uint32_t first, uint32_t last)
{
    const ClipInfo& clip = *DeviceSourceOf(file).clip;
    Item i = Trimmed(file, TestMedia::FrameTimeMs(clip, first), TestMedia::FrameTimeMs(clip, last));
    i.trim = TrimKind::kAccurate;
    i.accurate_first = first;
    i.accurate_last = last;
    return i;
}

// One fixed timeline, played straight and after seeks from a fixed seed.
void ExpectDevicePlay(const char* name, const std::vector<Item>& items, int mode,
                      Form form = Form::kFresh)
{
    Timeline t;
    t.mode = mode;
    t.items = items;
    t.Lay();
    std::mt19937 random(5);
    Totals totals;
    const Findings f = RunDeviceOracle(t, random, &totals, false, form);
    EXPECT_TRUE(f.Empty()) << name << (form == Form::kSavedAgain ? ", saved again" : "") << ": "
                           << t.Describe() << f.Summary();
}

TEST(DeviceCutOracle, ItemsPlayWhatTheMediaHold)
{
    const auto trimmed = Trimmed;
    const auto accurate = Accurate;
    struct Case
    {
        const char* name;
        std::vector<Item> items;
    };
    const std::vector<Case> cases = {
        {"Matroska whose timestamps start at 10 s and at an hour, to their ends",
         {trimmed(TestMedia::kStart10sMkv.file, 3000, -1),
          trimmed(TestMedia::kStart1hMkv.file, 6500, -1),
          trimmed(TestMedia::kGop2sMp4.file, 0, 500)}},
        {"mp4 and MPEG-TS whose timestamps start at 10 s and at an hour",
         {trimmed(TestMedia::kStart10sMp4.file, 1000, 2500),
          trimmed(TestMedia::kStart1hTs.file, 2200, 3900),
          trimmed(TestMedia::kStart1hMp4.file, 0, 1200),
          trimmed(TestMedia::kStart10sTs.file, 500, 1500)}},
        {"a WebM whose origin lies 7 ms before its sound, from inside",
         {trimmed(TestMedia::kVp9OpusWebm.file, 1000, 2000),
          trimmed(TestMedia::kStart10sMkv.file, 0, 1000)}},
        {"MPEG-TS of 2 s and 10 s GOPs cut inside a GOP, by time and frame-accurately",
         {trimmed(TestMedia::kGop2sTs.file, 1100, 3300),
          trimmed(TestMedia::kGop10sTs.file, 2000, 6000),
          accurate(TestMedia::kGop2sTs.file, 28, 82)}},
        {"a phone clip held upright, turned and trimmed",
         {trimmed(TestMedia::kRotatedPhoneMp4.file, 300, 1800),
          trimmed(TestMedia::kRotated90Mp4.file, 0, 1000),
          trimmed(TestMedia::kRotated180Mp4.file, 500, 1500)}},
        {"stills trimmed past any default length, whatever their format and name",
         {trimmed(TestMedia::kStillPng, 0, 7000), trimmed(TestMedia::kPhotoJpeg, 500, 3500),
          trimmed(TestMedia::kStillTiff, 0, 600), trimmed(TestMedia::kPngNamedJpg, 0, 400),
          trimmed(TestMedia::kJpegNamedPng, 0, 400), trimmed(TestMedia::kStillWebp, 100, 700),
          trimmed(TestMedia::kStart10sMkv.file, 0, 500),
          accurate(TestMedia::kPhotoJpeg, 150, 199)}},
        {"sound 300 ms after the pictures, from after it starts",
         {trimmed(TestMedia::kLateAudioMp4.file, 1000, 2000),
          trimmed(TestMedia::kLateAudioMov.file, 400, 900),
          trimmed(TestMedia::kStart10sMkv.file, 0, 1000)}},
    };
    for (const Case& c : cases)
        ExpectDevicePlay(c.name, c.items, 0);
}

// A still to its end (a project written by hand, or saved again with the still's size and no
// length) plays the length the host gives a still, less its trim start, and the timeline counts
// exactly that; one starting past that length holds no share and plays nothing.
TEST(DeviceCutOracle, StillsToTheirEndPlayTheHostsLengthOfAStill)
{
    for (const Form form : {Form::kFresh, Form::kSavedAgain})
        ExpectDevicePlay(
            "stills to their end between clips",
            {Trimmed(TestMedia::kStart10sMkv.file, 0, 500), Trimmed(TestMedia::kStillJpeg, 0, -1),
             Trimmed(TestMedia::kStillBmp, 1500, -1), Trimmed(TestMedia::kStillWebp, 6000, -1),
             Trimmed(TestMedia::kPngNamedJpg, 0, -1),
             Trimmed(TestMedia::kLateAudioMov.file, 0, 1000)},
            0, form);
}

// An item whose sound starts after its share does delivers silence first and its whole share:
// every later item's sound stays in its place.
TEST(DeviceCutOracle, LateSoundStartsWithSilenceAndKeepsItsPlace)
{
    ExpectDevicePlay("a WebM whose origin lies 7 ms before its sound, whole",
                     {Trimmed(TestMedia::kVp9OpusWebm.file, 0, -1),
                      Trimmed(TestMedia::kLateAudioMov.file, 0, 1000)},
                     0);
    ExpectDevicePlay("sound 300 ms after the pictures, from before it starts",
                     {Trimmed(TestMedia::kLateAudioMp4.file, 0, 1200),
                      Trimmed(TestMedia::kLateAudioMov.file, 100, 900),
                      Trimmed(TestMedia::kStart10sMkv.file, 0, 1000)},
                     0);
}

} // namespace
} // namespace PlaybackOracle
