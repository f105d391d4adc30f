/*
 * Loads a subtitle file into a libass track and burns the cues due at a frame's time into that
 * frame. Open takes the file's text through CSubtitleScript to a track; Overlay renders that
 * track, composes the images into one RGBA picture and blends it in through CFramePlanes. The two
 * meet in track_ and state_: without a loaded track, Overlay hands the frame back as it came.
 */
#include "host/overlay/caption_overlay.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "host/overlay/frame_blender.h"
#include "host/overlay/frame_planes.h"
#include "host/overlay/subtitle_limits.h"
#include "host/overlay/subtitle_script.h"
#include "host/zentro/host_error.h"
#include "host/zentro/regular_file.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace Tevlin
{
namespace
{

constexpr const char* kModule = "tevlin";
// Style sizes are in units of this resolution, so size 18 on a frame 1080 rows high comes to 18 *
// 1080 / 288 = 67.5 pixels.
constexpr int32_t kPlayWidth = 384;
constexpr int32_t kPlayHeight = 288;

} // namespace

CCaptionOverlay::CCaptionOverlay(const std::string& font_config) : renderer_(font_config) {}

// Drops the track along with setting the state, so no cues of a half-accepted file can be drawn.
// copy_ needs no reset here because Open has already cleared it.
void CCaptionOverlay::Fail(const std::string& reason)
{
    track_.reset();
    state_ = Zentro::kOverlayFailed;
    GetKeltoLogger()->Log(2, kModule, reason.c_str(), 0, 0);
}

void CCaptionOverlay::Open(const char* path)
{
    Zentro::HostGuardedVoid(
        kModule,
        [&]()
        {
            // Cleared before the path is looked at, so even a null path ends the previous file's
            // cues. A copy returned by an earlier Overlay dies here too.
            track_.reset();
            copy_.reset();
            if (!path || !*path)
                return Fail("no subtitle file given");
            std::string content;
            try
            {
                content = Zentro::ReadRegularFile(path, kMaxSubtitleFileBytes, "subtitle file");
            }
            catch (const Zentro::CHostError& error)
            {
                return Fail(error.what());
            }
            CSubtitleScript script;
            if (!script.Parse(content))
                return Fail(std::string("no subtitle cues in: ") + path);
            track_ = renderer_.BuildTrack(script, SubtitleStyle(), kPlayWidth, kPlayHeight);
            if (!track_)
                return Fail(std::string("libass cannot read: ") + path);
            // A script can parse and still give a track without events, which would count as ready
            // but never draw anything.
            if (script.IsAss() && track_->n_events == 0)
                return Fail(std::string("no subtitle events in: ") + path);
            state_ = Zentro::kOverlayReady;
        });
}

void CCaptionOverlay::Reset()
{
    track_.reset();
    copy_.reset();
    state_ = Zentro::kOverlayIdle;
}

Zentro::IRawVideoFrame* CCaptionOverlay::Overlay(Zentro::IRawVideoFrame* frame)
{
    return Zentro::HostGuarded<Zentro::IRawVideoFrame*>(
        nullptr, kModule,
        [&]()
        {
            if (!frame)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            if (state_ != Zentro::kOverlayReady || !track_ ||
                frame->GetTime() == Zentro::kNoFrameTime)
                return frame;
            uint32_t w = 0, h = 0;
            frame->GetSize(&w, &h);
            const ASS_Image* images =
                renderer_.Render(track_.get(), int32_t(w), int32_t(h), frame->GetTime(), nullptr);
            int32_t x = 0, y = 0;
            const RgbaPicture picture = CAssRenderer::Compose(images, &x, &y);
            // Leaving before the writable check spares a pixel copy for frames on which no cue
            // shows.
            if (picture.Empty())
                return frame;
            Zentro::IRawVideoFrame* target = frame;
            if (!frame->IsWritable())
            {
                // Replacing copy_ destroys the copy returned by the previous call. MakeWritable
                // has to come before the blend, since the new frame starts out referring to the
                // source's pixels.
                copy_ = std::make_unique<Zentro::CAVVideoFrame>(
                    Zentro::CAVVideoFrame::ReferencePixels(frame), Zentro::FrameOwner::kHolder);
                copy_->MakeWritable();
                copy_->CopyTimingFrom(frame);
                target = copy_.get();
            }
            // Mapped only now, because the plane pointers must belong to the frame that is drawn
            // on, which may be the copy.
            CFramePlanes planes;
            if (!planes.Map(target))
                Zentro::RaiseHostError(Zentro::kErrHostUnsupported,
                                       "subtitles cannot be drawn on pixel format %d",
                                       frame->GetPixelFormat());
            CFrameBlender::Blend(planes, picture, x, y, 255);
            return target;
        });
}

} // namespace Tevlin

extern "C" __attribute__((visibility("default"))) Zentro::IAVCaptionOverlay*
CreateAVSubtitleOverlay(const char* font_config)
{
    // A null font_config becomes "", the system configuration. The caller ends the object's life
    // with Release, which deletes it.
    return Zentro::HostGuarded<Zentro::IAVCaptionOverlay*>(
        nullptr, "tevlin",
        [&]() { return new Tevlin::CCaptionOverlay(font_config ? font_config : ""); });
}
