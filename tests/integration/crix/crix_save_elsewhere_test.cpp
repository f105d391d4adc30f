// A project saved into another directory than the one it was read from still names the same
// files: every relative path found beside the old project file is rewritten for the new one,
// for each kind of path a project holds, and the saved project plays the same from anywhere.
#include <filesystem>

#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_process.h"
#include "tests/media/test_media.h"

namespace CrixTest
{
namespace
{

namespace fs = std::filesystem;

// The value of the first attribute name="..." in text; "<none>" when there is none.
std::string AttributeValue(const std::string& text, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const size_t start = text.find(key);
    if (start == std::string::npos)
        return "<none>";
    const size_t value = start + key.size();
    return text.substr(value, text.find('"', value) - value);
}

// A scratch directory with the project's media in a/media (links to the generated files) and
// a nested project a/inner.crix naming its clip relative to a/. Projects are written to a/,
// saved to b/ and c/d/, and played with crix running in "/", so that only paths relative to
// each project's own directory can find anything.
class SaveElsewhere : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* dir : {"a/media", "b", "c/d"})
            fs::create_directories(dir_.File(dir));
        const struct
        {
            const char* name;
            std::string media;
        } links[] = {
            {"clip.mov", Media(TestMedia::kPcmPositionMov.file)},
            {"short.mp4", Media(TestMedia::kShortGopMp4.file)},
            {"voice.m4a", Media(TestMedia::kAudioOnlyM4a.file)},
            {"cues.srt", Media(TestMedia::kSubtitlesSrt)},
            {"logo.png", Media(TestMedia::kStillPng)},
            {"mask.bmp", Media(TestMedia::kStillBmp)},
        };
        for (const auto& link : links)
            fs::create_symlink(link.media, dir_.File("a/media/") + link.name);
        WriteFile(dir_.File("a/inner.crix"),
                  "<crix><timeline width=\"320\" height=\"240\" fps=\"25\">"
                  "<item source=\"media/short.mp4\" trim_start=\"0\" trim_end=\"600\"/>"
                  "</timeline></crix>\n");
    }

    // A project of one item with the given attributes and children; a clip given by absolute
    // path unless the attributes name a source.
    static std::string Project(const std::string& timeline_attributes,
                               const std::string& item_attributes, const std::string& children = "")
    {
        const std::string source =
            item_attributes.find("source=") == 0
                ? std::string()
                : "source=\"" + Media(TestMedia::kPcmPositionMov.file) + "\" ";
        return "<crix>\n  <timeline width=\"320\" height=\"240\" fps=\"25\" " +
               timeline_attributes + ">\n    <item " + source + item_attributes +
               " trim_start=\"0\" trim_end=\"800\">" + children + "</item>\n  </timeline>\n" +
               "</crix>\n";
    }

    // What crix frames lists for the project from 500 ms (subtitles show from there), run from
    // "/".
    std::string Frames(const std::string& project)
    {
        RunOptions at_root;
        at_root.run_dir = "/";
        CrixRun run = RunCrix({"frames", project, "--from", "500", "--max", "30"}, at_root);
        EXPECT_EQ(0, run.exit_code) << run.err;
        return run.out;
    }

    TempDir dir_;
};

TEST_F(SaveElsewhere, EveryKindOfPathNamesTheSameFile)
{
    struct Case
    {
        const char* kind;
        std::string project;
        const char* element;   // the element that holds the path
        const char* attribute; // and its attribute
        std::string in_b;      // the path after saving into b/
        std::string in_c_d;    // and into c/d/
    };
    const std::string logo = Media(TestMedia::kStillPng);
    auto watermark = [](const std::string& attributes)
    {
        return "<watermarks><watermark " + attributes +
               " x=\"8\" y=\"8\" width=\"64\" height=\"48\"/></watermarks>";
    };
    const Case cases[] = {
        {"clip", Project("", "source=\"media/clip.mov\""), "<item ", "source",
         "../a/media/clip.mov", "../../a/media/clip.mov"},
        {"nested project", Project("", "source=\"inner.crix\""), "<item ", "source",
         "../a/inner.crix", "../../a/inner.crix"},
        {"item replacement audio", Project("", "replace_audio_source=\"media/voice.m4a\""),
         "<item ", "replace_audio_source", "../a/media/voice.m4a", "../../a/media/voice.m4a"},
        {"timeline replacement audio", Project("replace_audio_source=\"media/voice.m4a\"", ""),
         "<timeline ", "replace_audio_source", "../a/media/voice.m4a", "../../a/media/voice.m4a"},
        {"subtitles", Project("", "extern_subtitle_path=\"media/cues.srt\""), "<item ",
         "extern_subtitle_path", "../a/media/cues.srt", "../../a/media/cues.srt"},
        {"watermark picture", Project("", "", watermark("source=\"media/logo.png\"")),
         "<watermark ", "source", "../a/media/logo.png", "../../a/media/logo.png"},
        {"watermark mask",
         Project(
             "", "",
             watermark("source=\"" + logo + "\" any_shape_watermark_mask_path=\"media/mask.bmp\"")),
         "<watermark ", "any_shape_watermark_mask_path", "../a/media/mask.bmp",
         "../../a/media/mask.bmp"},
        {"watermark mask ring",
         Project("", "",
                 watermark("source=\"" + logo +
                           "\" any_shape_watermark_mask_ring_path=\"media/mask.bmp\"")),
         "<watermark ", "any_shape_watermark_mask_ring_path", "../a/media/mask.bmp",
         "../../a/media/mask.bmp"},
    };
    RunOptions in_scratch;
    in_scratch.run_dir = dir_.Path();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const std::string original = dir_.File("a/p.crix");
        WriteFile(original, c.project);
        const std::string listing = Frames(original);
        ASSERT_NE(std::string::npos, listing.find("video time=")) << listing;
        // Copied as it stands, the project misses this file from b/ and plays otherwise.
        WriteFile(dir_.File("b/copy.crix"), c.project);
        EXPECT_NE(listing, Frames(dir_.File("b/copy.crix"))) << "the file changes nothing";

        for (const auto& saved : {std::make_pair(std::string("b/p.crix"), c.in_b),
                                  std::make_pair(std::string("c/d/p.crix"), c.in_c_d)})
        {
            SCOPED_TRACE(saved.first);
            CrixRun edit =
                RunCrix({"edit", "a/p.crix", "set", "--output", saved.first, "-y"}, in_scratch);
            ASSERT_EQ(0, edit.exit_code) << edit.err;
            const std::string text = ReadFile(dir_.File(saved.first));
            const size_t element = text.find(c.element);
            ASSERT_NE(std::string::npos, element) << text;
            EXPECT_EQ(saved.second, AttributeValue(text.substr(element), c.attribute)) << text;
            EXPECT_EQ(listing, Frames(dir_.File(saved.first)));
        }
    }
}

TEST_F(SaveElsewhere, PathsNotFoundBesideTheProjectStayAsWritten)
{
    // Absolute paths and URLs name the same file from anywhere; a path found only through the
    // directory crix runs in (an old project's way) and one found nowhere keep their meaning
    // as they are, since no project directory made them.
    fs::create_symlink(Media(TestMedia::kShortGopMp4.file), dir_.File("old.mp4"));
    const std::string absolute = Media(TestMedia::kShortGopMp4.file);
    const std::string url = "file://" + Media(TestMedia::kPcmPositionMov.file);
    const std::string project =
        "<crix>\n  <timeline width=\"320\" height=\"240\" fps=\"25\">\n"
        "    <item source=\"" +
        absolute +
        "\" trim_start=\"0\" trim_end=\"400\"/>\n"
        "    <item source=\"" +
        url +
        "\" trim_start=\"0\" trim_end=\"400\"/>\n"
        "    <item source=\"old.mp4\" trim_start=\"0\" trim_end=\"400\"/>\n"
        "    <item source=\"media/nosuch.mp4\" trim_start=\"0\" trim_end=\"400\"/>\n"
        "  </timeline>\n</crix>\n";
    WriteFile(dir_.File("a/p.crix"), project);
    RunOptions in_scratch;
    in_scratch.run_dir = dir_.Path();
    CrixRun edit = RunCrix({"edit", "a/p.crix", "set", "--output", "c/d/p.crix"}, in_scratch);
    ASSERT_EQ(0, edit.exit_code) << edit.err;
    const std::string text = ReadFile(dir_.File("c/d/p.crix"));
    std::vector<std::string> sources;
    for (size_t at = text.find("<item "); at != std::string::npos; at = text.find("<item ", at + 1))
        sources.push_back(AttributeValue(text.substr(at), "source"));
    EXPECT_EQ((std::vector<std::string>{absolute, url, "old.mp4", "media/nosuch.mp4"}), sources)
        << text;

    // The first two still play from the saved project.
    RunOptions at_root;
    at_root.run_dir = "/";
    CrixRun info = RunCrix({"info", dir_.File("c/d/p.crix"), "--json"}, at_root);
    ASSERT_EQ(0, info.exit_code) << info.err;
    const size_t third = info.out.find("\"index\": 2");
    ASSERT_NE(std::string::npos, third) << info.out;
    EXPECT_EQ(std::string::npos, info.out.substr(0, third).find("\"missing\": true")) << info.out;
}

TEST_F(SaveElsewhere, PathsTheUserGivesAreFoundWhereTheUserMeantThem)
{
    // b/media/clip.mov and a/media/clip.mov both exist: a clip the user adds as b/media/clip.mov
    // to a project read from a/ and saved into b/ is b's, and the project's own clip a's.
    fs::create_directories(dir_.File("b/media"));
    fs::create_symlink(Media(TestMedia::kShortGopMp4.file), dir_.File("b/media/clip.mov"));
    WriteFile(dir_.File("a/p.crix"), Project("", "source=\"media/clip.mov\""));
    RunOptions in_scratch;
    in_scratch.run_dir = dir_.Path();
    CrixRun edit = RunCrix({"edit", "a/p.crix", "add", "b/media/clip.mov", "--output", "b/p.crix"},
                           in_scratch);
    ASSERT_EQ(0, edit.exit_code) << edit.err;
    const std::string text = ReadFile(dir_.File("b/p.crix"));
    const size_t second = text.find("<item ", text.find("<item ") + 1);
    ASSERT_NE(std::string::npos, second) << text;
    EXPECT_EQ("../a/media/clip.mov", AttributeValue(text, "source")) << text;
    EXPECT_EQ("media/clip.mov", AttributeValue(text.substr(second), "source")) << text;
}

} // namespace
} // namespace CrixTest
