#include "interchange_round_trip.h"

#include <cstdlib>

#include "fuzz_support.h"
#include "interchange/edl_reader.h"
#include "interchange/edl_writer.h"
#include "interchange/export_plan.h"
#include "interchange/fcp7_reader.h"
#include "interchange/fcp7_writer.h"
#include "interchange/interchange_error.h"
#include "interchange/otio_reader.h"
#include "interchange/otio_writer.h"
#include "interchange/timeline_builder.h"
#include "utils/source_path.h"

namespace CliprowFuzz
{

void BuildAndRoundTrip(const Interchange::EditTimeline& model, bool flip)
{
    // A private, empty directory: the names a list gives are looked for there.
    const std::string dir = KeltoBased::DirectoryOf(WorkFile("timeline"));
    Interchange::ImportOptions options;
    options.flatten.ignore_speed = flip;
    options.flatten.flatten = !flip || model.tracks.children.size() < 2;
    Interchange::ImportResult result;
    try
    {
        result = Interchange::BuildTimeline(model, dir, options, nullptr);
    }
    catch (const Interchange::CInterchangeError&)
    {
        return; // refused: speed, tracks, an audio-only gap, times beyond a project
    }
    const Zentro::CCliprowTimeLine& t = *result.timeline;
    for (const char* name : {"out.otio", "out.edl", "out.xml"})
    {
        const std::string path = dir + "/" + name;
        std::string text;
        Interchange::Notes notes;
        Interchange::ExportPlan plan;
        try
        {
            plan = Interchange::PlanExport(t, dir, path, Interchange::Rational(), nullptr);
            const std::string ext = name + 4;
            text = ext == "otio"  ? Interchange::WriteOtio(t, plan)
                   : ext == "edl" ? Interchange::WriteEdl(plan, notes)
                                  : Interchange::WriteFcp7(t, plan, notes);
        }
        catch (const Interchange::CInterchangeError&)
        {
            continue; // does not fit the format (an EDL's limits, a time out of range)
        }
        try
        {
            const std::string ext = name + 4;
            const Interchange::EditTimeline back = ext == "otio" ? Interchange::ReadOtio(text, path)
                                                   : ext == "edl"
                                                       ? Interchange::ReadEdl(text, path, plan.rate)
                                                       : Interchange::ReadFcp7(text, path);
            if (!t.items.empty() && back.tracks.children.empty())
                std::abort();
        }
        catch (const Interchange::CInterchangeError&)
        {
            // An empty timeline writes an EDL of no events; anything else crix wrote reads.
            if (!(t.items.empty() && std::string(name) != "out.otio"))
                std::abort();
        }
    }
}

} // namespace CliprowFuzz
