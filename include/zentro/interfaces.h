// The interfaces between a host and the plug-in. Every interface is a table of pure virtual
// operations in a frozen order; objects are given up with Release (no reference counts), and
// a pointer returned by QueryInterface is a view of the same object that is never released
// by itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zentro/records.h"

namespace Zentro
{

class IRawVideoFrame;
class IRawAudioFrame;
class ICliprowTimeLine;

// ---- IAVInterface ----------------------------------------------------------------------------
class IAVInterface
{
public:
    // 0: the interface of that exact (case-sensitive) name, or null when there is none. A view
    //    of this object: never released by itself.
    virtual void* QueryInterface(const char* name) = 0;
    // 1: deletes the object; every pointer it handed out becomes invalid.
    virtual void Release() = 0;
};

// ---- IAVSource -------------------------------------------------------------------------------
class IAVSource : public IAVInterface
{
public:
    // 2: moves the read position to ms; false when the source cannot seek.
    virtual bool Seek(uint32_t ms) = 0;
    // 3: whether Seek can work on this source.
    virtual bool IsSeekable() = 0;
    // 4: a host-defined feature flag; the composite sources answer false.
    virtual bool QueryFeature() = 0;
    // 5: length in ms.
    virtual uint32_t GetDuration() = 0;
    // 6: current read position in ms.
    virtual uint32_t GetPosition() = 0;
    // 7: delivers the next frame into *result (kind 0 any, 1 video, 2 audio; callers pass -1 as
    //    extra); false at the end or on failure, the thread's error object telling which. The
    //    frame stays the source's until its next ReadFrame, Seek or Release.
    virtual bool ReadFrame(AVReadResult* result, int32_t wanted_kind, int32_t extra) = 0;
    // 8: true once ReadFrame has reached the end.
    virtual bool IsEnd() = 0;
    // 9: writes 1 or 0 into each flag (the extended composite source writes nothing, so
    //    callers preset both).
    virtual void GetStreams(uint32_t* has_video, uint32_t* has_audio) = 0;
};

// ---- IAVImporter -----------------------------------------------------------------------------
class IAVImporter : public IAVInterface
{
public:
    // 2: static description, owned by the library and valid for its life; never null.
    virtual const AVImporterInfo* GetImporterInfo() = 0;
    // 3: opens a file (UTF-8 path), forgetting any file opened before; false on failure.
    virtual bool Open(const char* path) = 0;
    // 4: opens from a host-defined object; the plug-in refuses it (false, error 10021009).
    virtual bool OpenOther(void* other) = 0;
    // 5: number of movies in the opened file (the plug-in: always 1).
    virtual uint32_t GetMovieCount() = 0;
    // 6: description of the movie at index, owned by the importer and valid until the next
    //    GetMovieInfo, Close or Release; null on failure (a bad index).
    virtual AVMovieInfo* GetMovieInfo(uint32_t index) = 0;
    // 7: a host-defined feature flag; the plug-in answers false.
    virtual bool QueryFeature() = 0;
    // 8: a decoded source of the opened movie, owned by the caller (Release); null on failure.
    //    The ids choose the movie and its streams (kStreamNotChosen: the importer picks); the
    //    plug-in ignores them.
    virtual IAVSource* CreateSource(int32_t movie_id, int32_t video_stream_id,
                                    int32_t audio_stream_id) = 0;
    // 9: a compressed source, host-defined; the plug-in refuses it (null, error 10021009).
    virtual void* CreateCompressedSource(int32_t a, int32_t b, int32_t c) = 0;
    // 10: forgets the opened file; sources already created keep working.
    virtual void Close() = 0;
    // 11: a decoded source of movie_id (-2: first movie) delivering the chosen streams, owned by
    //     the caller (Release); null on failure. The read result's stream index tells the
    //     position of the frame's selection.
    virtual IAVSource* CreateSourceExt(int32_t movie_id, const AVStreamSelection* selections,
                                       int32_t count) = 0;
};

// ---- IAVSourceExt ----------------------------------------------------------------------------
// Per-selection queries of an extended source; value is the position of a selection. A view
// of the source (QueryInterface "avsourceextinterface"): never released by itself.
class IAVSourceExt
{
public:
    // 0: writes the stream id of selection `value`; returns 1, or 0 when there is none.
    virtual uint32_t GetSelectedStreamId(uint32_t value, int32_t* out) = 0;
    // 1: writes the kind of selection `value`; false when there is none or out is null.
    virtual bool GetSelectionKind(uint32_t value, int32_t* out) = 0;
    // 2: writes the position in ms of the last frame delivered for selection `value`; false
    //    when there is none or out is null.
    virtual bool GetSelectionPosition(uint32_t value, int32_t* out) = 0;
    // 3: writes and returns the number of selections (value is ignored).
    virtual uint32_t GetSelectionCount(uint32_t value, int32_t* out) = 0;
};

// ---- IAVSourcePropertySet (answered as "IAVSourceSetProperty") ------------------------------
class IAVSourcePropertySet
{
public:
    // 0: sets a boolean switch of the source (value non-zero: on); false and error 10021008
    //    for an id the source does not know.
    virtual bool SetProperty(int32_t id, int32_t value) = 0;
};

// ---- IUpdateCRAVSource -----------------------------------------------------------------------
class IUpdateCRAVSource
{
public:
    // 0: destroys the source created last by CreateSource and returns one built from the
    //    timeline's current state, owned by the caller (Release); null on failure.
    virtual IAVSource* Update() = 0;
};

// ---- IRawVideoFrame --------------------------------------------------------------------------
class IRawVideoFrame
{
public:
    // 0: pixel format code (pixel_formats.h).
    virtual int32_t GetPixelFormat() = 0;
    // 1: writes the picture size in pixels.
    virtual void GetSize(uint32_t* width, uint32_t* height) = 0;
    // 2: presentation time in ms; kNoFrameTime when the frame has none.
    virtual int32_t GetTime() = 0;
    // 3: sets the presentation time in ms.
    virtual void SetTime(int32_t ms) = 0;
    // 4: how many times the frame is to be shown (1 unless SetRepeat said otherwise).
    virtual uint32_t GetRepeatCount() = 0;
    // 5: the duration of one showing set by SetRepeat, in ms.
    virtual uint32_t GetRepeatDuration() = 0;
    // 6: number of planes.
    virtual uint32_t GetPlaneCount() = 0;
    // 7: whether the picture is interlaced, and its field order through *top_field_first.
    virtual bool IsInterlaced(bool* top_field_first) = 0;
    // 8: data of a plane (owned by the frame) with its width in bytes, pitch in bytes and row
    //    count; null for a bad plane.
    virtual uint8_t* GetPlaneInfo(uint32_t plane, uint32_t* row_bytes, uint32_t* pitch,
                                  uint32_t* rows) = 0;
    // 9: sample aspect ratio (num, den); 0/0 when unknown.
    virtual void GetSampleAspect(uint32_t* num, uint32_t* den) = 0;
    // 10: the frame's flags (set by 18).
    virtual uint32_t GetFlags() = 0;
    // 11: gives the frame up (frames owned by a source or object are not released by readers).
    virtual void Release() = 0;
    // 12: duration in ms.
    virtual uint32_t GetFrameDuration() = 0;
    // 13: sets the duration in ms.
    virtual void SetDuration(uint32_t ms) = 0;
    // 14: pixel data of a plane, owned by the frame; null when the frame holds no picture.
    virtual uint8_t* GetPlaneData(uint32_t plane) = 0;
    // 15: show the frame `count` times, `ms` each.
    virtual void SetRepeat(uint32_t count, uint32_t ms) = 0;
    // 16: an independent copy owned by the caller (Release); null on failure.
    virtual IRawVideoFrame* Clone() = 0;
    // 17: whether the pixels may be changed in place.
    virtual bool IsWritable() = 0;
    // 18: sets flags; 1 = geometry already processed (crop/pad applied).
    virtual void SetFlags(uint32_t flags) = 0;
};

// ---- IRawAudioFrame --------------------------------------------------------------------------
class IRawAudioFrame
{
public:
    // 0: sample format code (kSample*).
    virtual uint32_t GetSampleFormat() = 0;
    // 1: samples per second.
    virtual uint32_t GetSampleRate() = 0;
    // 2: channel count.
    virtual uint32_t GetChannels() = 0;
    // 3: speaker mask.
    virtual uint64_t GetChannelLayout() = 0;
    // 4: true exactly when the frame has one plane.
    virtual bool IsInterleaved() = 0;
    // 5: byte order of the samples.
    virtual bool IsLittleEndian() = 0;
    // 6: samples per channel.
    virtual uint32_t GetSampleCount() = 0;
    // 7: data of a plane (owned by the frame) and its byte size; null (nothing written) for a
    //    bad index or size.
    virtual uint8_t* GetPlane(uint32_t index, uint32_t* size) = 0;
    // 8: start time in 100 ns units.
    virtual int64_t GetTimestamp() = 0;
    // 9: sets the start time in 100 ns units.
    virtual void SetTimestamp(int64_t ts) = 0;
    // 10: destroys the frame when it was made for a consumer (clones); otherwise nothing.
    virtual void Release() = 0;
    // 11: a deep copy owned by the caller, released with Release; null on failure.
    virtual IRawAudioFrame* Clone() = 0;
};

// ---- IAVSubtitleFrame (kind 3 frames of host sources) ----------------------------------------
class IAVSubtitleFrame
{
public:
    // 0: gives the frame up (frames delivered by a source stay the source's).
    virtual void Release() = 0;
    // 1: the text of the cue (ASS dialogue or plain text), owned by the frame.
    virtual const char* GetText() = 0;
    // 2: start time in ms.
    virtual int32_t GetTime() = 0;
    // 3: duration in ms.
    virtual uint32_t GetDuration() = 0;
    // 4: the stream id the cue came from.
    virtual int32_t GetStreamId() = 0;
    // 5: sets the start time in ms.
    virtual void SetTime(int32_t ms) = 0;
};

// ---- IAVDataFrame (frames whose read result carries the data flag) ---------------------------
class IAVDataFrame
{
public:
    // 0: gives the frame up (frames delivered by a source stay the source's).
    virtual void Release() = 0;
    // 1: start time, 100 ns; kNoTimestamp when none.
    virtual int64_t GetStartTime() = 0;
    // 2: end time, 100 ns; kNoTimestamp when none.
    virtual int64_t GetEndTime() = 0;
    // 3: payload (owned by the frame) and its size.
    virtual const uint8_t* GetData(uint32_t* size) = 0;
    // 4..6: unused.
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    // 7: sets both times (start, end).
    virtual void SetTimes(int64_t start, int64_t end) = 0;
};

// ---- IKeltoException: the per-thread error object -------------------------------------------
class IKeltoException
{
public:
    // 0: the error code; 0 means no error.
    virtual uint32_t GetCode() = 0;
    // 1: the message, owned by the object; never null (empty when none).
    virtual const char* GetMessage() = 0;
    // 2: the module name, owned by the object; writes the line.
    virtual const char* GetFile(uint32_t* line) = 0;
    // 3: stores all four; null message or file are stored as empty text.
    virtual void SetError(uint32_t code, const char* message, uint32_t line, const char* file) = 0;
    // 4: code 0 and empty message; file and line stay.
    virtual void ClearError() = 0;
    // 5: copies another object's state (nothing when other is this).
    virtual void CopyFrom(IKeltoException* other) = 0;
};

// ---- IKeltoLogger ----------------------------------------------------------------------------
// Levels: 1 error, 2 warning, 3 notice, 4 info, 5 debug. A message is written when its level
// is at most the threshold (default 4).
class IKeltoLogger
{
public:
    // 0: sets the threshold.
    virtual void SetLevel(int32_t level) = 0;
    // 1: the threshold.
    virtual int32_t GetLevel() = 0;
    // 2: appends to the file at path from now on; null or "" goes back to standard error;
    //    false (output unchanged) when the file cannot be opened.
    virtual bool SetOutputFile(const char* path) = 0;
    // 3..6: unused.
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    // 7: writes "LEVEL location: message"; the two trailing values are passed as 0.
    virtual void Log(int32_t level, const char* location, const char* message, uint32_t zero1,
                     uint32_t zero2) = 0;
};

// ---- IItemCallback (host-implemented) --------------------------------------------------------
class IItemCallback
{
public:
    // 0: called when the composite source opens an item's clip (source = the opened clip, still
    //    the source's) and when it closes it (source = null). false refuses the item.
    virtual bool OnItemOpened(ICliprowTimeLine* timeline, int32_t index, IAVSource* source) = 0;
};

// ---- ITrimedAVSource: a clip reader ----------------------------------------------------------
class ITrimedAVSource
{
public:
    // 0: at most one frame out is set, owned by the reader until its next ReadFrame; false at
    //    the end of the clip or on failure (the thread's error object tells which). Time outs
    //    are clip-relative (ms for video, 100 ns for audio).
    virtual bool ReadFrame(IRawVideoFrame** video, IRawAudioFrame** audio, int32_t* video_time,
                           int64_t* audio_time, uint32_t wanted_kind) = 0;
    // 1: timeline time reached by this clip (ms).
    virtual int32_t GetPosition() = 0;
    // 2: true: deliver exactly the kind asked for; false: the stream lagging behind comes first.
    virtual void SetFollowReadRequest(bool flag) = 0;
    // 3: deletes the reader and what it holds.
    virtual void Destroy() = 0;
};

// ---- ICliprowTimeLine: the editing interface -------------------------------------------------
// Items, effects and watermarks are addressed by their position. An operation that fails
// returns the failure value named beside it and changes nothing; unless said otherwise the
// thread's error object tells why. Texts handed in are copied; texts handed out stay the
// timeline's until its next change.
class ICliprowTimeLine
{
public:
    // 0: clears the timeline and reads the project file at path. Returns true even on failure:
    //    the thread's error object tells whether it was read.
    virtual bool Load(const char* path) = 0;
    // 1: writes the timeline as a project file, replacing path only once the whole file is
    //    written. Written into another directory than the one last read from, a relative path
    //    found beside that file is rewritten to name the same file from the new one. Returns
    //    true even on failure: the thread's error object tells.
    virtual bool Save(const char* path) = 0;
    // 2: 0 video and audio, 1 video only, 2 audio only; false for any other value.
    virtual bool SetMode(int32_t mode) = 0;
    // 3: the mode (0, 1 or 2).
    virtual int32_t GetMode() = 0;
    // 4: output size (0: from the first clip) and pixel format (-1: each clip's own); true.
    virtual bool SetVideoFormat(uint16_t width, uint16_t height, int32_t pix_fmt) = 0;
    // 5: writes the output size, pixel format and frame rate (null outs are skipped); true.
    virtual bool GetVideoFormat(int32_t* width, int32_t* height, int32_t* pix_fmt, double* fps) = 0;
    // 6: output frame rate (0: from the first clip); false when outside 0..160 or not a number.
    virtual bool SetFrameRate(double fps) = 0;
    // 7: output sample rate and channels (0: from the first clip), byte order and sample format
    //    (0: no conversion); true.
    virtual bool SetAudioFormat(uint16_t samplerate, uint16_t channels, uint8_t littlendian,
                                int32_t sampleformat) = 0;
    // 8: writes the output audio settings (null outs are skipped); true.
    virtual bool GetAudioFormat(int32_t* samplerate, int32_t* channels, uint8_t* littlendian,
                                int32_t* sampleformat) = 0;
    // 9: replaces the audio of the whole timeline (null source: none; null importer: by file).
    virtual void SetReplaceAudio(const char* source, const char* importer, uint8_t loop) = 0;
    // 10: number of items.
    virtual int32_t GetItemCount() = 0;
    // 11: inserts a clip before index (negative or the count: appends); its position, or -1.
    //     Trims (ms) above 2^31-1, other than a trim_end of -1, are refused (10021010).
    virtual int32_t InsertItem(int32_t index, const char* source, const char* importer,
                               uint32_t trim_start, uint32_t trim_end, uint32_t trim_start_feture,
                               uint32_t trim_end_feture) = 0;
    // 12: as InsertItem, from a description that adds replacement audio, crop and pad; its
    //     position, or -1.
    virtual int32_t InsertItemDesc(int32_t index, const TimeLineItemDesc* desc) = 0;
    // 13: replaces the item's audio (null source: none); false for a bad item.
    virtual bool SetItemReplaceAudio(int32_t item, const char* source, const char* importer,
                                     uint8_t loop) = 0;
    // 14: sets the trims (ms, trim_end -1: to the end) and their fingerprints (0: none); false
    //     for a bad item or a trim above 2^31-1 ms (10021010).
    virtual bool SetItemTrim(int32_t item, uint32_t trim_start, uint32_t trim_end,
                             uint32_t trim_start_feture, uint32_t trim_end_feture) = 0;
    // 15: margins cut from the item's picture; false for a bad item.
    virtual bool SetItemCrop(int32_t item, uint16_t left, uint16_t top, uint16_t right,
                             uint16_t bottom) = 0;
    // 16: fills desc (texts owned by the timeline, fingerprints left as given); false for a bad
    //     item or a null desc.
    virtual bool GetItemDesc(int32_t item, TimeLineItemDesc* desc) = 0;
    // 17: removes and destroys the item; false for a bad item.
    virtual bool RemoveItem(int32_t item) = 0;
    // 18: removes and destroys every item.
    virtual void RemoveAllItems() = 0;
    // 19: volume factor of the item's audio; false for a bad item.
    virtual bool SetItemSoundScale(int32_t item, double scale) = 0;
    // 20: the volume factor; 0.0 for a bad item.
    virtual double GetItemSoundScale(int32_t item) = 0;
    // 21: deinterlacing switch (non-zero: on); false for a bad item.
    virtual bool SetItemDeinterlace(int32_t item, int32_t value) = 0;
    // 22: the deinterlacing switch; -1 for a bad item.
    virtual int32_t GetItemDeinterlace(int32_t item) = 0;
    // 23: number of the item's video effects; 0 for a bad item.
    virtual int32_t GetItemEffectCount(int32_t item) = 0;
    // 24: inserts a video effect over the whole item (names and values: parallel arrays ended by
    //     a null name; past the end: appends); its position, or -1.
    virtual int32_t AddItemEffect(int32_t item, uint32_t position, const char* name,
                                  const char* const* names, const char* const* values) = 0;
    // 25: removes a video effect; false for a bad item or effect.
    virtual bool RemoveItemEffect(int32_t item, uint32_t effect) = 0;
    // 26: number of the item's watermarks; 0 for a bad item.
    virtual int32_t GetItemWatermarkCount(int32_t item) = 0;
    // 27: inserts a watermark (picture or clip source, or text) placed by desc (past the end:
    //     appends); its position, or -1.
    virtual int32_t InsertItemWatermark(int32_t item, uint32_t position, const char* source,
                                        const char* text, const WatermarkDesc* desc) = 0;
    // 28: removes a watermark; false for a bad item or watermark.
    virtual bool RemoveItemWatermark(int32_t item, uint32_t watermark) = 0;
    // 29: number of a watermark's video effects; 0 for a bad item or watermark.
    virtual int32_t GetWatermarkEffectCount(int32_t item, uint32_t watermark) = 0;
    // 30: inserts a video effect on a watermark for start..start+duration ms; its position, or
    //     -1.
    virtual int32_t InsertWatermarkEffect(int32_t item, uint32_t watermark, uint32_t position,
                                          int32_t start, int32_t duration, const char* name,
                                          const char* const* names, const char* const* values) = 0;
    // 31: removes a watermark's video effect; false for a bad item, watermark or effect.
    virtual bool RemoveWatermarkEffect(int32_t item, uint32_t watermark, uint32_t effect) = 0;
    // 32: fade-in and fade-out lengths of the item's audio; false for a bad item.
    virtual bool SetItemAudioFade(int32_t item, int32_t fadein, int32_t fadeout) = 0;
    // 33: writes the fade lengths (null outs are skipped); false for a bad item.
    virtual bool GetItemAudioFade(int32_t item, int32_t* fadein, int32_t* fadeout) = 0;
    // 34: inserts a video effect on the item for start..start+duration ms; its position, or -1.
    virtual int32_t InsertItemEffect(int32_t item, uint32_t position, int32_t start,
                                     int32_t duration, const char* name, const char* const* names,
                                     const char* const* values) = 0;
    // 35: what the source reported (length, size, rates), copied; false for a null info, a bad
    //     item or a length above 2^31-1 ms (10021010).
    virtual bool SetItemSourceInfo(int32_t item, const SourceInfo* info) = 0;
    // 36: the callback told when a clip opens and closes; not owned, null for none.
    virtual void SetItemCallback(IItemCallback* callback) = 0;
    // 37: borders added around the item's picture; false for a bad item.
    virtual bool SetItemPad(int32_t item, uint16_t left, uint16_t top, uint16_t right,
                            uint16_t bottom) = 0;
    // 38: the used part of the item's replacement audio (ms, end -1: to its end); false for a
    //     bad item or a negative time other than that -1 (10021010).
    virtual bool SetItemReplaceAudioTrim(int32_t item, int32_t start, int32_t end) = 0;
    // 39: subtitle file shown over the item; false (only logged, old path kept) for a bad item,
    //     a null path or a file that does not exist.
    virtual bool SetItemSubtitlePath(int32_t item, const char* path) = 0;
};

} // namespace Zentro
