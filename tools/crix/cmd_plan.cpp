// crix plan PROJECT --segments N: the segments a render farm renders, one per worker.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/json_writer.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/segment_plan.h"

namespace Crix
{

namespace
{

// The document is built completely in memory and written with one call. Each Key must be followed
// by exactly one value, so a new field needs both calls. Unlike PrintLines, this writes the rate
// and the slots even when rate_num is 0, so the set of keys is the same for every plan and a
// reader has to test rate_num itself.
void PrintJson(const SegmentPlan& plan)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("plan");
    json.String(plan.id);
    json.Key("project");
    json.String(plan.project);
    json.Key("duration_ms");
    json.Int(plan.duration_ms);
    json.Key("rate_num");
    json.Int(plan.rate_num);
    json.Key("rate_den");
    json.Int(plan.rate_den);
    json.Key("cost_ms");
    json.Int(plan.cost_ms);
    json.Key("count");
    json.Int(static_cast<int64_t>(plan.segments.size()));
    json.Key("segments");
    json.BeginArray();
    for (const PlanSegment& segment : plan.segments)
    {
        json.BeginObject();
        json.Key("segment");
        json.Int(segment.index);
        json.Key("from_ms");
        json.Int(segment.from_ms);
        json.Key("to_ms");
        json.Int(segment.to_ms);
        json.Key("first_slot");
        json.Int(segment.first_slot);
        json.Key("end_slot");
        json.Int(segment.end_slot);
        json.Key("cost_ms");
        json.Int(segment.cost_ms);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    std::fputs(json.Text().c_str(), stdout);
}

// The header names the costliest segment, so the segments are walked twice: once for the maximum
// and once to print. Costs of 400, 900 and 700 give 900; a plan without segments would give 0.
void PrintLines(const SegmentPlan& plan)
{
    int64_t highest = 0;
    for (const PlanSegment& segment : plan.segments)
        highest = std::max(highest, segment.cost_ms);
    std::printf("# plan %s of %s: %zu segments of %" PRId64 " ms", plan.id.c_str(),
                plan.project.c_str(), plan.segments.size(), plan.duration_ms);
    // A rate_num of 0 means there is no frame rate to show. The header then leaves out the fps
    // part, and the lines below leave out their slots, so the number of columns differs between
    // plans.
    if (plan.rate_num)
        std::printf(" at %u/%u fps", plan.rate_num, plan.rate_den);
    std::printf(", cost %" PRId64 " ms in one piece, %" PRId64 " ms for the costliest segment\n",
                plan.cost_ms, highest);
    for (const PlanSegment& segment : plan.segments)
    {
        // Segment 2 of 4 from 15000 to 30000 ms, with slots 375 to 750 and cost 15200, prints as
        // "2/4 15000..30000 slots 375..750 cost 15200".
        std::printf("%d/%zu %" PRId64 "..%" PRId64, segment.index, plan.segments.size(),
                    segment.from_ms, segment.to_ms);
        if (plan.rate_num)
            std::printf(" slots %" PRId64 "..%" PRId64, segment.first_slot, segment.end_slot);
        std::printf(" cost %" PRId64 "\n", segment.cost_ms);
    }
}

} // namespace

// Both ways of asking end in one segment count: a length is first turned into a count by
// SegmentsForLength, and PlanSegments then cuts by count alone.
int RunPlan(const Arguments& args)
{
    OptionParser parser(
        "crix plan PROJECT (--segments N | --segment-length TIME) [--json]",
        "Cuts the timeline into segments for rendering on many machines (crix render\n"
        "--segment K/N renders segment K, crix join puts the parts together) and prints\n"
        "them: a # line with the plan's id, then one line per segment, K/N FROM..TO (ms)\n"
        "with its frame slots and its cost; --json gives the same as JSON. Cuts lie on\n"
        "frame slots and spread the cost evenly: an item costs its length, the pictures\n"
        "decoded from the key frame before its first one, and its opening. The plan depends\n"
        "only on the project and the count: every machine computes the same.");
    parser.Add("segments", "N", "the number of segments");
    parser.Add("segment-length", "TIME", "segments of at most about this length (e.g. 60s)");
    parser.Add("json", "", "print the plan as JSON");
    AddHostOptions(parser);
    if (!parser.ParseCommand(args, 1, 1))
        return kExitOk;
    // The two answers are equal when both options are given and when neither is, so one comparison
    // refuses both cases.
    if (parser.Has("segments") == parser.Has("segment-length"))
        throw UsageError("give either --segments N or --segment-length TIME");

    // The session comes before the count because SegmentsForLength works through it, as
    // PlanSegments does. Host options are applied first so that both calls run under them.
    HostSession session;
    ApplyHostOptions(parser, session);
    const std::string project = parser.Positionals()[0];
    size_t count = 0;
    if (parser.Has("segments"))
    {
        // The range is checked while the value is still signed. After the cast to size_t, -1 would
        // be an enormous count.
        const int64_t segments = parser.GetInt("segments", 0);
        if (segments < 1 || segments > 10000)
            throw UsageError("--segments: must be between 1 and 10000");
        count = static_cast<size_t>(segments);
    }
    else
        count = SegmentsForLength(session, project, parser.GetMs("segment-length", 0));
    const SegmentPlan plan = PlanSegments(session, project, count);
    if (parser.Has("json"))
        PrintJson(plan);
    else
        PrintLines(plan);
    return kExitOk;
}

} // namespace Crix
