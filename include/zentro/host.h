// The host's services object and the processing objects it makes.
#pragma once

#include <cstdint>

#include "zentro/interfaces.h"

namespace Zentro
{

class IAVVideoObject;

// ---- IAVHost ---------------------------------------------------------------------------------
// Slots that the plug-in does not use exist so the table keeps its order; they fail cleanly.
class IAVHost
{
public:
    // 0
    virtual void* Reserved0() = 0;
    // 1: an importer of that name (not yet opened), owned by the caller; null when unknown.
    virtual IAVImporter* CreateImporterByName(const char* name) = 0;
    // 2: the importer the host chooses for the file, already holding it open; owned by the caller.
    virtual IAVImporter* CreateImporterByFile(const char* path) = 0;
    // 3..5
    virtual void* Reserved3() = 0;
    virtual void* Reserved4() = 0;
    virtual void* Reserved5() = 0;
    // 6: opens a decoded source from a source description string with the named importer
    //    (null or "": the host's choice). *first receives the number of streams of the movie,
    //    *video_id and *audio_id the chosen stream ids (-1 for a kind that is missing or switched
    //    off). When movie is not null it receives the movie description, owned by the source
    //    and valid as long as the source. On failure null, with a code in the error object.
    virtual IAVSource* OpenSource(const char* description, const char* importer, int32_t* first,
                                  int32_t* video_id, int32_t* audio_id, AVMovieInfo** movie) = 0;
    // 7, 8
    virtual void* Reserved7() = 0;
    virtual void* Reserved8() = 0;
    // 9: a processing object by name ("VideoComposite" or a video effect name), owned by the
    //    caller; null when the name is unknown.
    virtual IAVVideoObject* CreateObject(const char* name) = 0;
    // 10..17
    virtual void* Reserved10() = 0;
    virtual void* Reserved11() = 0;
    virtual void* Reserved12() = 0;
    virtual void* Reserved13() = 0;
    virtual void* Reserved14() = 0;
    virtual void* Reserved15() = 0;
    virtual void* Reserved16() = 0;
    virtual void* Reserved17() = 0;
    // 18: with a null buffer *length receives the size of the value in bytes (including the
    //     terminating zero; 0 when the setting is not set); with a buffer of *length bytes the
    //     value is copied as zero-terminated text (cut to fit). Returns false when not set.
    virtual bool GetSetting(const char* name, char* buffer, uint32_t* length) = 0;
};

// ---- processing objects ----------------------------------------------------------------------
// The watermark compositor ("VideoComposite"), video effects and effect parameter objects share
// this table. Frames returned by Apply belong to the object and stay valid until its next Apply
// or Release; the frame passed in stays the caller's.
class IAVVideoObject : public IAVInterface
{
public:
    // 2
    virtual void Reserved2() = 0;
    // 3: 2 for a video effect, 1 for the compositor, 0 for a parameter object.
    virtual int32_t GetKind() = 0;
    // 4
    virtual void Reserved4() = 0;
    // 5: sets a named parameter (text value).
    virtual void SetParam(const char* name, const char* value) = 0;
    // 6, 7
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    // 8: the source position (ms) the clip was opened or repositioned at.
    virtual void SetPosition(int32_t ms) = 0;
    // 9
    virtual void Reserved9() = 0;
    // 10: a new frame with the effect or overlay drawn (owned by the object); null on failure.
    virtual IRawVideoFrame* Apply(const PlacementBlock* block, int32_t time_ms,
                                  IRawVideoFrame* frame) = 0;
    // 11: draws into the given (writable) frame.
    virtual void ApplyInPlace(const PlacementBlock* block, int32_t time_ms,
                              IRawVideoFrame* frame) = 0;
};

// "IAVComposite" view of the compositor.
class IAVComposite
{
public:
    // 0: adds a watermark from a source description (a picture, a clip, or "" for text only);
    //    returns its index, -1 on failure.
    virtual int32_t AddWatermark(const char* source, const WatermarkDesc* desc) = 0;
    // 1..8
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    virtual void Reserved8() = 0;
    // 9: the watermark's object (not owned by the caller), answering "ISimpleHTMLRender" and
    //    "ISimpleSubtitleRender" when it renders text; null for a bad index.
    virtual IAVVideoObject* GetWatermarkObject(int32_t index) = 0;
};

// "IAVCompositeClipEffect" view of the compositor.
class IAVCompositeClipEffect
{
public:
    // 0, 1
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    // 2: adds an effect to a watermark; returns the effect index, -1 on failure.
    virtual int32_t AddEffect(int32_t watermark, const char* name, int32_t start,
                              int32_t duration) = 0;
    // 3: the effect's parameter object (SetParam at 5), not owned by the caller; null when bad.
    virtual IAVVideoObject* GetEffectParams(int32_t watermark, int32_t effect) = 0;
};

// "ISimpleHTMLRender": a text watermark.
class ISimpleHTMLRender
{
public:
    // 0
    virtual void SetText(const char* text) = 0;
};

// "ISimpleSubtitleRender": a subtitle-text watermark.
class ISimpleSubtitleRender
{
public:
    // 0
    virtual void SetText(const char* text) = 0;
    // 1: shifts the cue times by ms.
    virtual void SetOffset(int32_t ms) = 0;
};

// ---- A/V base library objects (zentro.h makes them) ------------------------------------------
// Returned frames belong to the object and stay valid until its next call or release.
class IImageConverter
{
public:
    // 0
    virtual void Reserved0() = 0;
    // 1: the frame in the converter's target format and size; null on failure.
    virtual IRawVideoFrame* Convert(IRawVideoFrame* frame) = 0;
    // 2
    virtual void Release() = 0;
};

class IImageDeinterlace
{
public:
    // 0
    virtual void Release() = 0;
    // 1: a deinterlaced frame (one out per frame in); null on failure.
    virtual IRawVideoFrame* Deinterlace(IRawVideoFrame* frame) = 0;
    // 2: deinterlaces a writable frame in place.
    virtual void DeinterlaceInPlace(IRawVideoFrame* frame) = 0;
};

class IRawVideoFrameCropPan
{
public:
    // 0
    virtual void Release() = 0;
    // 1..8: margins in pixels.
    virtual void SetCropLeft(uint16_t v) = 0;
    virtual void SetCropTop(uint16_t v) = 0;
    virtual void SetCropRight(uint16_t v) = 0;
    virtual void SetCropBottom(uint16_t v) = 0;
    virtual void SetPadLeft(uint16_t v) = 0;
    virtual void SetPadTop(uint16_t v) = 0;
    virtual void SetPadRight(uint16_t v) = 0;
    virtual void SetPadBottom(uint16_t v) = 0;
    // 9..17
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    virtual void Reserved15() = 0;
    virtual void Reserved16() = 0;
    virtual void Reserved17() = 0;
    // 18: the cropped (then black-padded) frame; null on failure.
    virtual IRawVideoFrame* Apply(IRawVideoFrame* frame) = 0;
};

class IAudioResampler
{
public:
    // 0
    virtual void Release() = 0;
    // 1: the frame in the resampler's output format with the volume applied; null on failure.
    virtual IRawAudioFrame* Convert(IRawAudioFrame* frame) = 0;
    // 2: volume factor (1.0 = unchanged); results are clipped to the format's range.
    virtual void SetVolume(float factor) = 0;
};

// ---- subtitle overlay (libtevlin) ------------------------------------------------------------
enum : int32_t
{
    kOverlayIdle = 0,
    kOverlayReady = 1,
    kOverlayFailed = 3, // no subtitles could be loaded: do not draw
};

class IAVCaptionOverlay
{
public:
    // 0
    virtual void Release() = 0;
    // 1: kOverlayIdle, kOverlayReady or kOverlayFailed.
    virtual int32_t GetState() = 0;
    // 2: loads a subtitle file (SRT, ASS, SSA; UTF-8 path).
    virtual void Open(const char* path) = 0;
    // 3, 4
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    // 5: forgets the loaded subtitles.
    virtual void Reset() = 0;
    // 6: the frame with the cues active at its time drawn; may be the same frame (drawn in
    //    place when writable) or a new one owned by the overlay. Null on failure.
    virtual IRawVideoFrame* Overlay(IRawVideoFrame* frame) = 0;
};

} // namespace Zentro
