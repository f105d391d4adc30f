#include "trim/replace_audio_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zentro/records.h"

namespace Zentro
{

namespace
{

constexpr uint32_t kInitialBuffer = 176400; // one second of 16-bit stereo at 44100 Hz

// A frame whose format gives no byte count cannot be queued: it would never fill the queue.
bool Usable(IRawAudioFrame* frame)
{
    return frame && BytesPerSample(frame->GetSampleFormat()) > 0 && frame->GetChannels() > 0 &&
           frame->GetSampleRate() > 0;
}

// The samples of a frame with one plane per channel, interleaved into scratch (grown as
// needed); a plane the frame does not give or that holds fewer samples adds silence.
const uint8_t* InterleavePlanes(IRawAudioFrame* frame, res_keeper* scratch, uint32_t* size)
{
    const uint32_t bytes = BytesPerSample(frame->GetSampleFormat());
    const uint32_t channels = frame->GetChannels();
    const uint64_t samples = frame->GetSampleCount();
    const uint64_t total = samples * channels * bytes;
    *size = 0;
    if (total == 0 || total > UINT32_MAX)
        return nullptr;
    if (scratch->size() < total)
        scratch->Allocate(static_cast<uint32_t>(total));
    uint8_t* out = scratch->bytes();
    const size_t stride = static_cast<size_t>(channels) * bytes;
    for (uint32_t c = 0; c < channels; ++c)
    {
        uint32_t plane_size = 0;
        const uint8_t* plane = frame->GetPlane(c, &plane_size);
        const uint64_t held = plane ? std::min<uint64_t>(plane_size / bytes, samples) : 0;
        uint8_t* at = out + static_cast<size_t>(c) * bytes;
        for (uint64_t k = 0; k < samples; ++k, at += stride)
        {
            if (k < held)
                std::memcpy(at, plane + k * bytes, bytes);
            else
                std::memset(at, 0, bytes);
        }
    }
    *size = static_cast<uint32_t>(total);
    return out;
}

// How many of a frame's samples lie before endMs: the sample at endMs itself is past it.
uint64_t SamplesBefore(IRawAudioFrame* frame, int32_t endMs)
{
    const int64_t rate = frame->GetSampleRate();
    const int64_t end = (static_cast<int64_t>(endMs) * rate + 999) / 1000;
    const int64_t start = (frame->GetTimestamp() * rate + 5000000) / 10000000;
    return end > start
               ? std::min<uint64_t>(static_cast<uint64_t>(end - start), frame->GetSampleCount())
               : 0;
}

} // namespace

CReplaceAudioReader::CReplaceAudioReader()
{
    buffer_.Allocate(kInitialBuffer);
}

CReplaceAudioReader::~CReplaceAudioReader()
{
    queue_.Clear();
}

void CReplaceAudioReader::Open(IAVSource* source, bool loop, int32_t trimStart, int32_t trimEnd,
                               int32_t itemIndex, bool shared, int32_t startMs)
{
    outFrame_.reset();
    loop_ = loop;
    queue_.Clear();
    source_ = source;
    shared_ = shared;
    itemIndex_ = itemIndex;
    if (trimEnd >= 0)
        trimEnd_ = trimEnd;
    if (trimStart < 0)
        return;
    trimStart_ = trimStart;
    if (!source_)
        return;
    int64_t into = std::max(startMs, 0);
    if (loop_ && into > 0)
    {
        const int64_t end = trimEnd_ > 0 ? trimEnd_ : static_cast<int64_t>(source_->GetDuration());
        if (end > trimStart_)
            into %= end - trimStart_;
    }
    source_->Seek(static_cast<uint32_t>(std::min<int64_t>(trimStart_ + into, INT32_MAX)));
}

uint32_t CReplaceAudioReader::GetQueuedDuration() const
{
    if (!outFrame_)
        return 0;
    const uint32_t bytes = BytesPerSample(outFrame_->GetSampleFormat());
    const uint32_t channels = outFrame_->GetChannels();
    const uint32_t rate = outFrame_->GetSampleRate();
    if (bytes == 0 || channels == 0 || rate == 0)
        return 0;
    const uint64_t samples = queue_.Size() / bytes / channels;
    return static_cast<uint32_t>(samples * 1000 / rate);
}

bool CReplaceAudioReader::ReadTrack(AVReadResult* result, IRawAudioFrame** audio)
{
    InitReadResult(result);
    // Only a start the track itself reports restarts the queue: one that writes no stream
    // flags leaves these clear instead of looking like a fresh start on every read.
    result->start_marks = 0;
    *audio = nullptr;
    if (!source_ || !source_->ReadFrame(result, 0, -1))
        return false;
    if (result->kind == kStreamAudio)
        *audio = static_cast<IRawAudioFrame*>(result->frame);
    return true;
}

void CReplaceAudioReader::CreateOutFrame(IRawAudioFrame* like)
{
    // The queue holds interleaved samples, whatever layout the track's decoder gives.
    if (Usable(like))
        outFrame_ = std::make_unique<CRawAudioFrame>(
            like->GetSampleFormat(), like->IsLittleEndian(), true, like->GetSampleRate(),
            like->GetChannels(), like->GetChannelLayout(), false);
    else
        outFrame_ = std::make_unique<CRawAudioFrame>(kSampleS16, true, true, 44100, 2, 0, false);
}

IRawAudioFrame* CReplaceAudioReader::Read(uint32_t ms)
{
    // A loop back to trimStart (whose read is marked as a fresh start) continues the queue
    // without a gap.
    while (!outFrame_ || GetQueuedDuration() < ms)
    {
        AVReadResult result;
        IRawAudioFrame* audio = nullptr;
        bool looped = false;
        if (!ReadTrack(&result, &audio) && loop_ && source_)
        {
            source_->Seek(static_cast<uint32_t>(trimStart_));
            ReadTrack(&result, &audio);
            looped = true;
        }
        if (!Usable(audio))
            audio = nullptr;
        // The frame that straddles the trim end gives only its samples before the end.
        uint64_t kept = audio ? audio->GetSampleCount() : 0;
        if (audio && trimEnd_ > 0)
            kept = SamplesBefore(audio, trimEnd_);
        if (audio && kept == 0)
        {
            audio = nullptr;
            if (loop_)
            {
                source_->Seek(static_cast<uint32_t>(trimStart_));
                ReadTrack(&result, &audio);
                looped = true;
                if (!Usable(audio))
                    audio = nullptr;
                kept = audio ? SamplesBefore(audio, trimEnd_) : 0;
            }
        }
        const bool firstFrame = !outFrame_;
        if (firstFrame)
            CreateOutFrame(audio);
        const bool restartMarked = !looped && (result.start_marks & 0xFFFF0000u) != 0;
        if (queue_.Size() == 0 || restartMarked)
        {
            queue_.Clear();
            // Silence that follows the track's end keeps the running timestamps; only a reader
            // that never had audio starts at 0.
            if (audio)
                timestamp_ = audio->GetTimestamp();
            else if (firstFrame)
                timestamp_ = 0;
        }
        uint32_t size = 0;
        const uint8_t* bytes = nullptr;
        if (audio && audio->IsInterleaved())
            bytes = audio->GetPlane(0, &size);
        else if (audio)
            bytes = InterleavePlanes(audio, &planar_, &size);
        if (bytes)
            size = static_cast<uint32_t>(std::min<uint64_t>(
                size, kept * BytesPerSample(audio->GetSampleFormat()) * audio->GetChannels()));
        if (!bytes || size == 0)
        {
            std::memset(buffer_.ptr(), 0, buffer_.size());
            bytes = buffer_.bytes();
            size = buffer_.size();
        }
        queue_.Append(bytes, size);
    }

    const uint64_t needed = static_cast<uint64_t>(ms) * outFrame_->GetSampleRate() / 1000 *
                            BytesPerSample(outFrame_->GetSampleFormat()) * outFrame_->GetChannels();
    if (buffer_.size() < needed)
        buffer_.Allocate(static_cast<uint32_t>(2 * needed));
    const uint32_t taken = queue_.Take(buffer_.bytes(), static_cast<uint32_t>(needed));
    CRawAudioFrame::Plane& plane = outFrame_->PlaneAt(0);
    plane.data = buffer_.bytes();
    plane.size = taken;
    outFrame_->SetTimestamp(timestamp_);
    timestamp_ += static_cast<int64_t>(ms) * 10000;
    return outFrame_.get();
}

} // namespace Zentro
