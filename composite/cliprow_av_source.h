// CCliprowAVSource: the sequential composite source. It plays the items of its own copy of a
// timeline one after another as one continuous movie: it finds the item at its position, has
// the clip pipeline open it, pulls frames from the item's clip reader, passes video through the
// clip's video chain, the subtitle overlay and the frame grid, passes audio through fades,
// volume and format conversion, and moves on to the next playable item inside the same read
// when a clip runs dry. One frame per successful read.
//
// Answers "IAVSourceSetProperty" with its property view: property 0 passes the caller's wanted
// kind on to the clip reader of an item opened at the start of a read, property 1 asks the
// host importers for multithreaded decoding.
#pragma once

#include <cstdint>

#include "composite/audio_step.h"
#include "composite/clip_pipeline.h"
#include "composite/frame_grid.h"
#include "composite/overlay_library.h"
#include "composite/video_chain.h"
#include "timeline/cliprow_timeline.h"
#include "trim/frame_ptr.h"

namespace Zentro
{

class CCliprowAVSource : public IAVSource, public IAVSourcePropertySet
{
public:
    // Copies timeline (without its run-time attachments), counts the lengths of its items
    // edited since they were last counted (CCliprowTimeLine::CountEditedLengths) and makes the
    // objects that outlive the clips; opens the timeline-wide replacement audio in mode 0.
    // Raises when a converter or resampler the timeline's output format needs cannot be made.
    // host is not owned.
    CCliprowAVSource(IAVHost* host, const CCliprowTimeLine& timeline,
                     OverlayLoader overlay_loader = &LoadOverlayLibrary);
    CCliprowAVSource(const CCliprowAVSource&) = delete;
    CCliprowAVSource& operator=(const CCliprowAVSource&) = delete;
    // Releases the converters, resampler, deinterlacer and fades, the source opened ahead, then the
    // timeline copy with everything attached to its items, then the overlay.
    virtual ~CCliprowAVSource();

    // ---- IAVSource ----
    // "IAVSourceSetProperty": the property view. Null name: 10021003 "Bad pointer".
    void* QueryInterface(const char* name) override;
    void Release() override;
    // Closes the current clip; the next read starts at ms. Always true.
    bool Seek(uint32_t ms) override;
    bool IsSeekable() override { return true; }
    bool QueryFeature() override { return false; }
    // The playable length of the timeline when the source was made, as it counted it.
    uint32_t GetDuration() override { return static_cast<uint32_t>(duration_); }
    // Time of the last delivered video frame (audio frame in audio-only mode).
    uint32_t GetPosition() override { return static_cast<uint32_t>(position_); }
    // False at the end (10021016 "End of timeline" recorded once) and on failure; the frame
    // stays the source's until the next ReadFrame, Seek or Release.
    bool ReadFrame(AVReadResult* result, int32_t wanted_kind, int32_t extra) override;
    bool IsEnd() override { return end_reached_; }
    // By the timeline mode: 0 video and audio, 1 video, 2 audio.
    void GetStreams(uint32_t* has_video, uint32_t* has_audio) override;

    // ---- IAVSourcePropertySet ----
    // 0: follow the caller's wanted kind; 1: multithreaded decoding. Other ids: 10021008.
    bool SetProperty(int32_t id, int32_t value) override;

    // For tests and the host's diagnostics.
    const CCliprowTimeLine& timeline() const { return timeline_; }
    int32_t current_index() const { return current_index_; }
    uint64_t frame_counter() const { return grid_.frame_counter(); }

private:
    bool Read(AVReadResult* result, int32_t wanted_kind);
    // Finds and opens the playable item at position_ (step of a read with no current item).
    void FindItem();
    // The current clip ran dry: closes it and opens the next playable item.
    void Advance();
    // Opens the first playable item after `after` that opens and that the callback accepts;
    // each refused item is passed over, so this ends at the latest with the timeline.
    void OpenNextAfter(TimeLineItem* after);
    // Has the clip pipeline open the item after the current one ahead of its turn.
    void OpenNextAhead();
    // Opens the current item at source_pos; lead: ms of pictures wanted before it. An item
    // whose clip cannot be opened plays its share as black and silence (its error stays in
    // the thread's error object), so later items keep their places.
    void OpenCurrent(int32_t source_pos, int32_t lead);
    // Ms of the current item's pictures to read before clip_base_, where play resumes (after
    // a seek into the item; 0 at its start or without a frame grid).
    int32_t PictureLead() const;
    // Tells the callback, when there is one, that the current item's clip opened; false when
    // it refuses the item, which is then closed.
    bool AcceptOpenedItem();
    void CloseCurrent();
    IRawVideoFrame* DeliverVideo(IRawVideoFrame* frame, int32_t clip_ms);
    // When the current clip ran dry: its latest picture, on the slots left in its share (null
    // when none are left or there is no picture to place).
    IRawVideoFrame* HoldLastPicture();
    [[noreturn]] void EndOfTimeline();

    CCliprowTimeLine timeline_;
    int32_t duration_;
    int32_t position_ = 0;
    bool end_reached_ = false;
    uint32_t start_marks_ = 0xFFFFFFFFu;
    TimeLineItem* current_item_ = nullptr;
    int32_t current_index_ = -1;
    int32_t clip_base_ = 0;
    int32_t item_start_ = 0;
    CFrameGrid grid_;
    // With a frame grid: a copy of the current item's latest picture, not yet on the grid
    // (it goes there when the next one comes, or held to the end of the share), and the copy
    // delivered, kept until the next read.
    OwnedVideoFrame last_picture_;
    OwnedVideoFrame held_picture_;
    bool first_picture_ = false; // last_picture_ is the first one read since the item opened
    bool filling_ = false;       // the current item's clip failed: its share is being filled
    CVideoChain video_;
    CAudioStep audio_;
    bool follow_read_request_ = false;
    bool multithread_decode_ = false;
    CClipPipeline pipeline_;
};

} // namespace Zentro
