// What crix info and crix probe say. info --json says what the text view says (every "left
// out" reason, the timeline's replacement audio, whether an item's own replacement audio
// plays); a rate is shown and written in lowest terms; a media file given to info is named as
// such and described as crix probe describes it.
#include <sstream>

#include <gtest/gtest.h>

#include "crix_case.h"
#include "crix_listing.h"
#include "media_readback.h"

// Checks the text and JSON that the crix commands print, the exit codes they return and the media
// they write. A table of command cases is handed row by row to RunCase, while the tests after it
// call RunCrix themselves where one run must be compared with another, or where the input has to
// be built first. Such inputs are made in a TempDir belonging to the one test: a project copied
// from a fixture, a playlist written as text, or a clip remuxed through libavformat. Exit codes
// are asserted before output is examined wherever the output would mean nothing after a failed
// run.
extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace CrixTest
{
namespace
{

// Holds no state: each instance gets its whole scenario from GetParam().
class CrixInfoViewTest : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(CrixInfoViewTest, SaysWhatIsThere)
{
    // A new directory for every case, so the edits one row makes to its project cannot reach
    // another row.
    TempDir dir;
    RunCase(GetParam(), dir);
}

// The rows are filled by position. Lists left off at the end of a row are empty, but an empty list
// before a filled one must stay, or the later list would land in the wrong field. Neighbouring
// string literals join into one, which is how the media directory macro becomes part of an
// expected text; a comma lost between two expected texts would likewise merge them into one.
INSTANTIATE_TEST_SUITE_P(
    Views, CrixInfoViewTest,
    ::testing::Values(
        CommandCase{"TimelineReplacementAudio",
                    {},
                    {"info", "fixture:timeline_audio.crix"},
                    0,
                    {"replacement audio " CLIPROW_TEST_MEDIA_DIR
                     "/audio_only.m4a (loop) for the whole timeline, instead of every item's "
                     "sound",
                     "replacement audio " CLIPROW_TEST_MEDIA_DIR
                     "/pcm_position.mov (not played: the timeline's replacement audio plays)"}},
        CommandCase{"TimelineReplacementAudioJson",
                    {},
                    {"info", "fixture:timeline_audio.crix", "--json"},
                    0,
                    {"\"replace_audio\": {\n    \"source\": \"" CLIPROW_TEST_MEDIA_DIR
                     "/audio_only.m4a\",",
                     "\"loop\": true,\n    \"plays\": true,",
                     "\"replace_audio\": \"" CLIPROW_TEST_MEDIA_DIR
                     "/pcm_position.mov\",\n      \"replace_audio_plays\": false"}},
        CommandCase{"MissingTimelineReplacementAudio",
                    {{"edit", "@P@", "set", "--replace-audio", "/nonexistent/music.m4a"}},
                    {"info", "@P@"},
                    0,
                    {"replacement audio /nonexistent/music.m4a for the whole timeline\n  left "
                     "out: error 10031001: "}},
        CommandCase{"MissingTimelineReplacementAudioRender",
                    {{"edit", "@P@", "set", "--replace-audio", "/nonexistent/music.m4a"}},
                    {"render", "@P@", "out:o.mkv", "--strict"},
                    1,
                    {},
                    {"error 10031001: the timeline's replacement audio /nonexistent/music.m4a: "}},
        CommandCase{"ItemsOwnReplacementAudioPlays",
                    {{"edit", "@P@", "change", "0", "--replace-audio", "media:audio_only.m4a"}},
                    {"info", "@P@", "--json"},
                    0,
                    {"\"replace_audio\": null", "\"replace_audio_plays\": true"}},
        CommandCase{"RateInLowestTerms",
                    {{"edit", "@P@", "set", "--fps", "25", "--channels", "1"}},
                    {"info", "@P@"},
                    0,
                    {"25 fps (25/1)", "48000 Hz, 1 channel\n"}},
        CommandCase{"RateInLowestTermsJson",
                    {},
                    {"info", "@P@", "--json"},
                    0,
                    {"\"rate_num\": 25,\n      \"rate_den\": 1,"}},
        CommandCase{"NtscRateStays",
                    {{"edit", "@P@", "set", "--fps", "30000/1001"}},
                    {"info", "@P@"},
                    0,
                    {"29.97 fps (30000/1001)"}},
        CommandCase{"MediaFileIsNoProject",
                    {},
                    {"info", "media:short_gop.mp4"},
                    1,
                    {"stream 0 video h264", "stream 1 audio aac (LC), 48000 Hz, 2 channels",
                     "host     FFmpegImporter: plays video stream 0 and audio stream 1"},
                    {"error 10021017: " CLIPROW_TEST_MEDIA_DIR
                     "/short_gop.mp4 is a media file, not a crix project (the lines above are "
                     "what crix probe "}},
        CommandCase{"MediaFileIsNoProjectJson",
                    {},
                    {"info", "media:audio_only.m4a", "--json"},
                    1,
                    {"\"format\": \"mov,mp4,m4a,3gp,3g2,mj2\"", "\"kind\": \"audio\""},
                    {"is a media file, not a crix project"}},
        CommandCase{"BrokenMediaStaysABadProject",
                    {},
                    {"info", "media:not_media.mp4"},
                    1,
                    {},
                    {"error 10021017: Bad crix file"},
                    {"media file", "ffmpeg"}},
        CommandCase{"ProbeTwoPrograms",
                    {},
                    {"probe", "media:two_programs.ts"},
                    0,
                    {"format   mpegts", "stream 3 audio aac (LC), 44100 Hz, 1 channel (mono)",
                     "  movie 2 video id 2 h264 160x120 25 fps (25/1)",
                     "  movie 2 audio id 3 aac 44100 Hz 1 channel, 4.040 s"}},
        CommandCase{"ProbeStill",
                    {},
                    {"probe", "media:still.png", "--json"},
                    0,
                    {"\"importer\": \"ImageImporter\"", "\"opens\": true", "\"pix_fmt\": \"",
                     "\"video_id\": 0,\n    \"audio_id\": -1"}},
        CommandCase{"ProbeSampleFormat",
                    {},
                    {"probe", "media:pcm_position.mov"},
                    0,
                    {"audio pcm_s16le, 48000 Hz, 2 channels (stereo), s16"}},
        CommandCase{"ProbeNotMedia",
                    {},
                    {"probe", "media:not_media.mp4"},
                    1,
                    {},
                    {"error 10031001: cannot open " CLIPROW_TEST_MEDIA_DIR "/not_media.mp4 as "
                     "media"}},
        CommandCase{"ProbeOfAProject",
                    {},
                    {"probe", "fixture:two_clips.crix"},
                    1,
                    {},
                    {"error 10031001: cannot open ", "two_clips.crix as media"}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return CaseName(info.param); });

// "a "b"" as JSON writes it.
std::string JsonEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        // Only the quote and the backslash get a backslash in front; other characters pass
        // unchanged. The messages given to it come from std::getline, so they hold no line feed
        // that would need escaping.
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Every reason the text view gives for what is left out is in the JSON, with its code.
TEST(CrixInfoJson, SaysWhatTheTextSays)
{
    for (const char* fixture : {"left_out.crix", "bad_params.crix"})
    {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const std::string project = Fixture(dir, fixture);
        // Both views are taken from the same unchanged project. The text view supplies the
        // expectations and the JSON is searched for them, so a reason found only in the JSON is
        // not noticed here.
        const CrixRun text = RunCrix({"info", project});
        const CrixRun json = RunCrix({"info", project, "--json"});
        ASSERT_EQ(0, text.exit_code) << text.err;
        ASSERT_EQ(0, json.exit_code) << json.err;
        std::istringstream lines(text.out);
        size_t reasons = 0;
        for (std::string line; std::getline(lines, line);)
        {
            const size_t at = line.find("left out: error ");
            if (at == std::string::npos)
                continue;
            ++reasons;
            // 16 is the length of "left out: error ". The search starts after it because the
            // marker itself contains ": ". For "  left out: error 10031001: cannot open x", at is
            // 2, the code starts at 18 and colon is 26, so the code is the 8 characters "10031001"
            // and the message starts at 28. Later colons stay in the message.
            const size_t colon = line.find(": ", at + 16);
            const std::string code = line.substr(at + 16, colon - at - 16);
            const std::string message = line.substr(colon + 2);
            // Code and message are sought as one piece, line break and indentation included, so a
            // message paired with another reason's code does not match. A change to the JSON
            // layout at this depth has to be made here too.
            EXPECT_NE(std::string::npos, json.out.find("\"error_code\": " + code +
                                                       ",\n          \"error_message\": \"" +
                                                       JsonEscaped(message) + "\""))
                << line << "\n"
                << json.out;
        }
        // Without a minimum, a text view that printed no reasons would pass, since the loop would
        // have compared nothing.
        EXPECT_GE(reasons, 3u) << text.out;
    }
}

// A render at 25 fps is written at 25/1 (the plug-in describes the rate as 25025/1001). The nut
// muxer keeps at least 48000 ticks a second: from 1/25 it makes 1/51200 (2048 ticks a frame),
// where 1001/25025 made 1/50050.
TEST(CrixRate, NutIsTimedInFramesOfTheRate)
{
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    const std::string output = dir.File("o.nut");
    const CrixRun run = RunCrix({"render", project, output});
    ASSERT_EQ(0, run.exit_code) << run.err;
    const ReadBack file = ReadMedia(output);
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_EQ(1, file.time_base_num);
    // 25 doubled eleven times is 51200, the first doubling to reach 48000; ten give only 25600.
    EXPECT_EQ(51200, file.time_base_den);
    EXPECT_EQ(25, file.rate_num);
    EXPECT_EQ(1, file.rate_den);
    EXPECT_EQ(40, file.video_frames);
}

// A phone's clip: the picture stored sideways with a display matrix that turns it. Written by
// copying short_gop.mp4's packets into a new file with the matrix on its video stream.
void WriteRotated(const std::string& from, const std::string& to, double degrees)
{
    // The ASSERT macros return from the function they stand in, which is why this one returns
    // void. A failure here is recorded, but the calling test goes on to its next statement.
    AVFormatContext* in = nullptr;
    ASSERT_EQ(0, avformat_open_input(&in, from.c_str(), nullptr, nullptr));
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mp4", to.c_str()), 0);
    for (unsigned i = 0; i < in->nb_streams; ++i)
    {
        // One output stream per input stream, in the same order, so a packet's stream_index is
        // valid in both files.
        AVStream* stream = avformat_new_stream(out, nullptr);
        ASSERT_NE(nullptr, stream);
        ASSERT_GE(avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar), 0);
        // The tag copied from the source belongs to its container; zero lets the mp4 muxer choose
        // its own.
        stream->codecpar->codec_tag = 0;
        // Only a request: avformat_write_header may replace it.
        stream->time_base = in->streams[i]->time_base;
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            // The matrix is three by three 32-bit integers and belongs to the stream. It must be
            // attached before the header is written for the muxer to take it into account.
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            ASSERT_NE(nullptr, matrix);
            // The matrix turns the picture clockwise by degrees, as players show it.
            av_display_rotation_set(matrix, degrees);
        }
    }
    ASSERT_GE(avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(in, packet) >= 0)
    {
        // Timestamps are converted to the time base the output stream has after the header was
        // written, which may differ from the one requested above.
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             out->streams[packet->stream_index]->time_base);
        // This call takes over the packet's reference and leaves the packet blank, so it can be
        // read into again without an unref.
        ASSERT_GE(av_interleaved_write_frame(out, packet), 0);
    }
    av_packet_free(&packet);
    // The trailer completes the mp4 index, so it has to be written while the output is still open.
    // Freeing the context does not close that output, hence the separate close in between.
    ASSERT_GE(av_write_trailer(out), 0);
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
}

// A playlist names other files: probe refuses it as the host does, before reading them.
TEST(CrixProbe, RefusesAPlaylist)
{
    TempDir dir;
    const std::string playlist = dir.File("list.m3u8");
    // The entry names a clip that the other tests open, so the refusal cannot be put down to a
    // missing file.
    WriteFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\n" + Media("short_gop.mp4") +
                            "\n#EXT-X-ENDLIST\n");
    const CrixRun run = RunCrix({"probe", playlist});
    EXPECT_EQ(1, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, LastLine(run.err).find("names other files")) << run.err;
}

TEST(CrixProbe, NamesTheRotation)
{
    TempDir dir;
    const std::string rotated = dir.File("phone.mp4");
    WriteRotated(Media("short_gop.mp4"), rotated, 90);
    const CrixRun text = RunCrix({"probe", rotated});
    ASSERT_EQ(0, text.exit_code) << text.err;
    // The size expected is the stored one, 320x240, not swapped to 240x320 for the quarter turn;
    // the rotation is reported beside it.
    EXPECT_NE(std::string::npos, text.out.find("320x240, yuv420p, 25 fps (25/1), rotation 90"))
        << text.out;
    const CrixRun json = RunCrix({"probe", rotated, "--json"});
    ASSERT_EQ(0, json.exit_code) << json.err;
    EXPECT_EQ(90, JsonNumber(json.out, "rotation")) << json.out;
    EXPECT_EQ(25, JsonNumber(json.out, "rate_num"));
}

} // namespace
} // namespace CrixTest
