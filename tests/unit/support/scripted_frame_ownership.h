// Release and Clone shared by the scripted audio and video frames. A frame is owned either by
// whoever delivered it (Owner::Source) or by the caller of Clone (Owner::Caller).
#pragma once

#include "unit/support/live_objects.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace cliprow_test
{

// Deletes a caller-owned frame; releasing a frame its deliverer keeps is a misuse, only counted
// in Live().owned_frame_releases so the test can fail on it.
template <typename Frame> void ReleaseScriptedFrame(Frame* frame)
{
    if (frame->owner() == Frame::Owner::Caller)
    {
        delete frame;
        return;
    }
    ++Live().owned_frame_releases;
}

// A caller-owned copy of frame, or null with 10021007 "No enough memory" recorded under where
// when the frame's frame_spec asks Clone to fail.
template <typename Frame> Frame* CloneScriptedFrame(const Frame& frame, const char* where)
{
    if (frame.frame_spec().clone_fails)
    {
        if (Zentro::IKeltoException* error = GetKeltoException())
            error->SetError(Zentro::kErrNoMemory, "No enough memory", __LINE__, where);
        return nullptr;
    }
    return new Frame(frame, Frame::Owner::Caller);
}

} // namespace cliprow_test
