// Who gives up a host frame object.
#pragma once

namespace Zentro
{

enum class FrameOwner
{
    // A source or processing object keeps the frame (usually in a member) and destroys it;
    // the reader's Release does nothing.
    kHolder,
    // The frame was made for the caller (a Clone): its Release deletes it.
    kCaller,
};

} // namespace Zentro
