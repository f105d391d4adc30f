// crix feature MEDIA --at MS: the frame fingerprint of the picture a source starts with after
// seeking to a time, as trim_start_feture and trim_end_feture hold it.
#include <cstdio>

#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/frame_feature_probe.h"
#include "tools/crix/option_parser.h"

namespace Crix
{

int RunFeature(const Arguments& args)
{
    OptionParser parser("crix feature MEDIA --at MS [options]",
                        "Opens MEDIA (a source description string) through the host, seeks to\n"
                        "MS and prints the fingerprint of the first video frame the source then\n"
                        "delivers (with the reference host: the first frame at or after MS), the\n"
                        "value for trim_start_feture / trim_end_feture of a frame-accurate trim.");
    parser.Add("at", "TIME", "source time of the frame (required)");
    parser.Add("importer", "NAME", "host importer to open MEDIA with (default: by file)");
    parser.Add("verbose", "", "also print the frame's time and duration");
    AddHostOptions(parser);
    if (!parser.ParseCommand(args, 1, 1))
        return kExitOk;
    // Without this test the default passed to GetMs below would quietly yield the fingerprint at
    // time 0.
    if (!parser.Has("at"))
        throw UsageError("--at MS is required");
    const int64_t at = parser.GetMs("at", 0);

    HostSession session;
    ApplyHostOptions(parser, session);
    FrameFeatureProbe probe(session, parser.Positionals()[0], parser.GetString("importer"));
    FrameFeatureProbe::Result result = probe.At(static_cast<uint32_t>(at));
    // At has to come first, since the search for equal fingerprints around the same time takes its
    // result. A fingerprint that a nearby frame shares can not tell the two frames apart, which is
    // why the user is warned when it is used for a trim.
    WarnIfFingerprintNotUnique(probe.SameFingerprintNear(static_cast<uint32_t>(at), result),
                               result.feature, static_cast<uint32_t>(at));
    // By default the bare number is the whole standard output, ready to be copied into a project
    // or read by a script. It is printed signed, as crix info prints the two trim features.
    if (parser.Has("verbose"))
        std::printf("%d time=%d dur=%u\n", result.feature, result.time, result.duration);
    else
        std::printf("%d\n", result.feature);
    return kExitOk;
}

} // namespace Crix
