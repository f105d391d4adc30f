#include "tools/crix/project_inputs.h"

#include "host/services/source_description.h"
#include "tools/crix/item_watch.h"

namespace Crix
{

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
    return inputs;
}

} // namespace Crix
