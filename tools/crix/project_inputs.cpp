/*
 * Gathers the files a project leads to into one flat list of paths and labels. One overload reads
 * the project's own items and descends depth first into the projects they nest, with a single Walk
 * carrying the list and the projects already read through the recursion. The other lists what an
 * examiner has reported and then appends the whole result of the first, so a file can appear more
 * than once under different labels. Repeated paths are kept.
 */
#include "tools/crix/project_inputs.h"

#include <algorithm>
#include <utility>

#include <sys/stat.h>

#include "host/services/importer_probe.h"
#include "host/services/project_nesting.h"
#include "host/services/source_description.h"
#include "host/zentro/host_error.h"
#include "timeline/cliprow_timeline.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/item_watch.h"

namespace Crix
{
namespace
{

using Identity = std::pair<uint64_t, uint64_t>;

// One Walk serves the whole recursion. Projects are remembered by device and inode rather than by
// path, so one reached through another spelling or a link still counts as read.
struct Walk
{
    std::vector<NamedInput> inputs;
    std::vector<Identity> projects; // read already
};

std::string FileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a stored name leads to, as the host opens it (without importer name and query).
std::string OpenedPath(const Zentro::CCliprowTimeLine& timeline, const std::string& stored)
{
    return HostServices::CSourceDescription(timeline.ResolveSource(stored)).Path();
}

// A stored importer name settles the answer alone; the file is probed only when the item names
// none.
bool IsProject(const std::string& path, const std::string& importer)
{
    if (importer == "CliprowImporter")
        return true;
    if (!importer.empty())
        return false;
    try
    {
        return HostServices::ChooseImporterForFile(path) == "CliprowImporter";
    }
    catch (const Zentro::CHostError&)
    {
        return false; // not there, or not a regular file: nothing to protect
    }
}

// Adds what the project at path refers to, not path itself, which the caller has already listed.
// The label in what becomes the prefix of each name found here.
void AddProject(Walk& walk, const std::string& path, const std::string& what, size_t depth)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return;
    const Identity identity{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    // The outermost project has depth 0, and one at exactly kMaxProjectNesting is still read. The
    // count of projects is shared by all branches, so it bounds the total work of a wide tree as
    // well as a deep one.
    if (std::find(walk.projects.begin(), walk.projects.end(), identity) != walk.projects.end() ||
        depth > HostServices::kMaxProjectNesting ||
        walk.projects.size() >= HostServices::kMaxNestedOpens)
        return;
    // Recorded before the items are visited: a project that nests itself, directly or through
    // another, then finds its identity here and the recursion ends.
    walk.projects.push_back(identity);
    // Without a host nothing is opened: the items are only read.
    Zentro::CCliprowTimeLine timeline(nullptr);
    ClearErrorObject();
    timeline.Load(path.c_str());
    // Names are resolved by the timeline that stores them, so those of a nested project go through
    // that project's timeline and not the outer one. An empty name means no file and adds nothing.
    auto add = [&](const std::string& stored, const std::string& name)
    {
        if (!stored.empty())
            walk.inputs.push_back({OpenedPath(timeline, stored), name});
    };
    const std::string prefix = what.empty() ? "" : what + " > ";
    add(timeline.replace_audio_source, prefix + "the timeline's replacement audio");
    for (size_t i = 0; i < timeline.items.size(); ++i)
    {
        const Zentro::TimeLineItem& item = *timeline.items[i];
        const std::string name =
            prefix + "item " + std::to_string(i) + " (" + FileName(item.source) + ")";
        add(item.source, name);
        add(item.replace_audio_source, name + " replacement audio");
        add(item.extern_subtitle_path, name + " subtitles");
        for (size_t w = 0; w < item.watermarks.size(); ++w)
        {
            const Zentro::ItemWatermark& watermark = item.watermarks[w];
            const std::string mark = name + " watermark " + std::to_string(w);
            add(watermark.source, mark);
            add(watermark.any_shape_watermark_mask_path, mark + " mask");
            add(watermark.any_shape_watermark_mask_ring_path, mark + " ring mask");
        }
        const std::string opened = OpenedPath(timeline, item.source);
        // The nested file was listed above as the item's source; the recursion adds only what lies
        // beneath it.
        if (!item.source.empty() && IsProject(opened, item.source_importer))
            AddProject(walk, opened, name, depth + 1);
    }
}

} // namespace

std::vector<NamedInput> ProjectInputs(const std::string& path)
{
    Walk walk;
    // Listed before the walk, which returns early when the file does not exist, so the result
    // holds at least this entry.
    walk.inputs.push_back({path, "the project file"});
    AddProject(walk, path, "", 0);
    return walk.inputs;
}

// The examiner's entries come first, so a search from the front meets a file under its ItemName
// label before the label built by the other overload.
std::vector<NamedInput> ProjectInputs(const std::string& project_path, const ItemExaminer& examiner,
                                      const std::vector<ItemReport>& items)
{
    std::vector<NamedInput> inputs;
    auto add = [&](const std::string& stored, const std::string& what)
    {
        if (!stored.empty())
            inputs.push_back(
                {HostServices::CSourceDescription(examiner.Opened(stored)).Path(), what});
    };
    inputs.push_back({project_path, "the project file"});
    add(examiner.TimelineReplaceAudio(), "the timeline's replacement audio");
    for (const ItemReport& item : items)
    {
        add(item.source, ItemName(item));
        add(item.replace_audio_source, ItemName(item) + " replacement audio");
        add(item.subtitle_path, ItemName(item) + " subtitles");
        for (size_t w = 0; w < item.watermark_sources.size(); ++w)
            add(item.watermark_sources[w], ItemName(item) + " watermark " + std::to_string(w));
    }
    // What the items read further: masks, and everything of the projects they nest.
    for (NamedInput& input : ProjectInputs(project_path))
        inputs.push_back(std::move(input));
    return inputs;
}

} // namespace Crix
