/*
 * Builds watermarks from source strings and draws them over video frames. AddWatermark splits the
 * source, opens it as text, still picture or clip, loads the masks and stores the result; the
 * index it returns is what the lookup and effect calls take. Apply and ApplyInPlace both end in
 * Draw, which settles time and canvas once and hands them to the watermarks in stacking order.
 * Errors raised on the way are caught by the host guards around these entry points.
 */
#include "host/services/processing/video_compositor.h"

#include <algorithm>
#include <cstring>

#include "host/overlay/frame_planes.h"
#include "host/services/processing/clip_content.h"
#include "host/services/processing/still_content.h"
#include "host/services/processing/text_content.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

constexpr const char* kWhere = "VideoComposite";

struct SourceParts
{
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
};

// Turns "a%20b" into "a b". A '%' without two hex digits after it stays as it is, and '+' is not
// read as a space.
std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() + 0 &&
            std::isxdigit((unsigned char)text[i + 1]) && std::isxdigit((unsigned char)text[i + 2]))
        {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// "[scheme://]path[?name=value&...]"; the scheme names an importer and is not needed here.
SourceParts SplitSource(const std::string& source)
{
    SourceParts parts;
    std::string rest = source;
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest = rest.substr(scheme + 3);
    const size_t question = rest.find('?');
    parts.path = rest.substr(0, question);
    if (question == std::string::npos)
        return parts;
    std::string query = rest.substr(question + 1);
    size_t begin = 0;
    // The bound is inclusive because the last pair ends at query.size() and sets begin one past
    // it, which stops the loop. "a=1&&b" gives a="1", skips the empty middle pair and gives b="".
    while (begin <= query.size())
    {
        const size_t end = std::min(query.find('&', begin), query.size());
        const std::string pair = query.substr(begin, end - begin);
        const size_t eq = pair.find('=');
        // Decoding comes after the split, so an encoded %26 or %3D inside a value cannot be
        // mistaken for a separator.
        if (!pair.empty())
            parts.query.emplace_back(PercentDecode(pair.substr(0, eq)),
                                     eq == std::string::npos ? ""
                                                             : PercentDecode(pair.substr(eq + 1)));
        begin = end + 1;
    }
    return parts;
}

// The length is bounded by the field size, so a path that fills its whole array without a
// terminating zero is still read correctly.
std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

CVideoCompositor::CVideoCompositor(const HostSettings* settings)
    : CVideoObjectBase(false), settings_(settings)
{
}

CVideoCompositor::~CVideoCompositor() = default;

// Each interface is a separate base with its own address inside the object, so the cast must name
// the requested one before the pointer becomes void*.
void* CVideoCompositor::QueryInterface(const char* name)
{
    if (name && std::strcmp(name, "IAVComposite") == 0)
        return static_cast<Zentro::IAVComposite*>(this);
    if (name && std::strcmp(name, "IAVCompositeClipEffect") == 0)
        return static_cast<Zentro::IAVCompositeClipEffect*>(this);
    Zentro::SetHostError(Zentro::kErrNotImplemented,
                         std::string("No the interface=") + (name ? name : "(null)"), kWhere);
    return nullptr;
}

std::shared_ptr<Tevlin::CAssRenderer> CVideoCompositor::TextRenderer()
{
    // Created with the first text watermark and then shared by all later ones; a compositor
    // without texts never builds a renderer.
    if (!text_renderer_)
    {
        const bool chosen = settings_ && settings_->font_config;
        text_renderer_ =
            std::make_shared<Tevlin::CAssRenderer>(chosen ? *settings_->font_config : "");
    }
    return text_renderer_;
}

std::unique_ptr<IWatermarkContent> CVideoCompositor::OpenContent(const std::string& source,
                                                                 const Zentro::WatermarkDesc& desc)
{
    const SourceParts parts = SplitSource(source);
    if (parts.path.empty())
    {
        auto text = std::make_unique<CTextContent>(TextRenderer());
        for (const auto& pair : parts.query)
            text->SetParam(pair.first.c_str(), pair.second.c_str());
        return text;
    }
    const Zentro::MediaInputRules rules = InputRulesOf(settings_);
    // The file is opened twice: the probe only decides between picture and clip, and its block
    // closes it before the real content opens the same path.
    bool still = false;
    {
        CMediaDecoder probe(parts.path, rules);
        still = probe.IsStillImage();
    }
    if (still)
        return std::make_unique<CStillContent>(CMediaDecoder::LoadPicture(parts.path, rules));
    return std::make_unique<CClipContent>(parts.path, desc.loop != 0, rules);
}

int32_t CVideoCompositor::AddWatermark(const char* source, const Zentro::WatermarkDesc* desc)
{
    return Zentro::HostGuarded(
        -1, kWhere,
        [&]() -> int32_t
        {
            if (!source || !desc)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            // Content and masks are loaded before either list changes, so a failure here leaves
            // the watermarks already added, and their indices, as they were.
            std::unique_ptr<IWatermarkContent> content = OpenContent(source, *desc);
            std::vector<GrayPicture> masks;
            for (const char* path :
                 {desc->any_shape_watermark_mask_path, desc->any_shape_watermark_mask_ring_path})
            {
                const std::string mask = FieldText(path, Zentro::kWatermarkPathSize);
                if (!mask.empty())
                    masks.push_back(CMediaDecoder::LoadMask(mask, InputRulesOf(settings_)));
            }
            watermarks_.push_back(
                std::make_unique<CWatermark>(*desc, std::move(content), std::move(masks)));
            // Holds plain pointers to objects owned by watermarks_. They stay valid when that
            // vector grows, since only the unique_ptrs move.
            draw_order_.push_back(watermarks_.back().get());
            // Only the drawing order is sorted; watermarks_ keeps the order of adding, so returned
            // indices stay good. With zIndex 5, 1, 5 the indices are 0, 1, 2 and the drawing order
            // is 1, 0, 2, the stable sort keeping equal ones in order.
            std::stable_sort(draw_order_.begin(), draw_order_.end(),
                             [](const CWatermark* a, const CWatermark* b)
                             { return a->ZIndex() < b->ZIndex(); });
            return int32_t(watermarks_.size() - 1);
        });
}

CWatermark* CVideoCompositor::Find(int32_t index) const
{
    if (index < 0 || size_t(index) >= watermarks_.size())
        return nullptr;
    return watermarks_[size_t(index)].get();
}

// The object still belongs to the compositor, so the pointer must not be used after the compositor
// is released.
Zentro::IAVVideoObject* CVideoCompositor::GetWatermarkObject(int32_t index)
{
    CWatermark* watermark = Find(index);
    if (!watermark)
        Zentro::SetHostError(Zentro::kErrBadIndex, "Bad watermark index", kWhere);
    return watermark;
}

int32_t CVideoCompositor::AddEffect(int32_t index, const char* name, int32_t start,
                                    int32_t duration)
{
    return Zentro::HostGuarded(
        -1, kWhere,
        [&]() -> int32_t
        {
            CWatermark* watermark = Find(index);
            if (!watermark)
                Zentro::RaiseHostError(Zentro::kErrBadIndex, "Bad watermark index");
            const int32_t effect = watermark->AddEffect(name, start, duration);
            // A negative result becomes a host error here, so the caller gets -1 with a reason,
            // just as for a bad watermark index.
            if (effect < 0)
                Zentro::RaiseHostError(Zentro::kErrHostUnsupported, "unknown watermark effect: %s",
                                       name ? name : "(null)");
            return effect;
        });
}

Zentro::IAVVideoObject* CVideoCompositor::GetEffectParams(int32_t index, int32_t effect)
{
    CWatermark* watermark = Find(index);
    // Covers both a bad watermark index and a bad effect index, which end in the same error.
    CWatermarkEffect* params = watermark ? watermark->Effect(effect) : nullptr;
    if (!params)
        Zentro::SetHostError(Zentro::kErrBadIndex, "Bad watermark effect index", kWhere);
    return params;
}

void CVideoCompositor::Draw(const Zentro::PlacementBlock* block, int32_t time_ms,
                            Zentro::IRawVideoFrame* frame)
{
    Tevlin::CFramePlanes planes;
    // Mapping comes first, so an unsupported pixel format fails before any watermark has been
    // drawn.
    if (!planes.Map(frame))
        Zentro::RaiseHostError(Zentro::kErrHostUnsupported,
                               "cannot draw watermarks on pixel format %d",
                               frame->GetPixelFormat());
    int64_t t = time_ms;
    // The time is looked for in the argument, then in the frame, then in the last SetPosition.
    if (time_ms == Zentro::kNoFrameTime)
        t = frame->GetTime() != Zentro::kNoFrameTime ? frame->GetTime() : position_ms_;
    // Width and height fall back separately: on a 1920 x 1080 frame, a block giving 1280 x 0 asks
    // for a canvas of 1280 x 1080.
    const int32_t canvas_w = block && block->value[6] ? block->value[6] : planes.Width();
    const int32_t canvas_h = block && block->value[7] ? block->value[7] : planes.Height();
    planes.LimitTo(canvas_w, canvas_h);
    // Uses the size read back after LimitTo, not the requested one, so placement and drawing work
    // with the same limits.
    for (CWatermark* watermark : draw_order_)
        watermark->Draw(planes, planes.Width(), planes.Height(), t);
}

Zentro::IRawVideoFrame* CVideoCompositor::Apply(const Zentro::PlacementBlock* block,
                                                int32_t time_ms, Zentro::IRawVideoFrame* frame)
{
    return Zentro::HostGuarded<Zentro::IRawVideoFrame*>(
        nullptr, kWhere,
        [&]()
        {
            if (!frame)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            // Drawing goes to a copy held by result_, so the caller's frame keeps its pixels.
            Zentro::IRawVideoFrame* out = result_.CopyOf(frame);
            Draw(block, time_ms, out);
            return out;
        });
}

void CVideoCompositor::ApplyInPlace(const Zentro::PlacementBlock* block, int32_t time_ms,
                                    Zentro::IRawVideoFrame* frame)
{
    Zentro::HostGuardedVoid(kWhere,
                            [&]()
                            {
                                if (!frame)
                                    Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
                                // Checked before Draw, so a read-only frame is refused with its
                                // pixels untouched.
                                if (!frame->IsWritable())
                                    Zentro::RaiseHostError(Zentro::kErrHostUnsupported,
                                                           "ApplyInPlace needs a writable frame");
                                Draw(block, time_ms, frame);
                            });
}

} // namespace HostServices
