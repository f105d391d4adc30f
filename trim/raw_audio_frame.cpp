/*
 * Holds an audio frame's samples in one plane when interleaved or mono, otherwise in one plane per
 * channel. Configure lays the planes out, callers fill them through PlaneAt, and a copy gets
 * memory of its own for each. An owning frame gives its planes to std::free, so their memory must
 * come from the malloc family.
 */
#include "trim/raw_audio_frame.h"

#include <cstdlib>
#include <cstring>

#include "base/guard.h"
#include "base/res_keeper.h"
#include "zentro/records.h"

namespace Zentro
{

CRawAudioFrame::CRawAudioFrame(uint32_t sample_format, bool little_endian, bool interleaved,
                               uint32_t sample_rate, uint32_t channels, uint64_t channel_layout,
                               bool delete_on_release)
    : sample_format_(sample_format), little_endian_(little_endian),
      delete_on_release_(delete_on_release), interleaved_(interleaved)
{
    // Runs after interleaved_ is set, because that decides the number of planes.
    Configure(sample_rate, channels, channel_layout);
}

// The initialisers copy the plane entries with pointers into the source frame; the body then
// replaces each pointer with a copy. The new frame owns its buffers even when the source does not.
CRawAudioFrame::CRawAudioFrame(const CRawAudioFrame& other)
    : IRawAudioFrame(other), sample_format_(other.sample_format_),
      little_endian_(other.little_endian_), planes_(other.planes_), timestamp_(other.timestamp_),
      channel_layout_(other.channel_layout_), sample_rate_(other.sample_rate_),
      channels_(other.channels_), interleaved_(other.interleaved_), owns_buffers_(true)
{
    // Counts the planes that already have their own memory, the only ones the handler may free.
    size_t copied = 0;
    try
    {
        for (Plane& plane : planes_)
        {
            res_keeper block;
            // The extra bytes keep the request above zero for an empty plane; plane.size stays as
            // it was.
            block.Allocate(plane.size + 2);
            if (plane.size > 0)
            {
                if (plane.data)
                    std::memcpy(block.ptr(), plane.data, plane.size);
                else
                    std::memset(block.ptr(), 0, plane.size);
            }
            plane.data = static_cast<uint8_t*>(block.Detach());
            ++copied;
        }
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws: free what was copied and
        // leave the entries not yet copied (they point into the source frame) alone.
        FreeBuffers(copied);
        RecordCurrentException(ZENTRO_RAW_AUDIO_FRAME_MODULE, __LINE__);
        IKeltoException* error = GetKeltoException();
        if (error && error->GetCode() != 0)
            throw CBaseException(*error);
        throw;
    }
}

CRawAudioFrame::~CRawAudioFrame()
{
    if (owns_buffers_)
        FreeBuffers(planes_.size());
}

void CRawAudioFrame::FreeBuffers(size_t count)
{
    for (size_t i = 0; i < count && i < planes_.size(); ++i)
    {
        std::free(planes_[i].data);
        // Cleared so that a second call frees nothing twice.
        planes_[i].data = nullptr;
    }
}

void CRawAudioFrame::Configure(uint32_t sample_rate, uint32_t channels, uint64_t channel_layout)
{
    // A nonzero layout goes on even when rate and channels are unchanged, since it still has to be
    // stored.
    if (sample_rate == sample_rate_ && channels == channels_ && channel_layout == 0)
        return;
    const bool channels_changed = channels != channels_;
    // Going from 2 to 6 channels gives a planar frame 6 new, empty planes, while an interleaved
    // one keeps its single plane.
    const bool lay_out = planes_.empty() || (channels_changed && !interleaved_);
    if (lay_out)
    {
        planes_.clear();
        const size_t count = (interleaved_ || channels == 1) ? 1 : channels;
        planes_.resize(count);
    }
    sample_rate_ = sample_rate;
    channels_ = channels;
    if (channel_layout != 0)
        channel_layout_ = channel_layout;
    else if (lay_out || channels_changed)
        channel_layout_ = DefaultChannelLayout(channels);
}

uint32_t CRawAudioFrame::GetSampleCount()
{
    const uint32_t bytes = BytesPerSample(sample_format_);
    if (planes_.empty() || bytes == 0)
        return 0;
    // One plane of 1920 bytes with 2-byte samples and 2 channels holds 1920 / 2 / 2 = 480 samples.
    // With several planes the first one alone gives the count.
    uint32_t count = planes_[0].size / bytes;
    if (planes_.size() == 1)
        count = channels_ ? count / channels_ : 0;
    return count;
}

uint8_t* CRawAudioFrame::GetPlane(uint32_t index, uint32_t* size)
{
    if (!size || index >= planes_.size())
        return nullptr;
    *size = planes_[index].size;
    return planes_[index].data;
}

void CRawAudioFrame::Release()
{
    if (delete_on_release_)
        delete this;
}

IRawAudioFrame* CRawAudioFrame::Clone()
{
    // An error while copying becomes a null result, so callers have to check it. The copy deletes
    // itself on release even when this frame does not.
    return Guarded<IRawAudioFrame*>(nullptr, ZENTRO_RAW_AUDIO_FRAME_MODULE, __LINE__,
                                    [this]
                                    {
                                        auto* copy = new CRawAudioFrame(*this);
                                        copy->delete_on_release_ = true;
                                        return static_cast<IRawAudioFrame*>(copy);
                                    });
}

// Raises an error on a bad index, where GetPlane gives null.
CRawAudioFrame::Plane& CRawAudioFrame::PlaneAt(uint32_t index)
{
    if (index >= planes_.size())
        RaiseError(ZENTRO_RAW_AUDIO_FRAME_MODULE, __LINE__, kErrBadIndex, "Bad plane index");
    return planes_[index];
}

} // namespace Zentro
