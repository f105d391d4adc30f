// libavfilter is loaded by the first filter graph, not with the host's libraries, and a library
// that cannot serve as it gives a clear error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/zentro/filter_library.h"
#include "host/zentro/host_error.h"
#include "support/host_objects.h"
#include "test_frames.h"
#include "zentro/error_codes.h"
#include "zentro/pixel_formats.h"
#include "zentro/zentro.h"

using namespace Zentro;
using namespace ZentroTest;

namespace
{

bool Mapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

[[noreturn]] void Quit(int code, const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    std::fflush(stderr);
    std::_Exit(code);
}

// Scales a picture (which needs no filter), then deinterlaces one; exits 0 when libavfilter was
// mapped by the second and not before.
[[noreturn]] void ScaleThenDeinterlace()
{
    if (Mapped("libavfilter"))
        Quit(1, "libavfilter mapped at start");
    auto picture = MakeVideoFrame(AV_PIX_FMT_YUV420P, 64, 48,
                                  [](int plane, int x, int y) -> uint8_t
                                  { return plane ? 128 : uint8_t((x * 3 + y * 5) & 255); });
    picture->av()->interlaced_frame = 1;
    std::unique_ptr<IImageConverter, IntegrationSupport::ReleaseObject> converter(
        CreateImageConverterEx(kPixBGRA, 32, 24, 0));
    if (!converter || !converter->Convert(picture.get()))
        Quit(2, "the picture was not converted");
    if (Mapped("libavfilter"))
        Quit(3, "libavfilter mapped by a conversion");
    std::unique_ptr<IImageDeinterlace, IntegrationSupport::ReleaseObject> deinterlacer(
        CreateImageDeinterlace());
    if (!deinterlacer || !deinterlacer->Deinterlace(picture.get()))
        Quit(4, "the picture was not deinterlaced");
    if (!Mapped(FilterLibraryName()))
        Quit(5, "libavfilter not mapped after deinterlacing");
    Quit(0, "ok");
}

} // namespace

// In a process of its own: the threadsafe death-test style runs this test alone in a newly
// started copy of the program, where no other test can have loaded the library first.
TEST(FilterLibraryDeathTest, MappedByTheFirstGraphNotBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ScaleThenDeinterlace(), ::testing::ExitedWithCode(0), "ok");
}

TEST(FilterLibrary, LibrariesThatCannotServeAreRefusedWithTheReason)
{
    struct Case
    {
        const char* file;
        const char* reason; // what the message holds after "cannot load <file>: "
    } const cases[] = {
        {"libcliprow-absent.so.0", "libcliprow-absent.so.0: cannot open shared object file"},
        {"libz.so.1", "no entry point avfilter_version"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        try
        {
            LoadFilterLibrary(c.file);
            ADD_FAILURE() << "loaded";
        }
        catch (const CHostError& error)
        {
            EXPECT_EQ(error.Code(), uint32_t(kErrHostFFmpeg));
            const std::string message = error.what();
            const std::string head = std::string("cannot load ") + c.file + ": ";
            EXPECT_EQ(message.compare(0, head.size(), head), 0) << message;
            EXPECT_NE(message.find(c.reason, head.size()), std::string::npos) << message;
        }
    }
    EXPECT_STREQ(FilterLibraryName(), "libavfilter.so.8");
    EXPECT_EQ(AV_VERSION_MAJOR(Filters().avfilter_version()), 8u);
}
