// Source description strings: parsing into fields, composing back, stream overrides, and the
// stream lookups in a movie description.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utils/source_url.h"

namespace Zentro
{
namespace
{

// Checks how a source string is split into scheme, path, movie id, stream selections and other
// parameters, and how those are written back in a fixed order. A table of strings drives one
// parameterised test that parses, reads each field and composes again. The tests after it change a
// parsed object through its setters, FindSelection or Reset and watch the effect in the composed
// text. The last group needs no strings: a fixture builds a movie description with four streams,
// and the lookups search it by id or by kind.
struct Selection
{
    int32_t id;
    uint32_t kind;
    bool flag;
};

struct ParseCase
{
    const char* input;
    const char* scheme;
    const char* path;
    // Without a movieid the value is -2, and an explicit -2 is left out of the composed text,
    // whereas -1 is written. The last movieid given wins.
    int32_t movie_id;
    // In the order written, repeats included. Any negative id is read as -1 and text without a
    // number as 0.
    std::vector<Selection> selections;
    // Movie id first, then selections in their own order, then the other parameters sorted by key.
    // Empty values are dropped and a repeated key keeps its last value:
    // "p?z=1&vstreamid=3&movieid=5" gives "p?movieid=5&vstreamid=3&z=1".
    const char* composed;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the message
// would show raw bytes. It has to sit in the namespace of ParseCase to be found.
std::ostream& operator<<(std::ostream& os, const ParseCase& c)
{
    return os << "'" << c.input << "'";
}

class SourceUrlParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(SourceUrlParse, FieldsAndComposedText)
{
    const ParseCase& c = GetParam();
    CSourceUrl url(c.input);
    EXPECT_EQ(c.scheme, url.GetScheme());
    EXPECT_EQ(c.path, url.GetPath());
    EXPECT_EQ(c.movie_id, url.GetMovieId());
    // Must be an ASSERT: the loop below relies on the count, and kind 0 makes FindSelection index
    // the whole list whatever the kind.
    ASSERT_EQ(static_cast<int32_t>(c.selections.size()), url.GetSelectionCount());
    for (size_t i = 0; i < c.selections.size(); ++i)
    {
        const AVStreamSelection* s = url.FindSelection(static_cast<int32_t>(i), 0);
        ASSERT_NE(nullptr, s) << "selection " << i;
        EXPECT_EQ(c.selections[i].id, s->id) << "selection " << i;
        EXPECT_EQ(c.selections[i].kind, s->kind) << "selection " << i;
        EXPECT_EQ(c.selections[i].flag, s->flag) << "selection " << i;
    }
    EXPECT_STREQ(c.composed, url.Compose());
}

constexpr uint32_t V = kStreamVideo;
constexpr uint32_t A = kStreamAudio;
constexpr uint32_t S = kStreamSubtitle;

// Stream numbers carry a flag in bit 29: 536870913 is 536870912 + 1, so id 1 with the flag set,
// and 2147483647 (0x7FFFFFFF) leaves 0x5FFFFFFF once the bit is removed. Oversized numbers wrap
// rather than saturate: the low 32 bits of the 29-digit movieid are 0x9FFFFFFF, which as a signed
// value is -1610612737. Pairs split on "=" in an uneven way: "a==b" counts as a=b, while "c=d=e"
// and "=f" leave nothing in the composed text.
INSTANTIATE_TEST_SUITE_P(
    Strings, SourceUrlParse,
    ::testing::Values(
        ParseCase{"C:\\media\\a.mpg", "", "C:\\media\\a.mpg", -2, {}, "C:\\media\\a.mpg"},
        ParseCase{"", "", "", -2, {}, ""},
        ParseCase{"x://p?movieid=3&vstreamid=1&astreamid=2&k=v",
                  "x",
                  "p",
                  3,
                  {{1, V, false}, {2, A, false}},
                  "x://p?movieid=3&vstreamid=1&astreamid=2&k=v"},
        ParseCase{"p?vstreamid=536870913", "", "p", -2, {{1, V, true}}, "p?vstreamid=536870913"},
        ParseCase{"p?astreamid=-5", "", "p", -2, {{-1, A, false}}, "p?astreamid=-1"},
        ParseCase{"p?vstreamid=abc", "", "p", -2, {{0, V, false}}, "p?vstreamid=0"},
        ParseCase{"p?vstreamid=1&vstreamid=2",
                  "",
                  "p",
                  -2,
                  {{1, V, false}, {2, V, false}},
                  "p?vstreamid=1&vstreamid=2"},
        ParseCase{"p?subtitleid=4&astreamid=1&vstreamid=0",
                  "",
                  "p",
                  -2,
                  {{4, S, false}, {1, A, false}, {0, V, false}},
                  "p?subtitleid=4&astreamid=1&vstreamid=0"},
        ParseCase{"p?&&movieid=2&", "", "p", 2, {}, "p?movieid=2"},
        ParseCase{"p?a=&b=1", "", "p", -2, {}, "p?b=1"},
        ParseCase{"p?a==b&c=d=e&=f", "", "p", -2, {}, "p?a=b"},
        ParseCase{"p?MovieId=4", "", "p", -2, {}, "p?MovieId=4"},
        ParseCase{"p?z=1&a=2", "", "p", -2, {}, "p?a=2&z=1"},
        ParseCase{"p?k=1&k=2", "", "p", -2, {}, "p?k=2"},
        ParseCase{"p?z=1&vstreamid=3&movieid=5",
                  "",
                  "p",
                  5,
                  {{3, V, false}},
                  "p?movieid=5&vstreamid=3&z=1"},
        ParseCase{"p?movieid=2", "", "p", 2, {}, "p?movieid=2"},
        ParseCase{"p?movieid=-2", "", "p", -2, {}, "p"},
        ParseCase{"p?movieid=-1", "", "p", -1, {}, "p?movieid=-1"},
        ParseCase{"p?movieid=1&movieid=7", "", "p", 7, {}, "p?movieid=7"},
        ParseCase{"p?movieid= 12xyz", "", "p", 12, {}, "p?movieid=12"},
        ParseCase{"a?b://c", "a?b", "c", -2, {}, "a?b://c"},
        ParseCase{"p&k=v", "", "p&k=v", -2, {}, "p&k=v"},
        ParseCase{"x://", "x", "", -2, {}, "x://"}, ParseCase{"://p?k=v", "", "p", -2, {}, "p?k=v"},
        ParseCase{"x://y://z", "x", "y://z", -2, {}, "x://y://z"},
        ParseCase{"p?", "", "p", -2, {}, "p"},
        ParseCase{"p?k=a%20b&q=\xC3\xA9", "", "p", -2, {}, "p?k=a%20b&q=\xC3\xA9"},
        // Bit 29 is a flag; the other bits of a non-negative number are the id.
        ParseCase{"p?vstreamid=536870912", "", "p", -2, {{0, V, true}}, "p?vstreamid=536870912"},
        ParseCase{"p?vstreamid=2147483647",
                  "",
                  "p",
                  -2,
                  {{0x5FFFFFFF, V, true}},
                  "p?vstreamid=2147483647"},
        // Numbers past 32 bits keep their low 32 bits.
        ParseCase{"p?movieid=4294967297", "", "p", 1, {}, "p?movieid=1"},
        ParseCase{"p?astreamid=4294967295", "", "p", -2, {{-1, A, false}}, "p?astreamid=-1"},
        ParseCase{"p?movieid=99999999999999999999999999999",
                  "",
                  "p",
                  -1610612737,
                  {},
                  "p?movieid=-1610612737"}));

TEST(SourceUrl, NullTextIsEmpty)
{
    CSourceUrl url(static_cast<const char*>(nullptr));
    EXPECT_EQ("", url.GetPath());
    EXPECT_EQ(-2, url.GetMovieId());
    EXPECT_STREQ("", url.Compose());
}

TEST(SourceUrl, StreamIdGettersGiveFirstOfKindOrNotChosen)
{
    CSourceUrl none("C:\\media\\a.mpg");
    EXPECT_EQ(kStreamNotChosen, none.GetVideoStreamId());
    EXPECT_EQ(kStreamNotChosen, none.GetAudioStreamId());

    // Two audio streams are named; the getter answers with the earlier one, 4, although a subtitle
    // stands before it.
    CSourceUrl some("p?subtitleid=9&astreamid=4&vstreamid=2&astreamid=5");
    EXPECT_EQ(2, some.GetVideoStreamId());
    EXPECT_EQ(4, some.GetAudioStreamId());
}

TEST(SourceUrl, SetStreamIdChangesOnlyTheFirstOfItsKind)
{
    CSourceUrl url("p?vstreamid=536870913&vstreamid=2&astreamid=3");
    // The record starts as id 1 with the flag set. Id -1 is composed as plain -1, so the flag does
    // not show in the text, but it is still in the record.
    url.SetVideoStreamId(-1);
    EXPECT_EQ(-1, url.GetVideoStreamId());
    ASSERT_EQ(3, url.GetSelectionCount());
    const AVStreamSelection* first = url.FindSelection(0, kStreamVideo);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->flag) << "the flag stays with the record";
    EXPECT_EQ(2, url.FindSelection(1, kStreamVideo)->id);
    EXPECT_STREQ("p?vstreamid=-1&vstreamid=2&astreamid=3", url.Compose());

    // The kept flag shows again with a non-negative id: 536870912 + 7 = 536870919.
    url.SetVideoStreamId(7);
    EXPECT_STREQ("p?vstreamid=536870919&vstreamid=2&astreamid=3", url.Compose());
}

TEST(SourceUrl, SetStreamIdAppendsWhenTheKindIsAbsent)
{
    CSourceUrl url("x://p?movieid=1&vstreamid=0&k=v");
    // The new record goes behind the existing selections, yet ahead of k=v, because Compose writes
    // selections before other parameters. An id of -1 still makes a record and is written out.
    url.SetAudioStreamId(-1);
    EXPECT_STREQ("x://p?movieid=1&vstreamid=0&astreamid=-1&k=v", url.Compose());

    CSourceUrl plain("a.mp4");
    plain.SetVideoStreamId(-1);
    ASSERT_EQ(1, plain.GetSelectionCount());
    const AVStreamSelection* s = plain.FindSelection(0, 0);
    EXPECT_EQ(-1, s->id);
    EXPECT_EQ(kStreamVideo, s->kind);
    EXPECT_FALSE(s->flag);
    EXPECT_STREQ("a.mp4?vstreamid=-1", plain.Compose());
}

TEST(SourceUrl, FindSelectionByKindAndBounds)
{
    // The index counts only records of the requested kind, and kind 0 matches all of them. Video
    // index 1 is therefore id 3, the third record overall. Negative indexes, indexes past the end
    // and unknown kinds give null.
    CSourceUrl url("p?vstreamid=1&astreamid=2&vstreamid=3&subtitleid=4");
    struct Lookup
    {
        int32_t index;
        uint32_t kind;
        int32_t expected_id; // -100: no record
    };
    const Lookup lookups[] = {
        {0, 0, 1},     {1, 0, 2},
        {3, 0, 4},     {4, 0, -100},
        {-1, 0, -100}, {0, V, 1},
        {1, V, 3},     {2, V, -100},
        {0, A, 2},     {1, A, -100},
        {0, S, 4},     {-1, S, -100},
        {0, 9, -100},  {INT32_MIN, 0, -100},
    };
    for (const Lookup& l : lookups)
    {
        const AVStreamSelection* s = url.FindSelection(l.index, l.kind);
        // Null is mapped to -100, an id the string does not contain, so one comparison covers both
        // found and missing records.
        const int32_t found = s ? s->id : -100;
        EXPECT_EQ(l.expected_id, found) << "index " << l.index << " kind " << l.kind;
    }
}

TEST(SourceUrl, RecordsChangedThroughFindSelectionAreComposed)
{
    CSourceUrl url("p?subtitleid=2");
    // The pointer leads to the object's own record, not a copy, so each change below reaches the
    // next Compose. With the flag set, id 2 is written as 536870912 + 2 = 536870914.
    AVStreamSelection* s = url.FindSelection(0, kStreamSubtitle);
    ASSERT_NE(nullptr, s);
    s->flag = true;
    EXPECT_STREQ("p?subtitleid=536870914", url.Compose());
    s->id = -1; // -1 stays -1 whatever the flag
    EXPECT_STREQ("p?subtitleid=-1", url.Compose());
    s->kind = 7; // an unknown kind is left out
    EXPECT_STREQ("p", url.Compose());
}

TEST(SourceUrl, GetParamReturnsValueOrAddsAnEmptyEntry)
{
    CSourceUrl url("p?offset=-250&k=v");
    EXPECT_EQ("-250", url.GetParam("offset"));
    EXPECT_EQ("", url.GetParam("missing"));
    EXPECT_EQ("", url.GetParam("missing"));
    // Keys are case-sensitive, so this misses the "offset" entry. Whatever the missed lookups
    // leave behind must not appear in the composed text below.
    EXPECT_EQ("", url.GetParam("Offset"));
    EXPECT_STREQ("p?k=v&offset=-250", url.Compose());

    CSourceUrl bare("p");
    EXPECT_EQ("", bare.GetParam("offset"));
    EXPECT_STREQ("p", bare.Compose());
}

TEST(SourceUrl, ResetKeepsSchemeAndPathAndComposedText)
{
    CSourceUrl url("x://p?movieid=3&vstreamid=1&k=v");
    const char* before = url.Compose();
    EXPECT_STREQ("x://p?movieid=3&vstreamid=1&k=v", before);
    url.Reset();
    EXPECT_STREQ("x://p?movieid=3&vstreamid=1&k=v", before) << "composed text untouched";
    EXPECT_EQ(-2, url.GetMovieId());
    EXPECT_EQ(0, url.GetSelectionCount());
    EXPECT_EQ("", url.GetParam("k"));
    EXPECT_STREQ("x://p", url.Compose());
}

TEST(SourceUrl, ComposeIsRepeatableAndReparsesToTheSameText)
{
    const char* inputs[] = {"x://p?z=1&vstreamid=536870913&movieid=5&a=b&subtitleid=-3",
                            "p?&&astreamid=2&&", "a?b://c?d=e"};
    for (const char* input : inputs)
    {
        CSourceUrl url(input);
        // Held as a std::string so that the comparisons are of text, not of pointers. The input
        // itself need not match: "p?&&astreamid=2&&" composes to "p?astreamid=2", and from there
        // the text must stay the same.
        const std::string first = url.Compose();
        EXPECT_EQ(first, url.Compose()) << input;
        CSourceUrl again(first);
        EXPECT_EQ(first, again.Compose()) << input;
    }
}

// ---- stream lookups -------------------------------------------------------------------------

class StreamLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        streams_[0] = Stream(kStreamAudio, 7);
        streams_[1] = Stream(kStreamVideo, 3);
        streams_[2] = Stream(kStreamAudio, 1);
        streams_[3] = Stream(kStreamVideo, 7); // a repeated id: the first entry wins
        movie_ = AVMovieInfo{};
        movie_.stream_count = 4;
        // The description points into the fixture's own array, so both must live equally long; the
        // tests rely on this to compare addresses.
        movie_.streams = streams_;
    }

    static AVStreamInfo Stream(uint32_t kind, int32_t id)
    {
        // Value-initialised so that fields not set here hold zeros instead of leftover memory.
        AVStreamInfo s{};
        s.kind = kind;
        s.id = id;
        return s;
    }

    AVStreamInfo streams_[4];
    AVMovieInfo movie_;
};

TEST_F(StreamLookup, FindStreamByIdReturnsTheFirstMatch)
{
    // Comparing addresses shows that the result is the entry in the array and not a copy. Id 7
    // stands at positions 0 and 3, and an id of -1 is searched for like any other, with no match.
    EXPECT_EQ(&streams_[0], FindStreamById(&movie_, 7));
    EXPECT_EQ(&streams_[1], FindStreamById(&movie_, 3));
    EXPECT_EQ(&streams_[2], FindStreamById(&movie_, 1));
    EXPECT_EQ(nullptr, FindStreamById(&movie_, 2));
    EXPECT_EQ(nullptr, FindStreamById(&movie_, -1));
    EXPECT_EQ(nullptr, FindStreamById(nullptr, 7));
}

TEST_F(StreamLookup, FindStreamByIdStopsAtTheStreamCount)
{
    // The array still holds four entries, so only the count can hide id 3 at position 1. With a
    // count of 0 even the first entry is out of reach.
    movie_.stream_count = 1;
    EXPECT_EQ(nullptr, FindStreamById(&movie_, 3));
    movie_.stream_count = 0;
    EXPECT_EQ(nullptr, FindStreamById(&movie_, 7));
}

TEST_F(StreamLookup, FindFirstStreamOfKindGivesIdAndPosition)
{
    int32_t position = -99;
    // The position is an index into the whole stream array, not among streams of that kind: the
    // first video stream has id 3 and position 1. A null position pointer is allowed when only the
    // id is wanted.
    EXPECT_EQ(3, FindFirstStreamOfKind(&movie_, &position, kStreamVideo));
    EXPECT_EQ(1, position);
    EXPECT_EQ(7, FindFirstStreamOfKind(&movie_, &position, kStreamAudio));
    EXPECT_EQ(0, position);
    EXPECT_EQ(3, FindFirstStreamOfKind(&movie_, nullptr, kStreamVideo));

    // Set again because the successful calls above overwrote it; an unchanged -99 then proves that
    // a failed lookup, or a null movie, writes nothing.
    position = -99;
    EXPECT_EQ(-1, FindFirstStreamOfKind(&movie_, &position, kStreamSubtitle));
    EXPECT_EQ(-99, position) << "position untouched when there is no such stream";
    EXPECT_EQ(-1, FindFirstStreamOfKind(nullptr, &position, kStreamVideo));
    EXPECT_EQ(-99, position);

    // Only the audio entry at position 0 remains within the count, so the video stream behind it
    // must not be found.
    movie_.stream_count = 1;
    EXPECT_EQ(-1, FindFirstStreamOfKind(&movie_, &position, kStreamVideo));
}

} // namespace
} // namespace Zentro
