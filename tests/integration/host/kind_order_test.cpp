// A reader that asks for one kind far ahead of the other gets, of each kind, exactly the frames a
// reader of that kind alone gets, in the same order, through to the end: the sound read to the
// end before any picture (the pictures read meanwhile wait undecoded, more of them than are
// kept aside, so the oldest are decoded to make room), pictures first and sound after, and
// reads of any kind in between. With and without decoding ahead.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_reading.h"
#include "reading_session.h"

using namespace IntegrationSupport;
using namespace HostTests;

namespace
{

// What each kind's frames were, in order: time, duration, samples and content of each (the
// start marks and the position depend on what the other kind did, so they are left out).
struct KindLines
{
    std::vector<std::string> video;
    std::vector<std::string> audio;
};

// The line without its start marks and what follows the frame (" pos ...").
std::string FrameOnly(std::string line)
{
    const size_t pos = line.find(" pos ");
    if (pos != std::string::npos)
        line.erase(pos);
    const size_t marks = line.find(" marks ");
    if (marks != std::string::npos)
        line.erase(marks, line.find(' ', marks + 7) - marks);
    return line;
}

KindLines ByKind(const SessionLog& log)
{
    KindLines lines;
    for (const std::string& line : log.lines)
    {
        const std::string frame = FrameOnly(line);
        if (line.rfind("kind 1 ", 0) == 0)
            lines.video.push_back(frame);
        else if (line.rfind("kind 2 ", 0) == 0)
            lines.audio.push_back(frame);
    }
    return lines;
}

std::vector<SessionStep> Reads(std::initializer_list<std::pair<uint32_t, size_t>> runs)
{
    std::vector<SessionStep> steps;
    for (const auto& run : runs)
        steps.insert(steps.end(), run.second, SessionStep{false, run.first});
    return steps;
}

// Enough reads of a kind to reach the end of any of these clips.
constexpr size_t kToTheEnd = 2000;

struct OrderCase
{
    const char* name;
    std::vector<SessionStep> steps;
};

struct ClipCase
{
    const char* name;
    const TestMedia::ClipInfo* clip;
};

class KindOrderTest : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P(KindOrderTest, EachKindGetsItsOwnFramesWhateverTheOtherDoes)
{
    const TestMedia::ClipInfo& clip = *GetParam().clip;
    const OrderCase orders[] = {
        {"sound to the end, then the pictures",
         Reads({{Zentro::kStreamAudio, kToTheEnd}, {Zentro::kStreamVideo, kToTheEnd}})},
        {"pictures to the end, then the sound",
         Reads({{Zentro::kStreamVideo, kToTheEnd}, {Zentro::kStreamAudio, kToTheEnd}})},
        {"sound ahead, any kind, then each kind to the end",
         Reads({{Zentro::kStreamAudio, 60},
                {Zentro::kStreamVideo, 10},
                {0, 40},
                {Zentro::kStreamAudio, 30},
                {0, 40},
                {Zentro::kStreamVideo, kToTheEnd},
                {Zentro::kStreamAudio, kToTheEnd}})},
    };
    const HostSettings hosts[] = {
        {{"decodeThreads", "1"}, {"decodeAhead", "0"}},
        {{"decodeThreads", "3"}, {"decodeAhead", "0"}},
        {{"decodeThreads", "3"}, {"decodeAhead", "4"}},
    };
    for (const HostSettings& settings : hosts)
    {
        SCOPED_TRACE(std::string("decodeThreads ") + settings[0].second + ", decodeAhead " +
                     settings[1].second);
        HostPtr host = MakeHostWith(settings);
        ASSERT_TRUE(host);
        KindLines want;
        {
            SourcePtr pictures = HostTests::OpenClip(host.get(), clip, kThreaded);
            SourcePtr sound = HostTests::OpenClip(host.get(), clip, kThreaded);
            ASSERT_TRUE(pictures && sound);
            want.video =
                ByKind(PlaySession(pictures.get(), Reads({{Zentro::kStreamVideo, kToTheEnd}})))
                    .video;
            want.audio =
                ByKind(PlaySession(sound.get(), Reads({{Zentro::kStreamAudio, kToTheEnd}}))).audio;
        }
        ASSERT_EQ(want.video.size(), clip.programs[0].frames);
        ASSERT_FALSE(want.audio.empty());
        for (const OrderCase& order : orders)
        {
            SCOPED_TRACE(order.name);
            SourcePtr source = HostTests::OpenClip(host.get(), clip, kThreaded);
            ASSERT_TRUE(source);
            const KindLines got = ByKind(PlaySession(source.get(), order.steps));
            EXPECT_EQ(got.video, want.video);
            EXPECT_EQ(got.audio, want.audio);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, KindOrderTest,
                         ::testing::Values(ClipCase{"BFramesPcm", &TestMedia::kBFramesMkv},
                                           ClipCase{"ShortGopAac", &TestMedia::kShortGopMp4}),
                         [](const ::testing::TestParamInfo<ClipCase>& info)
                         { return std::string(info.param.name); });

} // namespace
