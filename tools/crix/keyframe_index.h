// Where a clip's key frames are, for the cost a render pays to start decoding inside it: the
// pictures from the key frame at or before a time up to that time are decoded and thrown away
// (the pre-roll). Read from the container's index where it has one (MP4, QuickTime, Matroska
// cues); a container without one (MPEG-TS) is read from its start for a bounded stretch and
// its key frames are taken to repeat at the spacing found there. Also whether its sound can be
// entered in the middle sample-exactly: whether the container stores its frame times exactly
// (Matroska's milliseconds do not hold AAC's 1024-sample frames).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AVFormatContext;

namespace Crix
{

class KeyFrameIndex
{
public:
    // Reads the index of the local media file at path (a source description's path). A file
    // that does not open as media, a URL or one without video gives an index without key
    // frames: no pre-roll anywhere.
    explicit KeyFrameIndex(const std::string& path);

    // Ms of pictures decoded before the picture at ms (from the clip's first timestamp).
    int64_t PrerollMs(int64_t ms) const;

    bool HasVideo() const { return has_video_; }
    // Whether a part starting inside this clip gets its sound sample for sample as the whole
    // render does (as far as the clip's container tells).
    bool SoundJoinsInside() const;

private:
    void ReadPackets(AVFormatContext* input, int stream);

    void ReadSound(AVFormatContext* input);

    bool has_video_ = false;
    bool has_audio_ = false;
    bool audio_times_exact_ = true;
    std::vector<int64_t> key_ms_; // ascending, from the clip's first timestamp
    int64_t repeat_ms_ = 0;       // > 0: key frames repeat at this spacing after the last known
};

// One index per file, read when first asked for.
class KeyFrameIndexes
{
public:
    const KeyFrameIndex& For(const std::string& path);

private:
    std::map<std::string, KeyFrameIndex> indexes_;
};

} // namespace Crix
