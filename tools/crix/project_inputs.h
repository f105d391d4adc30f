// The files a project reads when it plays, which a command must not write over: the project
// file, the timeline's replacement audio and each item's clip, replacement audio, subtitle file,
// watermark pictures and clips and their masks, as the plug-in opens them, and the same of every
// project it nests, at any depth (read with the plug-in's reader, without opening any media).
#pragma once

#include <string>
#include <vector>

#include "tools/crix/item_examiner.h"
#include "tools/crix/output_file.h"

namespace Crix
{

// The inputs of the project at path, the project file itself first; each named as crix shows
// it ("item 1 (a.mp4) watermark 0 mask", "item 0 (inner.crix) > item 2 (clip.mp4)"). Nesting is
// followed as deep as the host plays it; a project that leads back to one on the way is read
// once.
std::vector<NamedInput> ProjectInputs(const std::string& path);

// The same, named as the examiner's items are once it has read them: project_path as the
// command was given it.
std::vector<NamedInput> ProjectInputs(const std::string& project_path, const ItemExaminer& examiner,
                                      const std::vector<ItemReport>& items);

} // namespace Crix
