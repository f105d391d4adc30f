// crix thumbs PROJECT -o SHEET.png: a contact sheet of the timeline, one row per item.
#include <cstdio>

#include "tools/crix/bitmap_font.h"
#include "tools/crix/commands.h"
#include "tools/crix/contact_sheet.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/item_examiner.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/output_file.h"
#include "tools/crix/project_inputs.h"
#include "tools/crix/timeline_reader.h"
#include "tools/crix/video_frame_converter.h"
#include "zentro/error_codes.h"
#include "zentro/pixel_formats.h"

namespace Crix
{

namespace
{

// Pixels left around the sheet and between its cells.
constexpr int kMargin = 8;
// Each font pixel becomes a square of this many pixels a side.
constexpr int kFontScale = 2;
constexpr Rgb kBackground{24, 24, 24};
constexpr Rgb kText{230, 230, 230};
constexpr Rgb kMissingText{220, 80, 80};

// Minutes are not carried into hours: 3725042 ms gives 62:05.042. Negative times are shown as
// 0:00.000, because the remainders of a negative number would be negative too and spoil the text.
std::string TimeLabel(int32_t ms)
{
    if (ms < 0)
        ms = 0;
    char text[32];
    std::snprintf(text, sizeof(text), "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

} // namespace

// The sheet's size is fixed from the item count and the thumbnail size before anything is drawn.
// One reader and one converter then serve every row, and the file is written only when the whole
// sheet is ready.
int RunThumbs(const Arguments& args)
{
    OptionParser parser(
        "crix thumbs PROJECT -o SHEET.png [options]",
        "Draws a contact sheet of PROJECT: one row per item, thumbnails at\n"
        "regular times across the item's part of the timeline, each with its\n"
        "timeline time under it. Missing items get an empty row. The sheet is a PNG or,\n"
        "named .jpg or .jpeg, a JPEG picture; as with render, it is written beside SHEET and\n"
        "takes its place at the end, an existing SHEET is replaced only with -y, and never\n"
        "when it is one of the project's inputs.");
    parser.Add("output", "SHEET", "the .png or .jpg file to write (required; also -o)");
    parser.AddShort('o', "output");
    parser.Add("count", "N", "thumbnails per item (default 6)");
    parser.Add("width", "PIXELS", "thumbnail width (default 160)");
    AddOverwriteOptions(parser);
    AddHostOptions(parser);
    if (!parser.ParseCommand(args, 1, 1))
        return kExitOk;
    if (!parser.Has("output"))
        throw UsageError("-o SHEET.png is required");
    const std::string output = parser.GetString("output");
    const SheetFormat format = SheetFormatForPath(output);
    // Done early, so that an existing sheet without -y is refused before the project is opened and
    // its items are decoded.
    CheckOverwrite(output, OverwriteFrom(parser));
    const int64_t count = parser.GetInt("count", 6);
    const int64_t thumb_width = parser.GetInt("width", 160);
    if (count < 1 || count > 100)
        throw UsageError("--count: must be between 1 and 100");
    if (thumb_width < 16 || thumb_width > 1920)
        throw UsageError("--width: must be between 16 and 1920");

    HostSession session;
    ApplyHostOptions(parser, session);
    Project project(session, parser.Positionals()[0]);
    MovieFormat movie = project.Format();
    // The zero checks also protect the thumbnail height below, which divides by the movie's width.
    if (!movie.has_video || movie.width == 0 || movie.height == 0)
        throw CommandError(Zentro::kErrHostNoStream,
                           "the project has no video (" + project.Path() + ")");
    ItemExaminer examiner(session, project);
    std::vector<ItemReport> items = examiner.Inspect();
    // This has to wait for Inspect, because the list of inputs is made from the item reports.
    RefuseInputAsOutput(output, ProjectInputs(project.Path(), examiner, items));

    // Clearing the lowest bit rounds down to an even width: 161 becomes 160.
    const int tw = static_cast<int>(thumb_width) & ~1;
    // The height follows the movie's shape and is rounded down to even: 160 wide from 1280x534
    // gives 66.75, cut to 66. The 64-bit product cannot overflow, and the minimum of 2 keeps a
    // very wide movie from getting a height of 0.
    const int th =
        std::max(2, static_cast<int>(tw * static_cast<int64_t>(movie.height) / movie.width) & ~1);
    const int label_height = kGlyphHeight * kFontScale + 4;
    // Room for # and three digits, plus a gap before the first thumbnail.
    const int row_label_width = ContactSheet::TextWidth("#000", kFontScale) + kMargin;
    const int cell_height = th + label_height + kMargin;
    const int sheet_width = kMargin + row_label_width + static_cast<int>(count) * (tw + kMargin);
    // A project without items still gets the height of one row.
    const int sheet_height =
        kMargin + std::max<int>(1, static_cast<int>(items.size())) * cell_height;
    ContactSheet sheet(sheet_width, sheet_height, kBackground);

    VideoFrameConverter converter(Zentro::kPixRGB24, static_cast<uint32_t>(tw),
                                  static_cast<uint32_t>(th));
    TimelineReader reader(project, false);
    Zentro::AVReadResult read{};
    for (size_t row = 0; row < items.size(); ++row)
    {
        const ItemReport& item = items[row];
        const int y = kMargin + static_cast<int>(row) * cell_height;
        // An item of length 0 has no time to take a picture from, so it is drawn like a missing
        // one.
        const bool empty = item.missing || item.play_duration == 0;
        sheet.DrawText("#" + std::to_string(item.index), kMargin, y + th / 2, kFontScale,
                       empty ? kMissingText : kText);
        if (empty)
        {
            sheet.DrawText("-", kMargin + row_label_width, y + th / 2, kFontScale, kMissingText);
            continue;
        }
        for (int64_t k = 0; k < count; ++k)
        {
            // Samples lie in the middle of equal parts, which keeps them off the item's edges: six
            // thumbnails of a 6000 ms item fall at 500, 1500 and so on to 5500 ms after its start.
            // k is 64 bits wide, so the product is too.
            const uint32_t at =
                item.timeline_start +
                static_cast<uint32_t>((2 * k + 1) * item.play_duration / (2 * count));
            // After the seek, reads are skipped until one is video and carries a frame. When the
            // reader runs out first, the row ends there, since the remaining samples lie later
            // still.
            reader.Seek(at);
            Zentro::IRawVideoFrame* frame = nullptr;
            while (!frame && reader.Next(&read))
                if (read.kind == Zentro::kStreamVideo && read.frame)
                    frame = static_cast<Zentro::IRawVideoFrame*>(read.frame);
            if (!frame)
                break;
            const int x = kMargin + row_label_width + static_cast<int>(k) * (tw + kMargin);
            AvFramePtr rgb = converter.Convert(frame);
            sheet.Place(*rgb, x, y);
            // The label shows the time of the frame that was found, which may differ from the time
            // asked for.
            sheet.DrawText(TimeLabel(frame->GetTime()), x, y + th + 3, kFontScale, kText);
        }
    }
    // Commit must come last: if Save throws, it is not reached and an existing sheet stays as it
    // was.
    OutputFile file(output);
    sheet.Save(file.WritePath(), format);
    file.Commit();
    std::printf("wrote %s: %zu rows, %dx%d\n", output.c_str(), items.size(), sheet.Width(),
                sheet.Height());
    return kExitOk;
}

} // namespace Crix
