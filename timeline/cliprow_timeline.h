// CCliprowTimeLine: the in-memory project (output settings and the ordered clips) and its
// editing interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "timeline/timeline_item.h"
#include "zentro/host.h"

namespace Zentro
{

// What the movie's picture is where the timeline does not set it: the size (after its crop and
// pad), rate and picture shape of the first item that knows its size; 640 x 480 at 30 fps
// without one, or with margins that leave that item no picture (its shape still counts).
struct ReferencePicture
{
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t rate_den = 1;
    uint32_t rate_num = 30;
    uint32_t aspect = 0;
};

// The timeline's items: a copy of the list holds copies of the items, in order.
class ItemList : public std::vector<std::unique_ptr<TimeLineItem>>
{
public:
    ItemList() = default;
    ItemList(const ItemList& other);
    ItemList(ItemList&&) noexcept = default;
    ItemList& operator=(const ItemList&) = delete;
    ItemList& operator=(ItemList&&) noexcept = default;
    ~ItemList() = default;
};

class CCliprowTimeLine : public ICliprowTimeLine
{
public:
    explicit CCliprowTimeLine(IAVHost* host);
    // Copies every setting, host and item_callback, and every item (without run-time
    // attachments); shared_replace_audio starts null.
    CCliprowTimeLine(const CCliprowTimeLine& other) = default;
    CCliprowTimeLine& operator=(const CCliprowTimeLine&) = delete;
    // Clears, then frees the rest.
    virtual ~CCliprowTimeLine();

    // ---- ICliprowTimeLine (project_reader.cpp, project_writer.cpp, timeline_edit_*.cpp) ----
    bool Load(const char* path) override;
    bool Save(const char* path) override;
    bool SetMode(int32_t mode) override;
    int32_t GetMode() override;
    bool SetVideoFormat(uint16_t width, uint16_t height, int32_t pix_fmt) override;
    bool GetVideoFormat(int32_t* width, int32_t* height, int32_t* pix_fmt, double* fps) override;
    bool SetFrameRate(double fps) override;
    bool SetAudioFormat(uint16_t samplerate, uint16_t channels, uint8_t littlendian,
                        int32_t sampleformat) override;
    bool GetAudioFormat(int32_t* samplerate, int32_t* channels, uint8_t* littlendian,
                        int32_t* sampleformat) override;
    void SetReplaceAudio(const char* source, const char* importer, uint8_t loop) override;
    int32_t GetItemCount() override;
    int32_t InsertItem(int32_t index, const char* source, const char* importer, uint32_t trim_start,
                       uint32_t trim_end, uint32_t trim_start_feture,
                       uint32_t trim_end_feture) override;
    int32_t InsertItemDesc(int32_t index, const TimeLineItemDesc* desc) override;
    bool SetItemReplaceAudio(int32_t item, const char* source, const char* importer,
                             uint8_t loop) override;
    bool SetItemTrim(int32_t item, uint32_t trim_start, uint32_t trim_end,
                     uint32_t trim_start_feture, uint32_t trim_end_feture) override;
    bool SetItemCrop(int32_t item, uint16_t left, uint16_t top, uint16_t right,
                     uint16_t bottom) override;
    bool GetItemDesc(int32_t item, TimeLineItemDesc* desc) override;
    bool RemoveItem(int32_t item) override;
    void RemoveAllItems() override;
    bool SetItemSoundScale(int32_t item, double scale) override;
    double GetItemSoundScale(int32_t item) override;
    bool SetItemDeinterlace(int32_t item, int32_t value) override;
    int32_t GetItemDeinterlace(int32_t item) override;
    int32_t GetItemEffectCount(int32_t item) override;
    int32_t AddItemEffect(int32_t item, uint32_t position, const char* name,
                          const char* const* names, const char* const* values) override;
    bool RemoveItemEffect(int32_t item, uint32_t effect) override;
    int32_t GetItemWatermarkCount(int32_t item) override;
    int32_t InsertItemWatermark(int32_t item, uint32_t position, const char* source,
                                const char* text, const WatermarkDesc* desc) override;
    bool RemoveItemWatermark(int32_t item, uint32_t watermark) override;
    int32_t GetWatermarkEffectCount(int32_t item, uint32_t watermark) override;
    int32_t InsertWatermarkEffect(int32_t item, uint32_t watermark, uint32_t position,
                                  int32_t start, int32_t duration, const char* name,
                                  const char* const* names, const char* const* values) override;
    bool RemoveWatermarkEffect(int32_t item, uint32_t watermark, uint32_t effect) override;
    bool SetItemAudioFade(int32_t item, int32_t fadein, int32_t fadeout) override;
    bool GetItemAudioFade(int32_t item, int32_t* fadein, int32_t* fadeout) override;
    int32_t InsertItemEffect(int32_t item, uint32_t position, int32_t start, int32_t duration,
                             const char* name, const char* const* names,
                             const char* const* values) override;
    bool SetItemSourceInfo(int32_t item, const SourceInfo* info) override;
    void SetItemCallback(IItemCallback* callback) override;
    bool SetItemPad(int32_t item, uint16_t left, uint16_t top, uint16_t right,
                    uint16_t bottom) override;
    bool SetItemReplaceAudioTrim(int32_t item, int32_t start, int32_t end) override;
    bool SetItemSubtitlePath(int32_t item, const char* path) override;

    // ---- model (cliprow_timeline.cpp) ------------------------------------------------------
    // Destroys every item and empties the list.
    void DeleteItems();
    // Settings back to their defaults, items deleted, shared_replace_audio released, the
    // timeline's replacement texts emptied. host and item_callback stay.
    void Clear();

    // ---- navigation (cliprow_timeline.cpp); playable = source_missing clear -------------
    uint32_t GetPlayableDuration() const;
    // The rate and channels of the movie's sound: the timeline's when both are set, else
    // those of the first item that knows both, else 44100 Hz stereo. A pair beyond
    // kMaxSoundRate or kMaxSoundChannels (a project's or a damaged file's word, never sound
    // anything plays) is passed over like an unset one, so that no buffer is sized by it.
    void GetMovieAudioFormat(uint32_t* rate, uint32_t* channels) const;
    static constexpr uint32_t kMaxSoundRate = 768000;
    static constexpr uint32_t kMaxSoundChannels = 64;
    // See ReferencePicture.
    ReferencePicture GetReferencePicture() const;
    // The size of the movie's pictures: the timeline's when both are set, else the reference
    // picture's.
    void GetMovieFrameSize(uint32_t* width, uint32_t* height) const;
    // The first playable item whose running end is >= position, its index and the source
    // position in it (trim_start + position - running sum before it); null when none.
    TimeLineItem* FindItemAt(uint32_t position, int32_t* index, int32_t* source_position) const;
    // The first playable item after item, with its index; null when none.
    TimeLineItem* NextPlayableItem(const TimeLineItem* item, int32_t* index) const;
    // The first playable item after item that holds a share of the timeline (play_duration
    // not 0), with its index; null when none. An item without a share plays nothing.
    TimeLineItem* NextItemWithShare(const TimeLineItem* item, int32_t* index) const;
    // The item FindItemAt gives, or when that one holds no share the next one that does (at
    // its trim start); null when none.
    TimeLineItem* FindItemWithShareAt(uint32_t position, int32_t* index,
                                      int32_t* source_position) const;
    // Where item's share of the timeline begins: the sum of play_duration over the playable
    // items before it.
    uint32_t ShareStart(const TimeLineItem* item) const;
    // SetFollowReadRequest(flag) on the clip reader of item index (-1: every item). Raises
    // 10021000 "Bad item index" for an index below -1 or not below the count.
    bool SetClipFlag(int32_t index, bool flag);

    // ---- project file (project_reader.cpp) -------------------------------------------------
    // The reader proper: raises on failure (Load runs it in the guard).
    void ReadProject(const char* path);
    // Completes the items' SourceInfo through the host and computes play_duration (for an
    // item to its end whose media has no length of its own, from its opened source's length).
    void ProbeSources();
    // Counts through the host, as ProbeSources does, the length of every item edited since it
    // was last counted (length_uncounted) that runs to its end with no length of its own; a
    // composite source calls it on its copy, so that it plays and reports what it counts. The
    // thread's error object stays as it was: an item whose source does not open holds no share.
    void CountEditedLengths();
    // Opens shared_replace_audio from replace_audio_source (no error when it cannot be opened).
    void OpenSharedReplaceAudio();
    // The writer proper: raises on failure (Save runs it in the guard).
    void WriteProject(const char* path) const;

    // A source, watermark, subtitle or replacement path of this project as the host must open
    // it: a relative path is taken from source_dir (see KeltoBased::ResolveSourcePath).
    std::string ResolveSource(const std::string& source) const;
    // The description item's source (its text, or one made from it) is opened with to play:
    // resolved, the streams this timeline's mode does not play switched off, and in mode 0
    // the clip's own sound where replacement audio takes its place.
    std::string PlayedSourceUrl(const TimeLineItem& item, const std::string& source) const;

    // Item at index or null.
    TimeLineItem* ItemAt(int32_t index) const;
    // Item at index; raises 10021000 "Bad item index" when out of range.
    TimeLineItem& CheckedItem(int32_t index) const;

    // ---- fields (public: the reader, writer, pipelines and tests work on them directly) ----
    ItemList items;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t pix_fmt = -1;
    double fps = 0.0;
    uint16_t channels = 0;
    uint16_t samplerate = 0;
    int32_t sampleformat = 0;
    bool littlendian = true;
    std::string replace_audio_source;
    Attachment<IAVSource> shared_replace_audio;
    std::string replace_audio_importer;
    bool replace_audio_loop = false;
    int32_t mode = kModeVideoAudio;
    // The directory of the project file last read (empty: none); relative paths the items
    // name are looked up there first (ResolveSource), and a project saved into another
    // directory names the files found there from its own (the writer).
    std::string source_dir;
    IAVHost* host = nullptr;                // not owned
    IItemCallback* item_callback = nullptr; // not owned
};

} // namespace Zentro
