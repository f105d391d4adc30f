// A project saved elsewhere names the same files when symbolic links lie on the way: ".."
// after a linked directory leads where the system takes it, not where the text suggests.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "utils/source_path.h"

namespace
{

namespace fs = std::filesystem;

TEST(SourcePathLinks, RebasedPathsReachTheFileTheSystemFinds)
{
    TestSupport::TempDir temp;
    const std::string root = temp.Path();
    for (const char* dir : {"reel/media", "real/deep", "out/deep"})
        fs::create_directories(root + "/" + dir);
    for (const char* file : {"reel/media/a.mp4", "real/x.mp4"})
        std::ofstream(root + "/" + file) << "x";
    fs::create_directory_symlink(root + "/real/deep", root + "/reel/lnk");
    fs::create_directory_symlink(root + "/out/deep", root + "/outlink");
    fs::create_symlink(root + "/real/x.mp4", root + "/reel/media/named.mp4");

    struct Case
    {
        std::string source;
        std::string to_dir;
        std::string expected;
    };
    const Case cases[] = {
        // reel/lnk/.. is real/, not reel/.
        {"lnk/../x.mp4", root + "/out", "../real/x.mp4"},
        // outlink/.. is out/, so the way back from outlink is two levels up.
        {"media/a.mp4", root + "/outlink", "../../reel/media/a.mp4"},
        // A linked file stays the link the project names.
        {"media/named.mp4", root + "/out", "../reel/media/named.mp4"},
    };
    for (const Case& c : cases)
    {
        const std::string rebased =
            KeltoBased::RebaseSourcePath(c.source, root + "/reel", c.to_dir);
        EXPECT_EQ(c.expected, rebased) << c.source << " to " << c.to_dir;
        EXPECT_TRUE(fs::equivalent(c.to_dir + "/" + rebased, root + "/reel/" + c.source))
            << rebased;
    }
}

} // namespace
