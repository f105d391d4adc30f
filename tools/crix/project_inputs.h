// The files a project reads when it plays, which a command must not write over: the project
// file, the timeline's replacement audio and each item's clip, replacement audio, subtitle
// file and watermark pictures, as the plug-in opens them.
#pragma once

#include <string>
#include <vector>

#include "tools/crix/item_examiner.h"
#include "tools/crix/output_file.h"

namespace Crix
{

// project_path: the project file as the command was given it; examiner and items: after Inspect.
std::vector<NamedInput> ProjectInputs(const std::string& project_path, const ItemExaminer& examiner,
                                      const std::vector<ItemReport>& items);

} // namespace Crix
