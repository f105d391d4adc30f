// A source that decodes with threads decodes ahead of its reader on a thread of its own: what
// the reader receives is exactly what it receives when every decoding happens inside its calls
// (every frame with its kind, time, duration, start marks and content, the position and the
// end after every step), whether it reads straight, seeks, changes the kind it wants or lags
// behind; a clip cut short fails at the same point; and releasing a source while that thread
// works is clean. (The suite's ThreadSanitizer stage runs the release test.)
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media_reading.h"
#include "reading_session.h"

using namespace IntegrationSupport;
using namespace HostTests;

namespace
{

constexpr const char* kThreads = "3";

HostPtr AheadHost(const char* ahead)
{
    return MakeHostWith(HostSettings{{"decodeThreads", kThreads}, {"decodeAhead", ahead}});
}

// The ways of decoding ahead compared with decoding inside the reader's calls.
struct AheadRun
{
    const char* ahead; // the host's decodeAhead
    bool lagging;      // the reader sleeps between its calls
    std::string Name() const
    {
        return std::string("decodeAhead ") + ahead + (lagging ? ", lagging reader" : "");
    }
};
const AheadRun kAheadRuns[] = {{"1", false}, {"2", false}, {"8", false}, {"2", true}, {"8", true}};

std::string Query(const char* extra)
{
    return std::string(kThreaded) + (*extra ? "&" : "") + extra;
}

// The length of the clip's video, or of its sound when it has no video.
uint32_t LengthMs(const TestMedia::ClipInfo& clip)
{
    return clip.programs[0].has_video ? TestMedia::VideoDurationMs(clip)
                                      : clip.programs[0].audio_ms;
}

struct AheadCase
{
    const char* name;
    const TestMedia::ClipInfo* clip;
    const char* query;           // the selection, besides threaded decoding
    std::vector<uint32_t> kinds; // kinds the seek session asks for
};

std::string CaseName(const ::testing::TestParamInfo<AheadCase>& info)
{
    return info.param.name;
}

class DecodeAheadTest : public ::testing::TestWithParam<AheadCase>
{
protected:
    // Plays the steps on a source of a host that does not decode ahead, then on sources of hosts
    // that decode 1, 2 and 8 frames ahead, read eagerly and by a reader that lags.
    void ExpectSameAsWithout(const std::vector<SessionStep>& steps)
    {
        const AheadCase& c = GetParam();
        const std::string query = Query(c.query);
        HostPtr without = AheadHost("0");
        ASSERT_TRUE(without);
        SourcePtr reference = HostTests::OpenClip(without.get(), *c.clip, query);
        ASSERT_TRUE(reference);
        const SessionLog want = HostTests::PlaySession(reference.get(), steps);
        ASSERT_GE(want.frames, 40u) << "the session reads too little to show anything";
        for (const AheadRun& run : kAheadRuns)
        {
            SCOPED_TRACE(run.Name());
            HostPtr host = AheadHost(run.ahead);
            ASSERT_TRUE(host);
            SourcePtr source = HostTests::OpenClip(host.get(), *c.clip, query);
            ASSERT_TRUE(source);
            HostTests::ExpectSameSession(HostTests::PlaySession(source.get(), steps, run.lagging),
                                         want);
        }
    }
};

TEST_P(DecodeAheadTest, StraightReadIsTheReadWithout)
{
    ExpectSameAsWithout(HostTests::StraightSession(900));
}

TEST_P(DecodeAheadTest, SeeksAndWantedKindsGiveTheFramesWithout)
{
    ExpectSameAsWithout(HostTests::SeekSession(LengthMs(*GetParam().clip), 7, GetParam().kinds));
}

const std::vector<uint32_t> kEveryKind = {Zentro::kStreamVideo, 0, Zentro::kStreamAudio};
const std::vector<uint32_t> kVideoKinds = {Zentro::kStreamVideo, 0};
const std::vector<uint32_t> kAudioKinds = {Zentro::kStreamAudio, 0};

INSTANTIATE_TEST_SUITE_P(
    Sources, DecodeAheadTest,
    ::testing::Values(
        AheadCase{"BFramesWithPositionPcm", &TestMedia::kBFramesMkv, "", kEveryKind},
        AheadCase{"ShortGopWithAac", &TestMedia::kShortGopMp4, "", kEveryKind},
        AheadCase{"VideoSelectionOfAvClip", &TestMedia::kShortGopMkv, "astreamid=-1", kVideoKinds},
        AheadCase{"AudioSelectionOfAacClip", &TestMedia::kShortGopMp4, "vstreamid=-1", kAudioKinds},
        AheadCase{"AudioOnlyClip", &TestMedia::kAudioOnlyM4a, "", kAudioKinds},
        AheadCase{"VideoOnlyClip", &TestMedia::kVideoOnlyMp4, "", kVideoKinds}),
    CaseName);

// The first part of a generated Matroska clip: it opens, and reading stops inside a cluster.
class CutShortClip
{
public:
    CutShortClip(const TestMedia::ClipInfo& clip, double part) : file_(".mkv", "")
    {
        std::ifstream in(MediaFile(clip.file), std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::ofstream(file_.Path(), std::ios::binary | std::ios::trunc)
            .write(whole.data(), static_cast<std::streamsize>(whole.size() * part));
    }
    const std::string& Path() const { return file_.Path(); }

private:
    CScratchFile file_;
};

// The end of a clip cut short comes at the same point: the same frames, then the same end (the
// container reports the cut as the end of its data) with the same error state, after a straight
// read and after seeks.
class DecodeAheadCutShortTest : public ::testing::TestWithParam<const TestMedia::ClipInfo*>
{
};

TEST_P(DecodeAheadCutShortTest, EndsWithTheSameFramesAndFailure)
{
    const TestMedia::ClipInfo& clip = *GetParam();
    const CutShortClip cut(clip, 0.55);
    const std::string description = cut.Path() + "?" + kThreaded;
    const struct
    {
        const char* name;
        std::vector<SessionStep> steps;
    } scripts[] = {
        {"straight", HostTests::StraightSession(900)},
        {"after seeks", HostTests::SeekSession(LengthMs(clip), 5, kEveryKind)},
    };
    HostPtr without = AheadHost("0");
    ASSERT_TRUE(without);
    SourcePtr whole = HostTests::OpenClip(without.get(), clip, kThreaded);
    ASSERT_TRUE(whole);
    const size_t whole_frames = ReadAll(whole.get(), 0).size();
    for (const auto& script : scripts)
    {
        SCOPED_TRACE(script.name);
        SourcePtr reference(
            without->OpenSource(description.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(reference) << ErrorMessage();
        const SessionLog want = HostTests::PlaySession(reference.get(), script.steps);
        if (!script.steps.front().seek)
        {
            // About half of the clip, then the end.
            ASSERT_GT(want.frames, whole_frames * 3 / 10);
            ASSERT_LT(want.frames, whole_frames * 8 / 10);
            EXPECT_EQ(want.lines[want.frames].rfind("none: ", 0), 0u) << want.lines[want.frames];
            EXPECT_NE(want.lines[want.frames].find(" end"), std::string::npos);
        }
        for (const AheadRun& run : kAheadRuns)
        {
            SCOPED_TRACE(run.Name());
            HostPtr host = AheadHost(run.ahead);
            ASSERT_TRUE(host);
            SourcePtr source(
                host->OpenSource(description.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
            ASSERT_TRUE(source) << ErrorMessage();
            HostTests::ExpectSameSession(
                HostTests::PlaySession(source.get(), script.steps, run.lagging), want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MatroskaClips, DecodeAheadCutShortTest,
                         ::testing::Values(&TestMedia::kBFramesMkv, &TestMedia::kShortGopMkv),
                         [](const ::testing::TestParamInfo<const TestMedia::ClipInfo*>& info) {
                             return info.index == 0 ? "BFramesWithPositionPcm" : "ShortGopWithAac";
                         });

// Releasing a source while its thread decodes ahead: before any read, right after a seek (the
// thread is in the pre-roll to the target), right after a read, after a pause of the reader.
// Sound only: the decoding thread of the source is the only thread besides the reader's, as the
// suite's ThreadSanitizer stage needs (frame-threaded video decoders hand pictures between
// threads of their own in ways it cannot follow inside the uninstrumented FFmpeg libraries).
struct ReleaseCase
{
    const char* name;
    const TestMedia::ClipInfo* clip;
    const char* query; // besides threaded decoding
    uint32_t kind;     // read after the seek
};

class DecodeAheadReleaseTest : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P(DecodeAheadReleaseTest, ReleaseWhileDecodingAheadIsClean)
{
    const ReleaseCase& c = GetParam();
    const std::string query = Query(c.query);
    HostPtr host = AheadHost("4");
    ASSERT_TRUE(host);
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        SourcePtr unread = HostTests::OpenClip(host.get(), *c.clip, query);
        ASSERT_TRUE(unread);
        unread.reset();

        SourcePtr sought = HostTests::OpenClip(host.get(), *c.clip, query);
        ASSERT_TRUE(sought);
        ASSERT_TRUE(sought->Seek(static_cast<uint32_t>(round * 731)));
        sought.reset();

        SourcePtr reading = HostTests::OpenClip(host.get(), *c.clip, query);
        ASSERT_TRUE(reading);
        FrameRecord r;
        for (int i = 0; i < round * 3; ++i)
            ASSERT_TRUE(ReadOne(reading.get(), 0, &r)) << ErrorMessage();
        ASSERT_TRUE(reading->Seek(2000));
        ASSERT_TRUE(ReadOne(reading.get(), static_cast<int32_t>(c.kind), &r)) << ErrorMessage();
        EXPECT_EQ(reading->GetPosition(), 2000u);
        if (round % 2 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        reading.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, DecodeAheadReleaseTest,
                         ::testing::Values(ReleaseCase{"FrameThreadedVideo",
                                                       &TestMedia::kBFramesMkv, "",
                                                       Zentro::kStreamVideo},
                                           ReleaseCase{"SoundOnly", &TestMedia::kLongGopMp4,
                                                       "vstreamid=-1", Zentro::kStreamAudio}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info)
                         { return info.param.name; });

} // namespace
