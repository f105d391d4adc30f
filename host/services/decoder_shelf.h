// CDecoderShelf: video decoders that released sources leave opened for the next source that
// decodes a stream of the same description. Opening a frame-threaded decoder starts its
// threads and lets it fill a picture pool of its own; a timeline that opens a source for
// every clip of the same file would otherwise do that, and tear it down, for every clip.
// - A decoder is put on the shelf flushed, as a seek leaves it, and taken off decoding every
//   picture again; its user guesses timestamps itself (CStreamDecoder), afresh for each source.
// - The key (KeyOf) holds every codec parameter the decoder was opened from, the stream's time
//   base and the thread count: only a decoder opened from the same description is handed out.
// - At most `capacity` decoders wait; putting one more closes the one that waited longest.
// - Safe to use from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "host/services/av_pointers.h"

namespace HostServices
{

class CDecoderShelf
{
public:
    explicit CDecoderShelf(size_t capacity) : capacity_(capacity) {}
    CDecoderShelf(const CDecoderShelf&) = delete;
    CDecoderShelf& operator=(const CDecoderShelf&) = delete;

    // The description of a decoder of stream opened with `threads` decoding threads.
    static std::string KeyOf(const AVStream* stream, int threads);

    // A decoder put there under key, or null.
    CodecContextPtr Take(const std::string& key);
    // Flushes decoder and keeps it under key.
    void Put(std::string key, CodecContextPtr decoder);
    // Closes the decoders that waited longest beyond the new capacity.
    void SetCapacity(size_t capacity);
    size_t size() const;

private:
    using Shelf = std::deque<std::pair<std::string, CodecContextPtr>>; // oldest first
    // The decoders that waited longest beyond the capacity, taken off (under the lock).
    Shelf TakeBeyondCapacity();

    size_t capacity_; // guarded by mutex_
    mutable std::mutex mutex_;
    Shelf shelf_;
};

} // namespace HostServices
