// Text watermarks of any content: the source query (font, size, color, outline, ...) and the
// text (plain, or a subtitle document when it starts with '!'), split at the first newline of
// the input, drawn on canvases of a few sizes and times.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "host/overlay/ass_renderer.h"
#include "host/services/processing/text_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto renderer = std::make_shared<Tevlin::CAssRenderer>("/etc/fonts/fonts.conf");
    std::string query, text;
    CliprowFuzz::SplitAt(data, size, '\n', &query, &text);
    HostServices::CTextContent content(renderer);
    // "name=value&name=value", as a watermark source's query.
    size_t at = 0;
    while (at <= query.size())
    {
        size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos)
            content.SetParam(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str());
        at = end + 1;
    }
    // The first byte of the text chooses plain text or a timed subtitle document.
    if (!text.empty() && text[0] == '!')
        content.SetSubtitleText(text.c_str() + 1);
    else
        content.SetPlainText(text.c_str());
    for (const int32_t canvas : {32, 320})
    {
        bool past_end = false;
        content.PictureAt(0, canvas, canvas * 3 / 4, &past_end);
        content.PictureAt(5000, canvas, canvas * 3 / 4, &past_end);
    }
    return 0;
}
