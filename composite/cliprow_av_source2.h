// CCliprowAVSource2: the extended (pass-through) composite source. It plays the items of its
// own timeline copy one after another, each opened through the host importer's own
// CreateSourceExt with the stream choices of its source description, reads every clip with
// the caller's read arguments, and delivers every kind of frame the clip gives (video, audio,
// subtitle, data), only moved onto the timeline's time axis; video also passes through the
// clip's video chain and a per-stream frame grid. It cannot seek and its position reads 0.
//
// Answers "avsourceextinterface" with its IAVSourceExt view, which forwards every call to the
// clip being played.
#pragma once

#include <cstdint>
#include <vector>

#include "composite/host_object_ptr.h"
#include "composite/stream_grid.h"
#include "composite/video_chain.h"
#include "timeline/cliprow_timeline.h"

namespace Zentro
{

class CCliprowAVSource2 : public IAVSource, public IAVSourceExt
{
public:
    // Copies timeline, counts the lengths of its items edited since they were last counted
    // (CCliprowTimeLine::CountEditedLengths) and opens the first playable item's clip; items
    // whose clip cannot be opened are skipped (their errors recorded). Raises 10021016 "End of
    // timeline" when no item can be opened. host is not owned.
    CCliprowAVSource2(IAVHost* host, const CCliprowTimeLine& timeline);
    CCliprowAVSource2(const CCliprowAVSource2&) = delete;
    CCliprowAVSource2& operator=(const CCliprowAVSource2&) = delete;
    virtual ~CCliprowAVSource2();

    // ---- IAVSource ----
    // "avsourceextinterface": the IAVSourceExt view; other names 10021008 "No the interface=%s".
    void* QueryInterface(const char* name) override;
    void Release() override;
    bool Seek(uint32_t) override { return false; }
    bool IsSeekable() override { return false; }
    bool QueryFeature() override { return false; }
    uint32_t GetDuration() override { return duration_; }
    uint32_t GetPosition() override { return position_; }
    // The clip fills result; the frame stays the clip's (or a video stage's) until the next
    // read. False at the end (10021016 "End of timeline") and when a clip cannot be opened
    // (that item is then skipped by the next read).
    bool ReadFrame(AVReadResult* result, int32_t wanted_kind, int32_t extra) override;
    bool IsEnd() override { return end_reached_; }
    // Writes nothing: the streams are those of the clips.
    void GetStreams(uint32_t*, uint32_t*) override {}

    // ---- IAVSourceExt: forwarded to the current clip ----
    uint32_t GetSelectedStreamId(uint32_t value, int32_t* out) override;
    bool GetSelectionKind(uint32_t value, int32_t* out) override;
    bool GetSelectionPosition(uint32_t value, int32_t* out) override;
    uint32_t GetSelectionCount(uint32_t value, int32_t* out) override;

    // For tests.
    const CCliprowTimeLine& timeline() const { return timeline_; }
    int32_t current_index() const { return current_index_; }
    const CStreamGrid& grid() const { return grid_; }

private:
    bool Read(AVReadResult* result, int32_t wanted_kind, int32_t extra);
    // Selects the first item that opens at position_ (construction).
    void SelectFirstItem();
    // The current clip ended or could not be opened: opens the next playable item.
    void AdvanceToNextItem();
    // Opens (or repositions) the current item's clip at source_pos; a failure of the opening
    // proper leaves the item with source_missing set and is raised.
    void OpenClipExt(int32_t source_pos);
    void OpenExtSource(int32_t source_pos);
    IAVSource* CreateClipSource();
    bool SettingIsTrue(const char* name);
    // Whether the frame in result ends the clip at the item's end (ClipEnd).
    bool PassesTrimEnd(const AVReadResult& result, uint32_t stream);
    // Where item's clip is cut, in source time: its trim end, or for an item to its end the end
    // of its share (a still's source goes on for as long as it is read). Each item takes its
    // share on this source's time axis, play_duration as the timeline counts it, so that every
    // item plays where the timeline says.
    static int64_t ClipEnd(const TimeLineItem& item);
    // Moves the frame in result onto the timeline; false when a video frame was dropped.
    bool Retime(AVReadResult* result, uint32_t stream);
    // The current clip's IAVSourceExt, or null (10021003 "Bad pointer" for a clip without it).
    IAVSourceExt* ClipExt();
    // Asks the current clip's IAVSourceExt query; with no clip open, sets *out (when given) to 0
    // and answers 0 / false.
    template <typename Result>
    Result AskClipExt(Result (IAVSourceExt::*query)(uint32_t, int32_t*), uint32_t value,
                      int32_t* out);

    CCliprowTimeLine timeline_;
    uint32_t duration_;
    uint32_t position_ = 0;
    int64_t timeline_end_ = 0;
    bool end_reached_ = false;
    uint32_t stream_flags_ = 0xFFFFFFFFu;
    TimeLineItem* current_item_ = nullptr;
    int32_t current_index_ = -1;
    IAVHost* host_;
    CStreamGrid grid_;
    std::vector<bool> passed_trim_end_;
    OwnedImporterPtr clip_importer_;
    CVideoChain video_;
    std::vector<AVStreamSelection> selections_;
    int32_t movie_id_ = kStreamNotChosen;
};

} // namespace Zentro
