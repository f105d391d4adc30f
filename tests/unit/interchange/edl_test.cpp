// The CMX 3600 reader: timecode at the rate the list is read at (drop frame as its FCM lines
// say), dissolves, record gaps, black, speed lines, locators and audio events.
#include <gtest/gtest.h>

#include "interchange/edl_reader.h"
#include "interchange/interchange_error.h"
#include "otio_text.h"
#include "tests/support/temp_dir.h"

namespace InterchangeTest
{
namespace
{

using Interchange::Rational;

// The list read from a directory of its own, which holds none of the media it names.
Interchange::ImportResult ImportEdl(const std::string& text, const Rational& rate = Rational(24),
                                    const Interchange::ImportOptions& options = {})
{
    // The directory lives only until this function returns, so callers can look at the returned
    // result but not at files on disk.
    const TestSupport::TempDir dir;
    // "test.edl" is only a label for the text, since no file of that name is made here. An error
    // thrown by the reader or by the build below passes straight through to the caller, which is
    // what ErrorOf in the tests relies on.
    const Interchange::EditTimeline model = Interchange::ReadEdl(text, "test.edl", rate);
    return Interchange::BuildTimeline(model, dir.Path(), options, nullptr);
}

TEST(EdlReader, DropFrameTimecodeCountsTheFramesOf2997)
{
    // 00:01:00;02 is frame 1800; with no media timecode known the source counts from 0.
    const std::string edl = "TITLE: df\r\nFCM: DROP FRAME\r\n"
                            "001  A001     V     C        00:01:00;02 00:01:01;02 "
                            "01:00:00;00 01:00:01;00\r\n"
                            "* FROM CLIP NAME: a.mov\r\n";
    // An empty Rational asks for no rate, so the reader must take one from the FCM line and say so
    // in a note. 00:01:00;02 is label 60 x 30 + 2 = 1802, less the two labels dropped at minute 1,
    // so frame 1800, and 1800 x 1001 / 30000 s is 60060 ms.
    const auto result = ImportEdl(edl, Rational());
    EXPECT_EQ(std::vector<std::string>{"60060..61061"}, Trims(result));
    EXPECT_NEAR(30000.0 / 1001.0, result.timeline->fps, 1e-9);
    EXPECT_TRUE(result.notes.Mentions("30000/1001 fps assumed"));
    // Read at 30000/1001 as asked, a non-drop list counts 30 labels a second.
    const std::string ndf = "001  A001     V     C        00:01:00:00 00:01:01:00 "
                            "00:00:00:00 00:00:01:00\n";
    // No label is skipped here, so 00:01:00:00 is 60 x 30 = frame 1800. That is the same frame as
    // the drop-frame label above, hence the same trims.
    EXPECT_EQ(std::vector<std::string>{"60060..61061"},
              Trims(ImportEdl(ndf, Rational(30000, 1001))));
}

TEST(EdlReader, DissolveIsACutAtItsMiddleAndGapsAreBlack)
{
    // All events share the reel TST, so only the clip name lines tell the sources apart. Event 002
    // comes as a pair: a zero-length cut standing for the outgoing clip, which must yield no item,
    // and the dissolve line, whose incoming clip is named by TO CLIP NAME.
    const std::string edl =
        "TITLE: cut\nFCM: NON-DROP FRAME\n"
        "001  TST V     C        00:00:04:05 00:00:04:14 01:00:00:00 01:00:00:09\n"
        "* FROM CLIP NAME:  clip_A\n"
        "002  TST V     C        00:00:04:14 00:00:04:14 01:00:00:09 01:00:00:09\n"
        "002  TST V     D    010 00:00:08:08 00:00:08:18 01:00:00:09 01:00:00:19\n"
        "* BLEND, DISSOLVE\n* FROM CLIP NAME:  clip_A\n* TO CLIP NAME:  clip_B\n"
        "003  TST V     C        00:00:08:18 00:00:08:19 01:00:00:19 01:00:00:20\n"
        "FROM CLIP NAME: clip_B\n"
        "004  BL       V     C        00:00:00:00 00:00:00:12 01:00:00:20 01:00:01:08\n"
        "005  TST V     C        00:00:01:00 00:00:02:00 01:00:02:00 01:00:03:00\n"
        "* FROM CLIP NAME:  clip_C\n";
    // An item ends where the whole-millisecond time of the next one's first picture puts the cut.
    // clip_A plays 9 + 5 = 14 frames or 583.33 ms, but clip_B's frame 205 starts at 8541.67 and is
    // written 8541, so the cut falls 0.67 ms earlier, at 582: 4208 + 582 = 4790.
    const auto result = ImportEdl(edl);
    // clip_A plays on 5 frames into the dissolve, clip_B from 5 frames into it; then 12 frames
    // of black, 16 of record gap, clip_C.
    EXPECT_EQ((std::vector<std::string>{"4208..4790", "8541..8750", "8750..8792", "0..500",
                                        "0..667", "1000..2000"}),
              Trims(result));
    // The BL event and the hole in the record times after it stay two items, although both show
    // black.
    EXPECT_EQ((std::vector<size_t>{3, 4}), result.gap_items);
    EXPECT_EQ("clip_A", result.timeline->items[0]->source);
    EXPECT_EQ("clip_B", result.timeline->items[1]->source);
    EXPECT_EQ("clip_C", result.timeline->items[5]->source);
    EXPECT_TRUE(
        result.notes.Mentions("dissolve) of 10 frames: a cut at its middle, 5 frames after"));
    EXPECT_FALSE(result.notes.Mentions("BLEND"));
}

TEST(EdlReader, SpeedLinesAreRefusedOrPlayTheRecordLength)
{
    // Event 001 holds one source frame for 17 record frames. Event 002 takes 70 source frames for
    // 36 record frames, and 47.6 / 24 gives the x1.98333 expected below. Only the first has a clip
    // name, so the second is reported under its reel.
    const std::string edl = "001  Z682     V     C        01:00:10:21 01:00:10:22 "
                            "01:00:00:00 01:00:00:17\n"
                            "M2   Z682       000.0                01:00:10:21\n"
                            "* FROM CLIP NAME:  held\n"
                            "002  Z686     V     C        01:00:06:00 01:00:08:22 "
                            "01:00:00:17 01:00:02:05\n"
                            "M2   Z686       047.6                01:00:06:00\n";
    std::string message;
    // Both events must show up in the one message, so the reader of it learns of each speed change
    // at once.
    EXPECT_EQ(Interchange::kErrTimelineRefused, ErrorOf([&] { ImportEdl(edl); }, &message));
    EXPECT_NE(std::string::npos, message.find("event 001 'held': freeze frame (M2)")) << message;
    EXPECT_NE(std::string::npos, message.find("event 002 'Z686': speed change x1.98333 (M2)"))
        << message;
    Interchange::ImportOptions ignore;
    ignore.flatten.ignore_speed = true;
    // At normal speed for the record length: 17 frames from the freeze's frame, 36 from 06:00.
    EXPECT_EQ((std::vector<std::string>{"3610875..3611583", "3606000..3607500"}),
              Trims(ImportEdl(edl, Rational(24), ignore)));
}

TEST(EdlReader, LocatorsAudioEventsAndSourceFiles)
{
    // The first event carries both a clip name and a source file, and the source file is expected
    // to win as the item's source. The locator is in record time: 00:59:54:05 less the record
    // start 00:59:53:11 is 18 frames, or 750 ms into the item.
    const std::string edl =
        "001  ZZ100_50 V     C        01:00:04:05 01:00:05:12 00:59:53:11 00:59:54:18\n"
        "* FROM CLIP NAME:  ZZ100_501 (LAY3)\n"
        "* LOC: 00:59:54:05 RED     ANIM FIX NEEDED\n"
        "* SOURCE FILE: ZZ100_501.LAY3.01\n"
        "002  AX       AA    C        00:00:00:00 00:00:05:00 00:59:54:18 00:59:59:18\n";
    const auto result = ImportEdl(edl);
    // The AA event beside a picture event adds no item and leaves only a note.
    ASSERT_EQ(1u, result.timeline->items.size());
    EXPECT_EQ("ZZ100_501.LAY3.01", result.timeline->items[0]->source);
    ASSERT_EQ(1u, result.timeline->items[0]->markers.size());
    EXPECT_EQ("ANIM FIX NEEDED", result.timeline->items[0]->markers[0].name);
    EXPECT_EQ("RED", result.timeline->items[0]->markers[0].color);
    EXPECT_EQ(750, result.timeline->items[0]->markers[0].start); // 18 frames in
    EXPECT_TRUE(result.notes.Mentions("event 002 (AX): audio only"));
    EXPECT_TRUE(result.notes.Mentions("the record starts at 00:59:53:11"));
    // A list of audio events alone is an audio-only timeline.
    const auto sound = ImportEdl("001  AX       AA    C        00:00:00:00 00:56:55:22 "
                                 "00:00:00:00 00:56:55:22\r\nAUD  3    \r\n");
    EXPECT_EQ(Zentro::kModeAudioOnly, sound.timeline->mode);
    // 56 min 55 s and 22 frames are 3415 s + 22/24 s, so 3415916 ms once truncated.
    EXPECT_EQ(std::vector<std::string>{"0..3415916"}, Trims(sound));
}

TEST(EdlReader, BrokenListsAreErrorsNamingTheLine)
{
    const struct
    {
        // A std::string rather than a char pointer, because the last case holds a zero byte. Its
        // length of 12 is given explicitly, as a plain literal would end at that byte.
        std::string text;
        const char* says;
    } cases[] = {
        {"", "no events: not a CMX 3600 EDL"},
        {"TITLE: nothing\nFCM: NON-DROP FRAME\n", "no events"},
        {"001  A  V  C  00:00:00:00 00:00:01:00 00:00:00:00\n", "line 1: an event needs"},
        {"TITLE: x\n001  A  V  C  00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:30\n",
         "line 2: '00:00:01:30' is no timecode at 24 fps"},
        {"001  A  V  C  00:00:00:00 00:00:01:00 00:00:01:00 00:00:00:00\n",
         "record out point lies before"},
        {"001  A  V  X  00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n",
         "transition 'X' is none of C, D, W, K"},
        {"001  A  V  D  00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n",
         "transition 'D' without a length"},
        {std::string("001\0 garbage", 12), "binary data"},
    };
    for (const auto& c : cases)
    {
        std::string message;
        // Text that cannot be read gives kErrTimelineFile, distinct from the kErrTimelineRefused
        // of a readable list with speed changes.
        EXPECT_EQ(Interchange::kErrTimelineFile, ErrorOf([&] { ImportEdl(c.text); }, &message))
            << c.says;
        EXPECT_NE(std::string::npos, message.find(c.says)) << message;
    }
    std::string message;
    EXPECT_EQ(Interchange::kErrTimelineFile,
              ErrorOf(
                  [&]
                  {
                      // The list itself is well formed, so the rate of 12.5 is the only thing that
                      // can fail.
                      ImportEdl("001  A  V  C  00:00:00:00 00:00:01:00 00:00:00:00 "
                                "00:00:01:00\n",
                                Rational(25, 2));
                  },
                  &message));
    EXPECT_NE(std::string::npos, message.find("whole frames per second")) << message;
}

} // namespace
} // namespace InterchangeTest
