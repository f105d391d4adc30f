// The "lavfi" effect takes its graph from the project: whatever spelling a description uses
// (quotes, backslashes, positional arguments, instance names), no file it names is opened, no
// library loaded and no filter that waits or loops forever runs; plain picture filters work.
#include <cstring>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/services/processing/processing_factory.h"
#include "picture_fixture.h"
#include "support/host_objects.h"
#include "support/hostile_files.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace ProcessingTest
{
namespace
{

using EffectPtr = std::unique_ptr<Zentro::IAVVideoObject, IntegrationSupport::ReleaseObject>;

// What one graph did to one new effect. The defaults also stand for a step that was not reached,
// as when the factory returns no effect.
struct GateRun
{
    bool refused = false;
    std::string message;
    // True only when Apply returned a frame and its bytes equal those taken before the call.
    bool picture_unchanged = false;
};

// Sets the graph on a new effect and applies it to one picture (a graph the gate let through
// only when apply_accepted: what the gate should have refused may never end).
GateRun RunGraph(const std::string& graph, bool apply_accepted = true)
{
    GateRun run;
    EffectPtr effect(HostServices::CreateProcessingObject("lavfi", nullptr));
    if (!effect)
        return run;
    // The error state outlives a single effect, so a code left by an earlier graph would be read
    // as a refusal of this one.
    GetKeltoException()->ClearError();
    effect->SetParam("graph", graph.c_str());
    // Read before Apply, so the code and message can only come from setting the graph.
    run.refused = GetKeltoException()->GetCode() == Zentro::kErrHostUnsupported;
    run.message = GetKeltoException()->GetMessage();
    if (!run.refused && !apply_accepted)
        return run;
    // Pattern bytes instead of one flat colour, which a flip would leave unchanged.
    FramePtr frame = MakePatternFrame(Zentro::kPixYUV420P, 32, 16, 7);
    // A copy taken before Apply, so the comparison holds even if the effect writes into the same
    // frame.
    const std::vector<uint8_t> before = PictureBytes(frame.get());
    Zentro::IRawVideoFrame* out = effect->Apply(nullptr, 0, frame.get());
    run.picture_unchanged = out && PictureBytes(out) == before;
    return run;
}

// n filters of that name in a chain.
std::string ChainOf(int n, const std::string& filter)
{
    // The first name stands alone and the loop adds the rest with commas: 3 of "null" give
    // "null,null,null". A count below 1 still gives one filter.
    std::string chain = filter;
    for (int i = 1; i < n; ++i)
        chain += "," + filter;
    return chain;
}

// Shows that both detectors react, since the refusal test only expects them to stay silent and
// would pass with a detector that never fires.
TEST(LavfiGateTest, TripwiresNoticeAnOpenAndALoad)
{
    IntegrationSupport::CFifoTripwire fifo;
    EXPECT_TRUE(fifo.OpenedDuring(
        [&]
        {
            if (FILE* f = std::fopen(fifo.Path().c_str(), "rb"))
                std::fclose(f);
        }));
    // Nothing opens the FIFO here, so a tripwire that reports every run fails.
    EXPECT_FALSE(fifo.OpenedDuring([] {}));

    IntegrationSupport::ResetProbeMark();
    // Checked after the reset, so that the mark seen at the end can only come from the dlopen
    // between.
    EXPECT_FALSE(IntegrationSupport::ProbeWasLoaded());
    void* handle = dlopen(IntegrationSupport::ProbeLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // The mark has to survive the unloading of the library, as it is read only after this.
    dlclose(handle);
    EXPECT_TRUE(IntegrationSupport::ProbeWasLoaded());
}

TEST(LavfiGateTest, GraphsThatReachOutsideAreRefusedWithoutTouchingAnything)
{
    // @FIFO@ is a FIFO (any open of it shows), @SO@ a library that marks when loaded.
    const struct
    {
        // A std::string, because some graphs are built at run time, such as the 17 nested brackets
        // and the chain of 33 filters.
        std::string graph;
        const char* reason; // part of the refusal's message
    } cases[] = {
        {"ladsp\\a=file=@SO@:plugin=x", "\"ladspa\" is not allowed"},
        {"'ladspa'=@SO@", "\"ladspa\" is not allowed"},
        {"'movie'=@FIFO@", "\"movie\" is not allowed"},
        {"m\\ovie=@FIFO@", "\"movie\" is not allowed"},
        {"hflip,movie@m=@FIFO@", "\"movie\" is not allowed"},
        {"hflip , [x] 'mo'vie=@FIFO@", "\"movie\" is not allowed"},
        {"lut\\3d=@FIFO@", "\"lut3d\" is not allowed"},
        {"drawtext=text=a:fontfi\\le=@FIFO@", "\"drawtext\" is not allowed"},
        {"life=@FIFO@", "\"life\" is not allowed"},
        {"cellauto=@FIFO@", "\"cellauto\" is not allowed"},
        {"fieldhint=hint=@FIFO@", "\"fieldhint\" is not allowed"},
        {"deshake=x=-1:y=-1:w=-1:h=-1:rx=16:ry=16:edge=mirror:blocksize=8:contrast=125:"
         "search=exhaustive:filename=@FIFO@",
         "\"deshake\" is not allowed"},
        {"realtime=speed=0.01", "\"realtime\" is not allowed"},
        {"null;[a]sendcmd=f=@FIFO@", "\"sendcmd\" is not allowed"},
        // Allowed filters, but an option that names a file: by name, by position, by alias.
        {"curves=none::::::@FIFO@", "\"psfile\" of \"curves\" names a file"},
        {"curves=psfile=@FIFO@", "\"psfile\" of \"curves\" names a file"},
        {"curves=preset=none:plot=@FIFO@", "\"plot\" of \"curves\" names a file"},
        {"curves='psfile=@FIFO@'", "names a file"},
        {"selectivecolor=psfile=@FIFO@", "\"psfile\" of \"selectivecolor\" names a file"},
        // Work without end, and settings outside the filters.
        {"eq=gamma='while(1,1)'", "function \"while\" is not allowed"},
        {"hue=h='w hile (1, 1)'", "function \"while\" is not allowed"},
        {"hflip=enable='while(1,1)'", "function \"while\" is not allowed"},
        {"hflip=enable='taylor(taylor(taylor(taylor(taylor(taylor(0,1),1),1),1),1),1)'",
         "function \"taylor\" is not allowed"},
        {"hflip=enable='root(root(root(root(t-1,9),9),9),9)'", "function \"root\" is not allowed"},
        {"hue=h='st(0,1)+ld(0)'", "function \"st\" is not allowed"},
        {"hue=h='ld(0)'", "function \"ld\" is not allowed"},
        {"geq=lum='print(p(X,Y))'", "function \"print\" is not allowed"},
        {"eq=gamma='1+foo(2)'", "function \"foo\" is not allowed"},
        {"eq=gamma='1+1while(1,1)'", "function \"1while\" is not allowed"},
        {"eq=gamma='" + std::string(17, '(') + "1" + std::string(17, ')') + "'",
         "nest deeper than 16"},
        {"eq=gamma='1" + std::string(4100, '0') + "'", "longer than 4096 bytes"},
        {ChainOf(33, "null"), "more than 32 filters"},
        {"hflip=threads=64", "option \"threads\" is not allowed"},
        {"sws_flags=bicubic;hflip", "\"sws_flags\" is not allowed"},
        {"eq=gamma=1.5:FileName=x", "has no option \"FileName\""},
        {"hflip=1", "an argument has no option name"},
        {"hflip,", "\"\" is not allowed"},
        {"hflip) vflip", "\"hflip) vflip\" is not allowed"},
        {"hflip[x] vflip", "unexpected 'v'"},
        {"[in", "bad link label"},
    };
    IntegrationSupport::CFifoTripwire fifo;
    for (const auto& c : cases)
    {
        const std::string graph = IntegrationSupport::Substitute(
            IntegrationSupport::Substitute(c.graph, "@FIFO@", fifo.Path()), "@SO@",
            IntegrationSupport::ProbeLibraryPath());
        // Cut to 200 characters, as the oversized expression alone is over 4100 long.
        SCOPED_TRACE(graph.substr(0, 200));
        // The mark stays set until reset; without this one load would fail the later cases too.
        IntegrationSupport::ResetProbeMark();
        GateRun run;
        // The watch covers both setting the graph and applying a refused effect, so a file opened
        // at either step shows. With false, an accepted endless graph fails the case instead of
        // hanging it.
        EXPECT_FALSE(fifo.OpenedDuring([&] { run = RunGraph(graph, false); }));
        EXPECT_FALSE(IntegrationSupport::ProbeWasLoaded());
        EXPECT_TRUE(run.refused) << run.message;
        // A graph refused for another cause, such as a syntax error, must not count as a pass.
        EXPECT_NE(run.message.find(c.reason), std::string::npos) << run.message;
        // A refused effect still has to return a frame, with its bytes untouched.
        EXPECT_TRUE(run.picture_unchanged);
    }
}

// The counterpart of the refusals: the limits themselves pass here, 16 nested brackets and 32
// filters, where 17 and 33 are refused.
TEST(LavfiGateTest, PictureFiltersPassInEverySpelling)
{
    const struct
    {
        std::string graph;
        // Tells filters that really run from those accepted and then dropped: hflip has to alter
        // the pattern, null must not.
        bool changes_picture;
    } cases[] = {
        {"hflip", true},
        {"null", false},
        {"'hflip'", true},
        {"h\\flip", true},
        {"hflip@mirror", true},
        {" hflip , vflip ", true},
        {"[in]hflip[out]", true},
        {"eq=gamma=1.5", true},
        {"eq=contrast=1:brightness=0.2", true},
        {"eq=1:0.2", true},
        {"boxblur=2:1", true},
        {"curves=preset=lighter", true},
        {"curves=lighter", true},
        {"hue=s=0", true},
        {"negate=enable='between(t,0,1)'", true},
        {"noise=alls=20:allf=t", true},
        {"drawbox=x=2:y=2:w=8:h=8:color=red@1:t=fill", true},
        // Expressions of bounded functions, nested up to the bound.
        {"eq=gamma='1.5+0.5*sin(t)*between(t,0,1)'", true},
        {"hue=h='if(gte(t,0),90,0)'", true},
        {"geq=lum='clip(255-p(X,Y),0,255)':cb='p(X,Y)':cr='p(X,Y)'", true},
        {"lutyuv=y='clip(gammaval(0.5),minval,maxval)'", true},
        {"eq=gamma='" + std::string(16, '(') + "1.5" + std::string(16, ')') + "'", true},
        {ChainOf(32, "null"), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.graph.substr(0, 200));
        // Applied for real, unlike the refusal cases, since these graphs are expected to end.
        const GateRun run = RunGraph(c.graph);
        EXPECT_FALSE(run.refused) << run.message;
        EXPECT_EQ(run.picture_unchanged, !c.changes_picture);
    }
}

} // namespace
} // namespace ProcessingTest
