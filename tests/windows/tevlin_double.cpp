// A subtitle overlay library for the DLL boundary test: overlays that draw nothing and count
// what they are asked, readable through the export TevlinDoubleCounts.
#include <cstdint>
#include <string>

#include "zentro/overlay.h"

namespace
{

// Fixed arrays let the export hand out plain pointers that stay valid while the library is loaded,
// with nothing for the caller to free.
struct Counts
{
    int32_t created = 0;
    int32_t opened = 0;
    int32_t overlaid = 0;
    char font_config[260] = {};
    char subtitle[260] = {};
};

// Shared by all overlays and never reset, so the counts add up for as long as the library stays
// loaded.
Counts g_counts;

// Null is stored as an empty string and long text is cut to size - 1 characters, 259 for the
// buffers here. string::copy writes no terminator, so it is added after the copied text; size must
// be at least 1.
void CopyText(char* out, size_t size, const char* text)
{
    const std::string value = text ? text : "";
    value.copy(out, size - 1);
    out[value.size() < size - 1 ? value.size() : size - 1] = '\0';
}

class CountingOverlay final : public Zentro::IAVCaptionOverlay
{
public:
    // The object frees itself, so it must come from new and not be touched afterwards.
    void Release() override { delete this; }
    int32_t GetState() override { return state_; }
    void Open(const char* path) override
    {
        ++g_counts.opened;
        // Only the path is recorded; the file itself is not read.
        CopyText(g_counts.subtitle, sizeof g_counts.subtitle, path);
        state_ = Zentro::kOverlayReady;
    }
    void Reserved3() override {}
    void Reserved4() override {}
    void Reset() override { state_ = Zentro::kOverlayIdle; }
    Zentro::IRawVideoFrame* Overlay(Zentro::IRawVideoFrame* frame) override
    {
        ++g_counts.overlaid;
        return frame;
    }

private:
    int32_t state_ = Zentro::kOverlayIdle;
};

} // namespace

// C linkage keeps the names unmangled, so they can be looked up by plain name.
extern "C"
{
    Zentro::IAVCaptionOverlay* CreateAVSubtitleOverlay(const char* font_config)
    {
        ++g_counts.created;
        CopyText(g_counts.font_config, sizeof g_counts.font_config, font_config);
        return new CountingOverlay;
    }

    // created, opened, overlaid; the last font configuration and subtitle path.
    void TevlinDoubleCounts(int32_t* created, int32_t* opened, int32_t* overlaid,
                            const char** font_config, const char** subtitle)
    {
        *created = g_counts.created;
        *opened = g_counts.opened;
        *overlaid = g_counts.overlaid;
        *font_config = g_counts.font_config;
        *subtitle = g_counts.subtitle;
    }
}
