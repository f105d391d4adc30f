// What a source delivers does not depend on what any decoder decoded before: after a seek, the
// samples and pictures are those of a source that only sought there; a source that takes a
// video decoder a released source left on the host's shelf delivers what a source with a newly
// opened decoder delivers. And the shelf itself: it hands a decoder only to the same
// description, keeps at most its capacity and closes the one that waited longest. The stream
// decoder guesses each frame's time as libavcodec does, and afresh for each source.
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "host/services/decoder_shelf.h"
#include "host/services/stream_decoder.h"
#include "media_reading.h"
#include "reading_session.h"

using namespace IntegrationSupport;
using namespace HostTests;

namespace
{

// A seek to target, then `reads` reads of any kind.
std::vector<SessionStep> SeekAndRead(uint32_t target, size_t reads)
{
    std::vector<SessionStep> steps{SessionStep{true, target}};
    steps.resize(reads + 1, SessionStep{false, 0});
    return steps;
}

// Reads frames of any kind until one starts at or after ms (or the source ends).
void ReadUntil(Zentro::IAVSource* source, int32_t ms)
{
    FrameRecord r;
    while (ReadOne(source, 0, &r))
    {
        const int64_t at = r.kind == Zentro::kStreamAudio ? r.timestamp / 10000 : r.time_ms;
        if (at >= ms)
            return;
    }
}

struct DecodeConfig
{
    const char* name;
    const char* query;
    HostSettings settings;
};

const DecodeConfig kDecodeConfigs[] = {
    {"without threads", "", {}},
    {"threads, not ahead", kThreaded, {{"decodeThreads", "3"}, {"decodeAhead", "0"}}},
    {"threads, 2 ahead", kThreaded, {{"decodeThreads", "3"}, {"decodeAhead", "2"}}},
};

struct AfterSeekCase
{
    const TestMedia::ClipInfo* clip;
    std::vector<uint32_t> targets;
};

// An AAC decoder keeps state a flush does not reset (the noise generator of its noise
// substitution): a source that decoded three seconds before seeking to T must deliver,
// sample for sample, what a source that only sought to T delivers.
TEST(AfterSeekTest, WhatPlaysAfterASeekIgnoresWhatWasReadBefore)
{
    const AfterSeekCase cases[] = {
        {&TestMedia::kLongGopMp4, {1000, 5000, 8040}},
        {&TestMedia::kAudioOnlyM4a, {300, 1000, 1500}},
    };
    constexpr size_t kReads = 60;
    for (const AfterSeekCase& c : cases)
    {
        for (const DecodeConfig& config : kDecodeConfigs)
        {
            SCOPED_TRACE(std::string(c.clip->file) + ", " + config.name);
            HostPtr host = MakeHostWith(config.settings);
            ASSERT_TRUE(host);
            for (const uint32_t target : c.targets)
            {
                SCOPED_TRACE("seek to " + std::to_string(target));
                const std::vector<SessionStep> steps = SeekAndRead(target, kReads);
                SourcePtr fresh = HostTests::OpenClip(host.get(), *c.clip, config.query);
                ASSERT_TRUE(fresh);
                const SessionLog want = HostTests::PlaySession(fresh.get(), steps);
                ASSERT_EQ(want.frames, kReads);

                SourcePtr played = HostTests::OpenClip(host.get(), *c.clip, config.query);
                ASSERT_TRUE(played);
                ReadUntil(played.get(), 3000);
                HostTests::ExpectSameSession(HostTests::PlaySession(played.get(), steps), want);
            }
        }
    }
}

// What one source of a sequence does before it is released.
enum class Leave
{
    kReadSome,     // reads a few frames: the decoder holds pictures still to come out
    kInPreroll,    // seeks far and reads one audio frame: the decoder skips pictures
    kReadToTheEnd, // drains the decoder
};

struct SequenceStep
{
    const TestMedia::ClipInfo* clip;
    const char* query; // besides threaded decoding
    Leave leave;
    std::vector<SessionStep> steps; // what is logged before it is left as `leave` says
};

// Plays the sequence on one host: each source is opened after the one before was released.
std::vector<SessionLog> PlaySequence(Zentro::IAVHost* host,
                                     const std::vector<SequenceStep>& sequence)
{
    std::vector<SessionLog> logs;
    for (const SequenceStep& step : sequence)
    {
        const std::string query = std::string(kThreaded) + (*step.query ? "&" : "") + step.query;
        SourcePtr source = HostTests::OpenClip(host, *step.clip, query);
        if (!source)
            return logs;
        logs.push_back(HostTests::PlaySession(source.get(), step.steps));
        FrameRecord r;
        switch (step.leave)
        {
        case Leave::kReadSome:
            for (int i = 0; i < 7; ++i)
                ReadOne(source.get(), 0, &r);
            break;
        case Leave::kInPreroll:
            source->Seek(9000);
            ReadOne(source.get(), Zentro::kStreamAudio, &r);
            break;
        case Leave::kReadToTheEnd:
            ReadAll(source.get(), 0);
            break;
        }
    }
    return logs;
}

TEST(DecoderShelfSequenceTest, ASourceOnAKeptDecoderDecodesWhatAFreshOneDoes)
{
    using TestMedia::kBFramesMkv;
    const std::vector<SequenceStep> sequence = {
        {&kBFramesMkv, "", Leave::kReadSome, HostTests::StraightSession(40)},
        // The same file: seeks (the decoder taken from the shelf flushed as a seek leaves it).
        {&kBFramesMkv,
         "",
         Leave::kInPreroll,
         {{true, 3000}, {false, 1}, {false, 1}, {false, 0}, {true, 520}, {false, 1}, {false, 2}}},
        // The same file read from its start, right after a source left in the pre-roll.
        {&kBFramesMkv, "", Leave::kReadSome, HostTests::StraightSession(120)},
        // Other dimensions, then the same dimensions coded otherwise: a decoder of their own.
        {&TestMedia::kTwoProgramsTs, "movieid=2", Leave::kReadSome, HostTests::StraightSession(80)},
        {&TestMedia::kLongGopMkv, "", Leave::kReadToTheEnd, HostTests::StraightSession(80)},
        // The first file again after its decoder waited behind others.
        {&kBFramesMkv,
         "astreamid=-1",
         Leave::kReadSome,
         {{true, 7000}, {false, 1}, {false, 1}, {false, 1}, {false, 1}}},
    };
    for (const char* ahead : {"0", "2"})
    {
        SCOPED_TRACE(std::string("decodeAhead ") + ahead);
        std::vector<SessionLog> got[2];
        for (const char* kept : {"0", "2"})
        {
            HostPtr host = MakeHostWith(HostSettings{
                {"decodeThreads", "3"}, {"decodeAhead", ahead}, {"keptDecoders", kept}});
            ASSERT_TRUE(host);
            got[*kept == '0' ? 0 : 1] = PlaySequence(host.get(), sequence);
        }
        ASSERT_EQ(got[0].size(), sequence.size());
        ASSERT_EQ(got[1].size(), sequence.size());
        for (size_t i = 0; i < sequence.size(); ++i)
        {
            SCOPED_TRACE("source " + std::to_string(i) + " of the sequence");
            HostTests::ExpectSameSession(got[1][i], got[0][i]);
        }
    }
}

// ---- the shelf on its own ----------------------------------------------------------------

// A stream description to make keys of, and opened decoders to put on the shelf.
class ShelfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format_ = avformat_alloc_context();
        ASSERT_TRUE(format_);
        stream_ = avformat_new_stream(format_, nullptr);
        ASSERT_TRUE(stream_);
        AVCodecParameters* p = stream_->codecpar;
        p->codec_type = AVMEDIA_TYPE_VIDEO;
        p->codec_id = AV_CODEC_ID_RAWVIDEO;
        p->format = AV_PIX_FMT_YUV420P;
        p->width = 320;
        p->height = 240;
        stream_->time_base = AVRational{1, 1000};
    }
    void TearDown() override { avformat_free_context(format_); }

    HostServices::CodecContextPtr OpenedDecoder() const
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_RAWVIDEO);
        HostServices::CodecContextPtr decoder(avcodec_alloc_context3(codec));
        EXPECT_TRUE(decoder);
        if (!decoder)
            return decoder;
        EXPECT_GE(avcodec_parameters_to_context(decoder.get(), stream_->codecpar), 0);
        EXPECT_EQ(avcodec_open2(decoder.get(), codec, nullptr), 0);
        return decoder;
    }

    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
};

TEST_F(ShelfTest, KeyTellsDescriptionsApart)
{
    using HostServices::CDecoderShelf;
    const std::string key = CDecoderShelf::KeyOf(stream_, 3);
    EXPECT_EQ(CDecoderShelf::KeyOf(stream_, 3), key);
    EXPECT_NE(CDecoderShelf::KeyOf(stream_, 2), key) << "thread count";

    struct Change
    {
        const char* name;
        void (*apply)(AVStream*);
    } changes[] = {
        {"width", [](AVStream* s) { s->codecpar->width = 160; }},
        {"height", [](AVStream* s) { s->codecpar->height = 120; }},
        {"codec", [](AVStream* s) { s->codecpar->codec_id = AV_CODEC_ID_H264; }},
        {"pixel format", [](AVStream* s) { s->codecpar->format = AV_PIX_FMT_YUV422P; }},
        {"profile", [](AVStream* s) { s->codecpar->profile = 100; }},
        {"time base",
         [](AVStream* s) {
             s->time_base = AVRational{1, 90000};
         }},
        {"extradata",
         [](AVStream* s)
         {
             s->codecpar->extradata =
                 static_cast<uint8_t*>(av_mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
             s->codecpar->extradata[0] = 1;
             s->codecpar->extradata_size = 4;
         }},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        AVFormatContext* other_format = avformat_alloc_context();
        ASSERT_TRUE(other_format);
        AVStream* other = avformat_new_stream(other_format, nullptr);
        ASSERT_TRUE(other);
        ASSERT_GE(avcodec_parameters_copy(other->codecpar, stream_->codecpar), 0);
        other->time_base = stream_->time_base;
        EXPECT_EQ(CDecoderShelf::KeyOf(other, 3), key);
        change.apply(other);
        EXPECT_NE(CDecoderShelf::KeyOf(other, 3), key);
        avformat_free_context(other_format);
    }
}

TEST_F(ShelfTest, HandsOutOnlyWhatWasPutUnderTheKey)
{
    HostServices::CDecoderShelf shelf(2);
    const std::string key = HostServices::CDecoderShelf::KeyOf(stream_, 1);
    EXPECT_FALSE(shelf.Take(key)) << "empty shelf";

    HostServices::CodecContextPtr decoder = OpenedDecoder();
    ASSERT_TRUE(decoder);
    AVCodecContext* const raw = decoder.get();
    decoder->skip_frame = AVDISCARD_NONREF; // left so by a source released in its pre-roll
    shelf.Put(key, std::move(decoder));
    EXPECT_EQ(shelf.size(), 1u);
    EXPECT_FALSE(shelf.Take(key + "x")) << "unknown key";
    EXPECT_EQ(shelf.size(), 1u);

    HostServices::CodecContextPtr taken = shelf.Take(key);
    ASSERT_EQ(taken.get(), raw);
    EXPECT_EQ(taken->skip_frame, AVDISCARD_DEFAULT) << "taken off as a newly opened one";
    EXPECT_EQ(shelf.size(), 0u);
    EXPECT_FALSE(shelf.Take(key)) << "handed out once";
}

TEST_F(ShelfTest, KeepsItsCapacityClosingTheOldestFirst)
{
    HostServices::CDecoderShelf shelf(2);
    const std::string keys[] = {"a", "b", "a"};
    AVCodecContext* raw[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        HostServices::CodecContextPtr decoder = OpenedDecoder();
        ASSERT_TRUE(decoder);
        raw[i] = decoder.get();
        shelf.Put(keys[i], std::move(decoder));
    }
    // The first "a" waited longest: it was closed when the third came.
    EXPECT_EQ(shelf.size(), 2u);
    EXPECT_EQ(shelf.Take("a").get(), raw[2]);
    EXPECT_FALSE(shelf.Take("a"));
    EXPECT_EQ(shelf.Take("b").get(), raw[1]);
    EXPECT_EQ(shelf.size(), 0u);

    // Of two under the same key, the one put last comes first.
    HostServices::CodecContextPtr first = OpenedDecoder();
    HostServices::CodecContextPtr second = OpenedDecoder();
    ASSERT_TRUE(first && second);
    AVCodecContext* const later = second.get();
    shelf.Put("a", std::move(first));
    shelf.Put("a", std::move(second));
    EXPECT_EQ(shelf.Take("a").get(), later);
    EXPECT_TRUE(shelf.Take("a"));
}

// Timestamps of packets of a raw video stream (pts, dts; kNo for none), decoded one by one.
constexpr int64_t kNo = AV_NOPTS_VALUE;
using Stamps = std::vector<std::pair<int64_t, int64_t>>;

class TimestampGuessTest : public ShelfTest
{
protected:
    HostServices::PacketPtr Packet(std::pair<int64_t, int64_t> stamps) const
    {
        HostServices::PacketPtr packet(av_packet_alloc());
        EXPECT_TRUE(packet);
        EXPECT_EQ(av_new_packet(packet.get(), 320 * 240 * 3 / 2), 0);
        packet->pts = stamps.first;
        packet->dts = stamps.second;
        return packet;
    }
    // The best-effort times the stream decoder gives the packets' frames.
    std::vector<int64_t> Guessed(HostServices::CStreamDecoder& decoder, const Stamps& stamps,
                                 size_t flush_at = SIZE_MAX) const
    {
        std::vector<int64_t> times;
        for (size_t i = 0; i < stamps.size(); ++i)
        {
            if (i == flush_at)
                decoder.Flush();
            std::vector<HostServices::FramePtr> frames;
            std::vector<HostServices::SubtitleCueText> cues;
            decoder.Decode(Packet(stamps[i]).get(), &frames, &cues);
            for (const HostServices::FramePtr& frame : frames)
                times.push_back(frame->best_effort_timestamp);
        }
        return times;
    }
    // What libavcodec's own guess gives them on a newly opened decoder.
    std::vector<int64_t> LibavcodecGuessed(const Stamps& stamps, size_t flush_at = SIZE_MAX) const
    {
        HostServices::CodecContextPtr decoder = OpenedDecoder();
        std::vector<int64_t> times;
        HostServices::FramePtr frame(av_frame_alloc());
        for (size_t i = 0; decoder && i < stamps.size(); ++i)
        {
            if (i == flush_at)
                avcodec_flush_buffers(decoder.get());
            EXPECT_EQ(avcodec_send_packet(decoder.get(), Packet(stamps[i]).get()), 0);
            while (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            {
                times.push_back(frame->best_effort_timestamp);
                av_frame_unref(frame.get());
            }
        }
        return times;
    }
};

TEST_F(TimestampGuessTest, FramesAreTimedAsLibavcodecTimesThem)
{
    const struct
    {
        const char* name;
        Stamps stamps;
        size_t flush_at;
    } cases[] = {
        {"both in order", {{0, 0}, {40, 40}, {80, 80}, {120, 120}}, SIZE_MAX},
        {"pts go back: dts believed",
         {{0, -40}, {80, 0}, {40, 40}, {160, 80}, {120, 120}, {200, 160}},
         SIZE_MAX},
        {"dts repeat: pts believed", {{0, 0}, {40, 0}, {80, 0}, {120, 0}}, SIZE_MAX},
        {"no dts", {{0, kNo}, {40, kNo}, {20, kNo}, {80, kNo}}, SIZE_MAX},
        {"no pts", {{kNo, 0}, {kNo, 40}, {kNo, 80}}, SIZE_MAX},
        {"some missing", {{0, 0}, {kNo, 40}, {80, kNo}, {kNo, kNo}, {160, 160}}, SIZE_MAX},
        // A flush forgets the last pair, not how often each went wrong.
        {"pts went back, then a seek",
         {{0, -40}, {80, 0}, {40, 40}, {160, 80}, {120, 120}, {400, 360}, {480, 400}, {440, 440}},
         5},
        {"dts went back, then a seek", {{0, 0}, {40, 0}, {80, 0}, {400, 400}, {440, 400}}, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HostServices::CStreamDecoder decoder(stream_, 1);
        EXPECT_EQ(Guessed(decoder, c.stamps, c.flush_at), LibavcodecGuessed(c.stamps, c.flush_at));
    }
}

TEST_F(TimestampGuessTest, ADecoderFromTheShelfGuessesAfresh)
{
    // The first source's presentation times go back twice: its frames are timed by dts.
    const Stamps faulty_pts = {{0, -40}, {80, 0}, {40, 40}, {160, 80}, {120, 120}};
    // The next source's times are right, its decoding times a frame behind them.
    const Stamps next = {{40, 0}, {80, 40}, {120, 80}, {160, 120}};
    auto shelf = std::make_shared<HostServices::CDecoderShelf>(1);
    AVCodecContext* used = nullptr;
    {
        HostServices::CStreamDecoder first(stream_, 1, shelf);
        used = first.Context();
        EXPECT_EQ(Guessed(first, faulty_pts),
                  (std::vector<int64_t>{0, 80, 40, 80, 120})); // the third on: dts
    }
    ASSERT_EQ(shelf->size(), 1u);
    HostServices::CStreamDecoder second(stream_, 1, shelf);
    ASSERT_EQ(second.Context(), used) << "the kept decoder";
    const std::vector<int64_t> times = Guessed(second, next);
    EXPECT_EQ(times, (std::vector<int64_t>{40, 80, 120, 160})) << "timed by dts as before";
    EXPECT_EQ(times, LibavcodecGuessed(next));
}

TEST_F(ShelfTest, NoCapacityKeepsNothing)
{
    HostServices::CDecoderShelf shelf(0);
    shelf.Put("a", OpenedDecoder());
    EXPECT_EQ(shelf.size(), 0u);
    EXPECT_FALSE(shelf.Take("a"));
    shelf.Put("a", nullptr);
    EXPECT_EQ(shelf.size(), 0u);
}

} // namespace
