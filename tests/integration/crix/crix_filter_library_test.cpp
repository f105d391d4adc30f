// crix maps libavfilter only for a project that needs a filter graph: a render that filters
// nothing never loads it. The dynamic linker's file log (LD_DEBUG=files, written where
// LD_DEBUG_OUTPUT says) names every library the process maps.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_process.h"

namespace CrixTest
{
namespace
{

// What the dynamic linker logged into the files dir/<prefix>.<pid>.
std::string LinkerLog(const TempDir& dir, const std::string& prefix)
{
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().rfind(prefix + ".", 0) == 0)
            log += ReadFile(entry.path().string());
    return log;
}

TEST(CrixFilterLibrary, MappedOnlyByAProjectThatFilters)
{
    TempDir dir;
    const std::string deinterlaced = dir.File("deinterlaced.crix");
    WriteFile(deinterlaced, "<crix><timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" "
                            "pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\" "
                            "littlendian=\"1\"><item source=\"" +
                                Media("interlaced.mkv") +
                                "\" trim_end=\"400\" deinterlace=\"1\"/></timeline></crix>\n");
    struct Case
    {
        std::string project;
        bool filters;
    } const cases[] = {{Fixture(dir, "two_clips.crix"), false}, {deinterlaced, true}};
    int run_number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.project);
        const std::string prefix = "ld" + std::to_string(++run_number);
        RunOptions options;
        options.environment = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + dir.File(prefix)};
        const CrixRun run = RunCrix(
            {"render", c.project, dir.File("out" + std::to_string(run_number) + ".y4m"), "-y"},
            options);
        ASSERT_EQ(0, run.exit_code) << run.err;
        const std::string log = LinkerLog(dir, prefix);
        ASSERT_NE(log.find("libavformat.so"), std::string::npos) << "no linker log";
        EXPECT_EQ(log.find("libavfilter.so") != std::string::npos, c.filters) << log.size();
    }
}

} // namespace
} // namespace CrixTest
