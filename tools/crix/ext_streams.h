// The pass-through source (--ext) plays of each item only the streams its source description
// names ("a.mp4?vstreamid=0&astreamid=1"); an item that names none (unless it is a project
// itself) fails the play when it is reached ("Bad Params"), or ends it before it began ("End
// of timeline"). Before such a play crix says what each item needs.
#pragma once

#include <vector>

#include "tools/crix/host_session.h"
#include "tools/crix/item_examiner.h"

namespace Crix
{

// Throws CommandError naming each item the pass-through source would play that names no
// streams, with its source as it plays the streams the host chooses. mode: the timeline's.
void CheckPassThroughStreams(HostSession& session, const std::vector<ItemReport>& items,
                             int32_t mode);

} // namespace Crix
