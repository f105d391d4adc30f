/*
 * Builds the objects drawn over a clip's picture and hands them to the timeline item, which owns
 * them from then on. Watermarks share one compositor: each is added first, and the index this
 * returns is then used to reach its text renderers and its effects. Video effects are separate
 * host objects, kept in the item in their listed order. Both entry points drop the item's earlier
 * objects first, so a clip can be opened repeatedly.
 */
#include "composite/clip_decorations.h"

#include <cstring>
#include <string>

#include "composite/host_object_ptr.h"
#include "utils/decimal.h"
#include "utils/source_url.h"

namespace Zentro
{

namespace
{

void SetParams(IAVVideoObject* object, const EffectParams& params)
{
    for (const auto& param : params)
        object->SetParam(param.first.c_str(), param.second.c_str());
}

void SetWatermarkTexts(IAVComposite* composite, const ItemWatermark& watermark, int32_t index,
                       bool subtitle_texts)
{
    IAVVideoObject* object = composite->GetWatermarkObject(index);
    if (!object)
        return;
    // A watermark object without this interface takes no HTML text, yet the subtitle step below is
    // still tried.
    if (auto* html = static_cast<ISimpleHTMLRender*>(object->QueryInterface("ISimpleHTMLRender")))
        html->SetText(watermark.text.c_str());
    if (!subtitle_texts)
        return;
    object = composite->GetWatermarkObject(index);
    if (!object)
        return;
    auto* subtitle =
        static_cast<ISimpleSubtitleRender*>(object->QueryInterface("ISimpleSubtitleRender"));
    if (!subtitle)
        return;
    subtitle->SetText(watermark.text.c_str());
    // The offset travels in the query part of the watermark's source text, so it is parsed from
    // there.
    CSourceUrl url(watermark.source);
    subtitle->SetOffset(KeltoBased::ReadDecimal(url.GetParam("offset").c_str()));
}

void AddWatermarkEffects(IAVCompositeClipEffect* effects, const ItemWatermark& watermark,
                         int32_t index)
{
    for (const WatermarkEffect& effect : watermark.effects)
    {
        const int32_t e =
            effects->AddEffect(index, effect.name.c_str(), effect.start, effect.duration);
        // An effect the compositor refuses has no parameters to set; the remaining ones are still
        // tried.
        if (e == -1)
            continue;
        if (IAVVideoObject* params = effects->GetEffectParams(index, e))
            SetParams(params, effect.params);
    }
}

} // namespace

void AttachWatermarks(IAVHost* host, TimeLineItem& item, bool with_watermarks, bool subtitle_texts)
{
    if (item.watermark_compositor)
    {
        // The item's pointer is cleared before the release, so it never refers to a released
        // compositor.
        IAVVideoObject* old = item.watermark_compositor;
        item.watermark_compositor = nullptr;
        old->Release();
    }
    if (!with_watermarks || item.watermarks.empty())
        return;
    VideoObjectPtr compositor(host->CreateObject("VideoComposite"));
    if (!compositor)
        return;
    auto* composite = static_cast<IAVComposite*>(compositor->QueryInterface("IAVComposite"));
    if (!composite)
        return; // nothing can be added to it: the clip plays without watermarks
    // May be null: watermarks are then added with their texts but without effects.
    auto* effects =
        static_cast<IAVCompositeClipEffect*>(compositor->QueryInterface("IAVCompositeClipEffect"));

    for (const ItemWatermark& watermark : item.watermarks)
    {
        WatermarkDesc desc;
        watermark.FillDesc(&desc);
        const int32_t index = composite->AddWatermark(watermark.source.c_str(), &desc);
        if (index == -1)
            continue;
        if (!watermark.text.empty())
            SetWatermarkTexts(composite, watermark, index, subtitle_texts);
        if (effects && !watermark.effects.empty())
            AddWatermarkEffects(effects, watermark, index);
    }
    // Ownership moves only after the loop; an exception before this leaves the item without a
    // compositor and frees the partial one.
    item.watermark_compositor = compositor.release();
}

void AttachVideoEffects(IAVHost* host, TimeLineItem& item, bool with_effects, int32_t position_ms,
                        bool tell_start)
{
    item.ReleaseClipEffects();
    if (!with_effects)
        return;
    for (const ItemEffect& effect : item.effects)
    {
        VideoObjectPtr object(host->CreateObject(effect.name.c_str()));
        // An object of another kind is released here by its holder.
        if (!object || object->GetKind() != 2)
            continue;
        // Set before the project's parameters, so a "duration" among them is applied later.
        object->SetParam("duration", KeltoBased::WriteDecimal(effect.duration).c_str());
        // An effect applied with clip times must know where its window starts to measure its
        // progress (a fade starting 2 s into the clip begins black otherwise). The project's own
        // "start" parameter, if it has one, still wins below.
        if (tell_start)
            object->SetParam("start", KeltoBased::WriteDecimal(effect.start).c_str());
        SetParams(object.get(), effect.params);
        object->SetPosition(position_ms);
        // The entry is appended with a null object first: if growing the list throws, the holder
        // still owns the object and releases it.
        item.clip_effects.push_back(
            ClipEffect{effect.start, static_cast<uint32_t>(effect.duration), nullptr});
        item.clip_effects.back().object = object.release();
    }
}

} // namespace Zentro
