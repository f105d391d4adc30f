// CSourceUrl: a source description string taken apart and put together again.
//
// Form: [scheme "://"] path ["?" query], the query being "&"-separated key=value pairs.
// "movieid" chooses a movie; "vstreamid", "astreamid" and "subtitleid" choose (or, with -1,
// switch off) a stream of a kind; every other pair is kept as a text parameter. Nothing is
// escaped or unescaped. A plain value object: create it on the stack for one clip.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zentro/records.h"

namespace Zentro
{

class CSourceUrl
{
public:
    // Parses text; never fails on content (malformed pairs are dropped, non-numeric numbers
    // read as 0). A null text is the empty string.
    explicit CSourceUrl(const char* text);
    explicit CSourceUrl(const std::string& text);

    // Movie id back to -2, selections and parameters emptied; scheme, path and the composed
    // text are kept.
    void Reset();

    std::string GetScheme() const { return scheme_; }
    std::string GetPath() const { return path_; }
    // The last "movieid" value, kStreamNotChosen (-2) when there is none.
    int32_t GetMovieId() const { return movie_id_; }
    int32_t GetSelectionCount() const { return static_cast<int32_t>(selections_.size()); }

    // The index-th record (from 0) among those of kind (0 = every kind), or null when index
    // is negative or out of range. The record belongs to this object and may be changed;
    // the pointer is valid until the next Set*StreamId that appends or the object's end.
    AVStreamSelection* FindSelection(int32_t index, uint32_t kind);

    // Id of the first video / audio record; kStreamNotChosen (-2) when there is none.
    int32_t GetVideoStreamId() const;
    int32_t GetAudioStreamId() const;
    // Changes the id of the first record of the kind (its flag and place stay), or appends
    // {id, kind, false} when the kind has no record.
    void SetVideoStreamId(int32_t id);
    void SetAudioStreamId(int32_t id);

    // The value of key. A key not present is entered with an empty value (which Compose
    // leaves out) and the empty text is returned.
    std::string GetParam(const std::string& key);

    // Rebuilds the string: movie id (unless -2), the selections in order, then the parameters
    // with non-empty key and value in byte-wise key order. The pointer is valid until the next
    // Compose or the object's end.
    const char* Compose();

private:
    void Parse(const std::string& text);
    void AddPair(const std::string& key, const std::string& value);
    int32_t FirstIdOfKind(uint32_t kind) const;
    void SetFirstIdOfKind(uint32_t kind, int32_t id);

    std::string scheme_;
    std::string path_;
    int32_t movie_id_ = kStreamNotChosen;
    std::vector<AVStreamSelection> selections_;
    std::map<std::string, std::string> params_;
    std::string composed_;
};

// The first stream of movie whose id equals id; null when there is none or movie is null.
const AVStreamInfo* FindStreamById(const AVMovieInfo* movie, int32_t id);

// The id of the first stream of the given kind, with its index in the stream array stored
// through position when position is not null; -1 (position untouched) when there is none.
int32_t FindFirstStreamOfKind(const AVMovieInfo* movie, int32_t* position, uint32_t kind);

} // namespace Zentro
