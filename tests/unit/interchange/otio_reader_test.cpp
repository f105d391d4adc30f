// The OpenTimelineIO reader: both clip forms, the literals and numbers OTIO writes that strict
// JSON does not have, and a clear error for every kind of broken file.
#include <gtest/gtest.h>

#include "interchange/interchange_error.h"
#include "interchange/otio_reader.h"
#include "otio_text.h"

namespace InterchangeTest
{
namespace
{

TEST(OtioReader, ClipOfEitherSchemaVersionReadsTheSame)
{
    // Clip.1 holds a single media_reference, while Clip.2 from the helper holds a map of them and
    // the key of the active one. Both describe frames 3 to 6 at 24 fps, which is 125 to 250 ms.
    const std::string clip1 =
        "{\"OTIO_SCHEMA\": \"Clip.1\", \"name\": \"c\", \"source_range\": " + Range(3, 3, 24) +
        ", \"media_reference\": {\"OTIO_SCHEMA\": \"ExternalReference.1\", \"target_url\": "
        "\"file:///folder/a%20b.mov\", \"available_range\": " +
        Range(0, 8, 24) + "}}";
    const std::string clip2 = Clip("c", "file:///folder/a%20b.mov", 3, 3, 24, 0, 8);
    for (const std::string& clip : {clip1, clip2})
    {
        const auto result = ImportOtio(Timeline({Track({clip})}));
        ASSERT_EQ(1u, result.timeline->items.size());
        EXPECT_EQ("/folder/a b.mov", result.timeline->items[0]->source);
        EXPECT_EQ(std::vector<std::string>{"125..250"}, Trims(result));
    }
}

// What OTIO itself writes into metadata and Python's json module refuses.
TEST(OtioReader, ReadsNanInfinityAndIntegersOfAnySize)
{
    // 400 digits exceed the range of a double as well as of any built-in integer, so a reader that
    // converts each number strictly would fail on metadata it has no use for.
    const std::string huge(400, '9');
    const std::string metadata = "\"metadata\": {\"a\": NaN, \"b\": Inf, \"c\": -Infinity, "
                                 "\"d\": 170141183460469231731687303715884105728, \"e\": " +
                                 huge + ", \"f\": -" + huge + ".5e+99999, \"g\": 1e400}";
    // The -1 leaves the available range null; it is spelled out only to reach the extra parameter.
    // The clip must still import as 24 frames at 24 fps, one second.
    const auto result =
        ImportOtio(Timeline({Track({Clip("c", "a.mov", 0, 24, 24, 0, -1, metadata)})}));
    ASSERT_EQ(1u, result.timeline->items.size());
    EXPECT_EQ(std::vector<std::string>{"0..1000"}, Trims(result));
}

TEST(OtioReader, BrokenFilesAreErrorsNamingWhere)
{
    const std::string good = Timeline({Track({Clip("c", "a.mov", 0, 24)})});
    // Eighty stacks around one clip go well past the limit of 64 that the message names. The
    // reader has to stop with an error instead of recursing as deep as the file asks.
    std::string deep = Clip("c", "a.mov", 0, 24);
    for (int i = 0; i < 80; ++i)
        deep = Stack({deep});
    const struct
    {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "line 1"},
        {good.substr(0, good.size() / 2), "line 1"},
        {"\n\n{\"OTIO_SCHEMA\": \"Timeline.1\",, }", "line 3"},
        {"\x89PNG\r\n\x1a\n", "not OpenTimelineIO JSON"},
        {"[1, 2]", "not an OpenTimelineIO object"},
        {"{}", "no OTIO_SCHEMA"},
        {"{\"OTIO_SCHEMA\": \"Clip.2\"}", "holds a Clip.2, not a timeline"},
        {"{\"OTIO_SCHEMA\": \"Timeline.1\"}", "has no stack of tracks"},
        {Timeline({Track({"{\"OTIO_SCHEMA\": \"Foo.1\"}"})}), "unknown schema Foo.1"},
        {Timeline({Track({"17"})}), "a child that is not an object"},
        {Timeline({Track({Clip("c", "a.mov", 0, -3)})}), "negative duration"},
        {Timeline({Track({Clip("c", "a.mov", 0, 3, 0)})}), "is no frame rate"},
        {Timeline({Track({Clip("c", "a.mov", 1e300, 3)})}), "out of range"},
        {Timeline({Track({"{\"OTIO_SCHEMA\": \"Gap.1\"}"})}), "a gap without a source_range"},
        {Timeline({"{\"OTIO_SCHEMA\": \"Track.1\", \"children\": 3}"}), "children is not a list"},
        {Timeline({Track({"{\"OTIO_SCHEMA\": \"Clip.2\", \"source_range\": {\"OTIO_SCHEMA\": "
                          "\"TimeRange.1\", \"start_time\": {\"value\": \"x\", \"rate\": 24}}}"})}),
         "without a numeric value and rate"},
        {Timeline({Track({deep})}), "nested deeper than 64"},
    };
    for (const auto& c : cases)
    {
        std::string message;
        // Each kind of damage gives the same code, so only the message tells them apart.
        EXPECT_EQ(Interchange::kErrTimelineFile, ErrorOf([&] { ImportOtio(c.text); }, &message))
            << c.says;
        EXPECT_NE(std::string::npos, message.find(c.says)) << message;
        // Position 0 means the message has to open with the name that ImportOtio hands to the
        // reader.
        EXPECT_EQ(0u, message.find("test.otio: ")) << message;
    }
}

TEST(OtioReader, CollectionGivesItsFirstTimelineWithAWarning)
{
    // The two timelines differ in media and length, so the single a.mov item proves that the first
    // was taken and that the second was not appended.
    const std::string text = "{\"OTIO_SCHEMA\": \"SerializableCollection.1\", \"children\": [" +
                             Timeline({Track({Clip("first", "a.mov", 0, 24)})}) + ", " +
                             Timeline({Track({Clip("second", "b.mov", 0, 48)})}) + "]}";
    const auto result = ImportOtio(text);
    ASSERT_EQ(1u, result.timeline->items.size());
    EXPECT_EQ("a.mov", result.timeline->items[0]->source);
    EXPECT_TRUE(result.notes.Mentions("the collection holds 2 timelines"));
}

} // namespace
} // namespace InterchangeTest
