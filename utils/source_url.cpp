/*
 * Turns a source string into fields that can be edited and builds a string from them again. Both
 * constructors go through Parse, which hands each well-formed query pair to AddPair; that sorts it
 * into the movie id, the ordered stream selections or the text parameters. The getters and setters
 * work on those fields, and Compose writes them out in a fixed order, so the result can differ
 * from the input text. The two free functions search a movie's stream array instead and share no
 * state with the class.
 */
#include "utils/source_url.h"

#include "utils/decimal.h"
#include "utils/tokenizer.h"

namespace Zentro
{

namespace
{

constexpr uint32_t kSelectionFlagBit = 0x20000000u;
constexpr char kSchemeSeparator[] = "://";

const char* SelectionKey(uint32_t kind)
{
    switch (kind)
    {
    case kStreamVideo:
        return "vstreamid";
    case kStreamAudio:
        return "astreamid";
    case kStreamSubtitle:
        return "subtitleid";
    default:
        return nullptr;
    }
}

// Each kind in the list needs a key in SelectionKey, since comparing a std::string with a null
// pointer is undefined.
uint32_t SelectionKind(const std::string& key)
{
    for (uint32_t kind : {kStreamVideo, kStreamAudio, kStreamSubtitle})
    {
        if (key == SelectionKey(kind))
            return kind;
    }
    return kStreamNone;
}

// Splits a query number into stream id and flag: 536870917 is 0x20000005, giving id 5 with the
// flag set. Negative numbers are caught first, because their high bits would otherwise be taken
// for the flag; each becomes kStreamOff without a flag.
AVStreamSelection DecodeSelection(int32_t number, uint32_t kind)
{
    if (number < 0)
        return AVStreamSelection{kStreamOff, kind, false};
    const uint32_t bits = static_cast<uint32_t>(number);
    return AVStreamSelection{static_cast<int32_t>(bits & ~kSelectionFlagBit), kind,
                             (bits & kSelectionFlagBit) != 0};
}

int32_t EncodeSelection(const AVStreamSelection& selection)
{
    // Bit 29 of -1 is already set, so an id of -1 is written as -1 whatever the flag.
    uint32_t bits = static_cast<uint32_t>(selection.id);
    if (selection.flag)
        bits |= kSelectionFlagBit;
    return static_cast<int32_t>(bits);
}

void AppendPair(std::string* query, const std::string& key, const std::string& value)
{
    if (!query->empty())
        query->push_back('&');
    query->append(key);
    query->push_back('=');
    query->append(value);
}

} // namespace

CSourceUrl::CSourceUrl(const char* text)
{
    Parse(text ? std::string(text) : std::string());
}

CSourceUrl::CSourceUrl(const std::string& text)
{
    Parse(text);
}

void CSourceUrl::Reset()
{
    movie_id_ = kStreamNotChosen;
    selections_.clear();
    params_.clear();
}

void CSourceUrl::Parse(const std::string& text)
{
    // Reset leaves scheme_ and path_ alone; they are still empty here because only the
    // constructors call Parse.
    Reset();
    // The scheme separator is looked for before the query mark, so "a?b://c" has the scheme
    // "a?b": the string's writers never put "://" inside a query.
    std::string rest;
    const std::string::size_type scheme_end = text.find(kSchemeSeparator);
    if (scheme_end == std::string::npos)
    {
        rest = text;
    }
    else
    {
        scheme_ = text.substr(0, scheme_end);
        // sizeof counts the terminating zero, so one is taken off to skip just the three separator
        // characters.
        rest = text.substr(scheme_end + sizeof(kSchemeSeparator) - 1);
    }
    const std::string::size_type query_begin = rest.find('?');
    if (query_begin == std::string::npos)
    {
        path_ = rest;
        return;
    }
    path_ = rest.substr(0, query_begin);
    for (const std::string& piece : KeltoBased::Tokenize(rest.substr(query_begin + 1), '&'))
    {
        // Tokenize drops empty parts, so "a=" yields one part and "a=b=c" three; both are ignored,
        // while "a==b" passes as a and b.
        const std::vector<std::string> pair = KeltoBased::Tokenize(piece, '=');
        if (pair.size() == 2)
            AddPair(pair[0], pair[1]);
    }
}

// A repeated movie id or parameter overwrites the earlier one, but repeated stream keys add
// further records in text order.
void CSourceUrl::AddPair(const std::string& key, const std::string& value)
{
    if (key == "movieid")
    {
        movie_id_ = KeltoBased::ReadDecimal(value.c_str());
        return;
    }
    const uint32_t kind = SelectionKind(key);
    if (kind != kStreamNone)
        selections_.push_back(DecodeSelection(KeltoBased::ReadDecimal(value.c_str()), kind));
    else
        params_[key] = value;
}

AVStreamSelection* CSourceUrl::FindSelection(int32_t index, uint32_t kind)
{
    if (index < 0)
        return nullptr;
    // Counts down over matching records only: with video, audio, video, index 1 of kind video
    // reaches the third record.
    int32_t remaining = index;
    for (AVStreamSelection& selection : selections_)
    {
        if (kind != kStreamNone && selection.kind != kind)
            continue;
        if (remaining == 0)
            return &selection;
        --remaining;
    }
    return nullptr;
}

int32_t CSourceUrl::FirstIdOfKind(uint32_t kind) const
{
    for (const AVStreamSelection& selection : selections_)
    {
        if (selection.kind == kind)
            return selection.id;
    }
    return kStreamNotChosen;
}

// Pass a real kind: FindSelection treats kStreamNone as a wildcard and would change whichever
// record comes first.
void CSourceUrl::SetFirstIdOfKind(uint32_t kind, int32_t id)
{
    if (AVStreamSelection* selection = FindSelection(0, kind))
        selection->id = id;
    else
        selections_.push_back(AVStreamSelection{id, kind, false});
}

int32_t CSourceUrl::GetVideoStreamId() const
{
    return FirstIdOfKind(kStreamVideo);
}

int32_t CSourceUrl::GetAudioStreamId() const
{
    return FirstIdOfKind(kStreamAudio);
}

void CSourceUrl::SetVideoStreamId(int32_t id)
{
    SetFirstIdOfKind(kStreamVideo, id);
}

void CSourceUrl::SetAudioStreamId(int32_t id)
{
    SetFirstIdOfKind(kStreamAudio, id);
}

std::string CSourceUrl::GetParam(const std::string& key)
{
    // operator[] inserts a missing key, which is why this method cannot be const.
    return params_[key];
}

const char* CSourceUrl::Compose()
{
    std::string query;
    if (movie_id_ != kStreamNotChosen)
        AppendPair(&query, "movieid", KeltoBased::WriteDecimal(movie_id_));
    for (const AVStreamSelection& selection : selections_)
    {
        // Callers can change a record's kind through FindSelection; one without a query key is
        // left out.
        if (const char* key = SelectionKey(selection.kind))
            AppendPair(&query, key, KeltoBased::WriteDecimal(EncodeSelection(selection)));
    }
    for (const auto& param : params_)
    {
        if (!param.first.empty() && !param.second.empty())
            AppendPair(&query, param.first, param.second);
    }

    // The text is built in a member so that the returned pointer outlives this call.
    composed_.clear();
    if (!scheme_.empty())
        composed_.append(scheme_).append(kSchemeSeparator);
    composed_.append(path_);
    if (!query.empty())
        composed_.append("?").append(query);
    return composed_.c_str();
}

const AVStreamInfo* FindStreamById(const AVMovieInfo* movie, int32_t id)
{
    if (!movie || !movie->streams)
        return nullptr;
    for (uint32_t i = 0; i < movie->stream_count; ++i)
    {
        if (movie->streams[i].id == id)
            return &movie->streams[i];
    }
    return nullptr;
}

// The result suits SetVideoStreamId or SetAudioStreamId: kStreamOff then switches the kind off
// explicitly, unlike kStreamNotChosen.
int32_t FindFirstStreamOfKind(const AVMovieInfo* movie, int32_t* position, uint32_t kind)
{
    if (!movie || !movie->streams)
        return kStreamOff;
    for (uint32_t i = 0; i < movie->stream_count; ++i)
    {
        if (movie->streams[i].kind == kind)
        {
            if (position)
                *position = static_cast<int32_t>(i);
            return movie->streams[i].id;
        }
    }
    return kStreamOff;
}

} // namespace Zentro
