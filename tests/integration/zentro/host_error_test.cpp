// FFCheck, the host guard and the av_log route.
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/zentro/audio_frame.h"
#include "host/zentro/host_error.h"
#include "host/zentro/pixel_format_map.h"
#include "host/zentro/sample_format_map.h"
#include "test_frames.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"
#include "zentro/pixel_formats.h"
#include "zentro/records.h"

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

using namespace Zentro;
using namespace ZentroTest;

TEST(HostError, FFCheckAndGuardRecordCodeMessageAndModule)
{
    // Non-negative results pass through unchanged, so calls that return a count can be wrapped
    // directly; a negative one throws, with the call's name put before FFmpeg's error text.
    EXPECT_EQ(FFCheck(5, "avthing"), 5);
    try
    {
        FFCheck(AVERROR(EINVAL), "avfilter_graph_config");
        FAIL() << "no exception";
    }
    catch (const CHostError& e)
    {
        EXPECT_EQ(e.Code(), kErrHostFFmpeg);
        EXPECT_EQ(std::string(e.what()), "avfilter_graph_config: " + FFErrorText(AVERROR(EINVAL)));
        // Keeps the comparison above meaningful: an empty error text on both sides would also
        // compare equal.
        EXPECT_NE(FFErrorText(AVERROR(EINVAL)), "");
    }

    GetKeltoException()->ClearError();
    // The guard turns the exception into its first argument, -1, and stores code, formatted
    // message and module name in the error object. The module name is read back through GetFile.
    const int result = HostGuarded(
        -1, "scaler", []() -> int { RaiseHostError(kErrHostUnsupported, "no %s", "way"); });
    EXPECT_EQ(result, -1);
    uint32_t line = 0;
    EXPECT_EQ(GetKeltoException()->GetCode(), kErrHostUnsupported);
    EXPECT_STREQ(GetKeltoException()->GetMessage(), "no way");
    EXPECT_STREQ(GetKeltoException()->GetFile(&line), "scaler");

    // From the most specific exception to the least. std::bad_alloc is itself a std::exception, so
    // the guard has to recognise it first to report kErrNoMemory. An int has no message to take,
    // so a fixed text is used.
    struct Case
    {
        std::function<void()> body;
        uint32_t code;
        const char* message;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, kErrNoMemory, "No enough memory"},
        {[] { throw std::runtime_error("odd"); }, kErrStdException, "odd"},
        {[] { throw 42; }, kErrGeneral, "Unknown exception"},
    };
    for (const Case& c : cases)
    {
        // The error is not cleared between rows: each guard must replace what the previous one
        // recorded. No module is given here, so "zentro" is expected.
        HostGuardedVoid(c.body);
        EXPECT_EQ(GetKeltoException()->GetCode(), c.code);
        EXPECT_STREQ(GetKeltoException()->GetMessage(), c.message);
        EXPECT_STREQ(GetKeltoException()->GetFile(&line), "zentro");
    }
    // A guard that succeeds leaves the error object alone.
    EXPECT_EQ(HostGuarded(0, [] { return 3; }), 3);
    // kErrGeneral is left from the last row, the thrown 42, which shows that success neither
    // clears nor overwrites it.
    EXPECT_EQ(GetKeltoException()->GetCode(), kErrGeneral);
    GetKeltoException()->ClearError();
}

TEST(HostError, FFmpegLogLinesReachTheHostLogger)
{
    // Has to be a writable array, because mkstemp puts the chosen name in place of the X
    // characters. The descriptor is closed at once, since the logger opens the file by its name.
    char path[] = "/tmp/zentro_log_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    IKeltoLogger* logger = GetKeltoLogger();
    // The logger is shared by the process, so the old level is kept and put back before the
    // checks.
    const int32_t level = logger->GetLevel();
    logger->SetLevel(5);
    ASSERT_TRUE(logger->SetOutputFile(path));
    InstallFFmpegLogRoute();
    // A second installation must do no harm: lines still have to arrive.
    InstallFFmpegLogRoute();
    // The first call ends without a newline, so the route has to hold the piece back and join it
    // to the next: the file must show "broken 7 stream" in one line.
    av_log(nullptr, AV_LOG_ERROR, "broken %d ", 7);
    av_log(nullptr, AV_LOG_ERROR, "stream\n");
    av_log(nullptr, AV_LOG_TRACE, "too detailed\n");
    // Output is taken away from the file before it is read back and removed.
    logger->SetOutputFile(nullptr);
    logger->SetLevel(level);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    EXPECT_NE(text.str().find("broken 7 stream"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("ERROR"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("too detailed"), std::string::npos);
}
