// Opened video decoders kept for the next source of the same description.
#include "host/services/decoder_shelf.h"

namespace HostServices
{
namespace
{

// Adds the value's raw bytes, so each field has a fixed width and needs no separator; the key is
// binary and may hold zero bytes.
template <typename T> void Append(std::string& key, const T& value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

std::string CDecoderShelf::KeyOf(const AVStream* stream, int threads)
{
    const AVCodecParameters* p = stream->codecpar;
    std::string key;
    Append(key, p->codec_type);
    Append(key, p->codec_id);
    Append(key, p->codec_tag);
    Append(key, p->format);
    Append(key, p->bit_rate);
    Append(key, p->bits_per_coded_sample);
    Append(key, p->bits_per_raw_sample);
    Append(key, p->profile);
    Append(key, p->level);
    Append(key, p->width);
    Append(key, p->height);
    Append(key, p->sample_aspect_ratio);
    Append(key, p->field_order);
    Append(key, p->color_range);
    Append(key, p->color_primaries);
    Append(key, p->color_trc);
    Append(key, p->color_space);
    Append(key, p->chroma_location);
    Append(key, p->video_delay);
    Append(key, stream->time_base);
    Append(key, threads);
    // The size goes in ahead of the bytes, and the only part of variable length comes last, so two
    // descriptions cannot run together into the same key.
    Append(key, p->extradata_size);
    if (p->extradata && p->extradata_size > 0)
        key.append(reinterpret_cast<const char*>(p->extradata),
                   static_cast<size_t>(p->extradata_size));
    return key;
}

CodecContextPtr CDecoderShelf::Take(const std::string& key)
{
    CodecContextPtr decoder;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Searches from the newest end: with keys A, B, A waiting, a Take of A hands out the third
        // entry and leaves the first to age out.
        for (auto it = shelf_.end(); it != shelf_.begin();)
        {
            --it;
            if (it->first != key)
                continue;
            decoder = std::move(it->second);
            shelf_.erase(it);
            break;
        }
    }
    // A former user may have left the decoder skipping pictures, and flushing does not reset that.
    if (decoder)
        decoder->skip_frame = AVDISCARD_DEFAULT;
    return decoder;
}

void CDecoderShelf::Put(std::string key, CodecContextPtr decoder)
{
    if (!decoder)
        return;
    // Drops what the decoder still holds from its former stream; done before locking, so other
    // threads need not wait for it.
    avcodec_flush_buffers(decoder.get());
    Shelf closed; // closed outside the lock
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        shelf_.emplace_back(std::move(key), std::move(decoder));
        // With capacity 2 and A, B waiting, putting C takes A off; with capacity 0 the decoder
        // just added comes straight back and is closed.
        closed = TakeBeyondCapacity();
    }
}

void CDecoderShelf::SetCapacity(size_t capacity)
{
    Shelf closed; // closed outside the lock
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        capacity_ = capacity;
        closed = TakeBeyondCapacity();
    }
}

CDecoderShelf::Shelf CDecoderShelf::TakeBeyondCapacity()
{
    Shelf beyond;
    while (shelf_.size() > capacity_)
    {
        beyond.push_back(std::move(shelf_.front()));
        shelf_.pop_front();
    }
    return beyond;
}

size_t CDecoderShelf::size() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return shelf_.size();
}

} // namespace HostServices
