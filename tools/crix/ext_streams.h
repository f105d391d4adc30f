// The pass-through source (--ext) plays of each item only the streams its source description
// names ("a.mp4?vstreamid=0&astreamid=1"); an item that names none is skipped, unless it is a
// project itself. Before such a play crix says what each item needs.
#pragma once

#include <vector>

#include "tools/crix/host_session.h"
#include "tools/crix/item_examiner.h"

namespace Crix
{

// Throws CommandError when no item the pass-through source would play names its streams,
// giving for each the source with the streams the host would choose; warns about (with
// strict: fails on) each such item when others do name theirs. mode: the timeline's.
void CheckPassThroughStreams(HostSession& session, const std::vector<ItemReport>& items,
                             int32_t mode, bool strict);

} // namespace Crix
