// CClipPipeline: turns a timeline item into a playable clip for the sequential composite
// source. Opening a clip opens the item's source through the host with the unwanted streams
// switched off, checks the streams the timeline needs, opens the item's replacement audio,
// prepares still-image sources, loads the item's subtitles into the overlay, builds its
// watermarks and video effects, and wraps the clip in a clip reader (frame-accurate when the
// item has frame features) with a crop/pad stage. Everything made for the clip is attached to
// the item and released by CloseClip or the item's destruction; the overlay belongs to the
// pipeline and outlives the clips.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/base_exception.h"
#include "composite/host_object_ptr.h"
#include "composite/overlay_library.h"
#include "timeline/cliprow_timeline.h"

namespace Zentro
{

class CClipPipeline
{
public:
    CClipPipeline(IAVHost* host, OverlayLoader overlay_loader);

    // Where and how a clip is opened.
    struct OpenRequest
    {
        int32_t index = -1;     // the item's index in the timeline
        int32_t clip_base = 0;  // timeline time at which the clip's reading begins
        int32_t source_pos = 0; // source position to open at (ms)
        // Pictures wanted before source_pos (ms): the source is positioned that much earlier,
        // so that the picture on screen at source_pos comes too; sound still begins at
        // source_pos. 0 at the start of an item.
        int32_t lead = 0;
        bool multithread = false; // ask the host importer for multithreaded decoding
    };

    // Prepares item of timeline for playing at request.source_pos. An item that is already
    // open is only repositioned. A failure while opening the source is recorded in the thread's
    // error object and leaves the item with source_missing set (nothing is raised); failures
    // of the other steps (repositioning, the clip reader, the crop/pad object) are raised.
    void OpenClip(CCliprowTimeLine& timeline, TimeLineItem& item, const OpenRequest& request);

    // Gives item, whose opening failed, a clip reader that plays its share as black and
    // silence (the timeline-wide replacement sound goes on under it): one black picture at
    // the share's start in the movie's size, silence to the sample to its end. The item keeps
    // its place, so every later item stays where the timeline puts it.
    void OpenFiller(const CCliprowTimeLine& timeline, TimeLineItem& item,
                    const OpenRequest& request);

    // Releases every run-time attachment of item; its flags stay.
    static void CloseClip(TimeLineItem& item);

    // Opens item's source ahead of its turn, positioned at the item's start, so that the host
    // prepares it while the current clip plays; OpenClip takes it when it opens the item there
    // with the same source description. One source is kept ahead. A source that cannot be
    // opened is not opened again: its failure is raised in the item's turn, and until then the
    // thread's error object stays as it was.
    void OpenAhead(const CCliprowTimeLine& timeline, TimeLineItem& item, bool multithread);
    void DropAhead() { ahead_ = Ahead{}; }

    // A still image plays for the item's length, at the frame rate of its "title" effect's
    // picture when it has one. Raises 10021008 when the clip has no property interface or the
    // title picture cannot be opened.
    void SetImageImporterProperties(TimeLineItem& item);

    // The overlay draws only while the current item's subtitles are loaded into it.
    IAVCaptionOverlay* overlay() const { return overlay_.get(); }
    bool subtitles_active() const { return subtitles_active_; }
    void ReleaseOverlay() { overlay_.reset(); }

private:
    void OpenSource(CCliprowTimeLine& timeline, TimeLineItem& item, const OpenRequest& request);
    void OpenReplaceAudio(const CCliprowTimeLine& timeline, TimeLineItem& item);
    void LoadSubtitles(const std::string& path);
    void CreateReader(const CCliprowTimeLine& timeline, TimeLineItem& item,
                      const OpenRequest& request);
    static void CreateCropPan(const CCliprowTimeLine& timeline, TimeLineItem& item);

    // A source opened ahead, for item at read_from with url.
    struct Ahead
    {
        const TimeLineItem* item = nullptr;
        std::string url;
        int32_t read_from = 0;
        HostPtr<IAVSource> source;
        std::unique_ptr<CBaseException> failure; // what opening it raised, for its turn
        int32_t first = 0;
        int32_t video_id = -1;
        int32_t audio_id = -1;
    };
    // The host's source for url; raises the host's error (or 10021008) when it gives none.
    IAVSource* OpenHostSource(const std::string& url, const std::string& importer, int32_t* first,
                              int32_t* video_id, int32_t* audio_id);

    IAVHost* host_;
    Ahead ahead_;
    OverlayLoader overlay_loader_;
    CaptionOverlayPtr overlay_;
    bool subtitles_active_ = false;
};

} // namespace Zentro
