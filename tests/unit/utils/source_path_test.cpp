// Where the plug-in looks for a file a project names: a relative path in the project's
// directory first, in the working directory only when the project-relative file is not there.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "utils/source_path.h"

namespace
{

namespace fs = std::filesystem;

// A project directory "reel" with media/a.mp4, next to old.mp4 and media/b.mp4 in the
// working directory (the test runs inside the scratch directory).
class SourcePathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = temp_.Path();
        fs::create_directories(root_ + "/reel/media");
        fs::create_directories(root_ + "/media");
        fs::create_directories(root_ + "/out/deep");
        fs::create_directories(root_ + "/reel/sub");
        for (const char* file : {"reel/media/a.mp4", "old.mp4", "media/b.mp4", "media/a.mp4"})
            std::ofstream(root_ + "/" + file) << "x";
        old_dir_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override { fs::current_path(old_dir_); }

    // text with every "@" replaced by the scratch directory.
    std::string Fill(std::string text) const
    {
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
            text.replace(at, 1, root_);
        return text;
    }

    TestSupport::TempDir temp_;
    std::string root_;
    fs::path old_dir_;
};

TEST_F(SourcePathTest, RelativePathsAreLookedUpBesideTheProjectFirst)
{
    struct Case
    {
        std::string source;
        std::string base_dir;
        std::string expected; // "@" stands for the scratch directory
    };
    const Case cases[] = {
        // In the project's directory, even when the working directory has one too.
        {"media/a.mp4", "@/reel", "@/reel/media/a.mp4"},
        {"media/a.mp4", "@/reel/", "@/reel/media/a.mp4"},
        {"media/a.mp4?vstreamid=1&astreamid=-1", "@/reel",
         "@/reel/media/a.mp4?vstreamid=1&astreamid=-1"},
        {"media/a.mp4", "reel", "reel/media/a.mp4"}, // a relative project path
        // Only in the working directory: the old meaning.
        {"old.mp4", "@/reel", "old.mp4"},
        {"media/b.mp4?movieid=2", "@/reel", "media/b.mp4?movieid=2"},
        // Nowhere: as written, so the host names it as the project does.
        {"media/none.mp4", "@/reel", "media/none.mp4"},
        // Left alone.
        {"/abs/a.mp4", "@/reel", "/abs/a.mp4"},
        {"lavfi://color=red", "@/reel", "lavfi://color=red"},
        {"?size=28&color=FFFF00", "@/reel", "?size=28&color=FFFF00"},
        {"", "@/reel", ""},
        {"media/a.mp4", "", "media/a.mp4"},
        // A directory is not a file.
        {"media", "@/reel", "media"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.expected), KeltoBased::ResolveSourcePath(c.source, Fill(c.base_dir)))
            << c.source << " from " << c.base_dir;
}

TEST_F(SourcePathTest, SavedElsewhereAPathFoundBesideTheProjectLeadsThereFromTheNewOne)
{
    struct Case
    {
        std::string source;
        std::string from_dir;
        std::string to_dir;
        std::string expected; // "@" stands for the scratch directory
    };
    const Case cases[] = {
        {"media/a.mp4", "@/reel", "@/out", "../reel/media/a.mp4"},
        {"media/a.mp4", "@/reel", "@/out/deep", "../../reel/media/a.mp4"},
        {"media/a.mp4", "@/reel", "@/reel/sub", "../media/a.mp4"},
        {"media/a.mp4", "@/reel", "@", "reel/media/a.mp4"},
        {"./media/../media/a.mp4", "@/reel/", "@/out/", "../reel/media/a.mp4"},
        {"media/a.mp4?vstreamid=1&astreamid=-1", "@/reel", "@/out",
         "../reel/media/a.mp4?vstreamid=1&astreamid=-1"},
        // Relative directories and the working directory (the scratch directory).
        {"media/a.mp4", "reel", "out", "../reel/media/a.mp4"},
        {"media/a.mp4", "@/reel", "", "reel/media/a.mp4"},
        // The same directory, however spelt: as written.
        {"media/a.mp4", "@/reel", "@/reel", "media/a.mp4"},
        {"media/a.mp4", "@/reel", "@/reel/sub/..", "media/a.mp4"},
        {"media/a.mp4", "reel", "@/reel", "media/a.mp4"},
        // Not found beside the project: found through the working directory, or nowhere.
        {"old.mp4", "@/reel", "@/out", "old.mp4"},
        {"media/b.mp4", "@/reel", "@/out", "media/b.mp4"},
        {"media/none.mp4", "@/reel", "@/out", "media/none.mp4"},
        // Left alone.
        {"/abs/a.mp4", "@/reel", "@/out", "/abs/a.mp4"},
        {"lavfi://color=red", "@/reel", "@/out", "lavfi://color=red"},
        {"file://media/a.mp4", "@/reel", "@/out", "file://media/a.mp4"},
        {"?size=28&color=FFFF00", "@/reel", "@/out", "?size=28&color=FFFF00"},
        {"", "@/reel", "@/out", ""},
        {"media/a.mp4", "", "@/out", "media/a.mp4"},
    };
    for (const Case& c : cases)
    {
        const std::string rebased =
            KeltoBased::RebaseSourcePath(c.source, Fill(c.from_dir), Fill(c.to_dir));
        EXPECT_EQ(Fill(c.expected), rebased)
            << c.source << " from " << c.from_dir << " to " << c.to_dir;
    }
}

TEST(SourceDirectory, IsThePartBeforeTheLastSeparator)
{
    EXPECT_EQ("a/b", KeltoBased::DirectoryOf("a/b/p.crix"));
    EXPECT_EQ("/", KeltoBased::DirectoryOf("/p.crix"));
    EXPECT_EQ("", KeltoBased::DirectoryOf("p.crix"));
    EXPECT_EQ("C:\\reel", KeltoBased::DirectoryOf("C:\\reel\\p.crix"));
}

} // namespace
