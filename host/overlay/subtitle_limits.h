// Bounds on what a subtitle track may ask of the renderer, applied to every track before it is
// first drawn: a script is outside input, and libass renders whatever it is given at whatever
// size. A track keeps at most kMaxSubtitleEvents events of at most kMaxEventTextBytes each;
// at no moment are more than kMaxActiveEvents shown (later ones are dropped); a play
// resolution below kMinPlayRes reads as the default 384 x 288; style and override sizes
// (font size, scale, border, shadow, blur) are clamped to what a frame of the play resolution
// can show.
#pragma once

#include <cstddef>
#include <string>

#include <ass/ass.h>

namespace Tevlin
{

constexpr size_t kMaxSubtitleFileBytes = size_t(8) << 20;
constexpr int kMaxSubtitleEvents = 20000;
constexpr size_t kMaxEventTextBytes = 4096;
constexpr int kMaxActiveEvents = 32;
constexpr int kMinPlayRes = 16;

// Applies the bounds above to a track nothing has been rendered from yet.
void LimitTrack(ASS_Track* track);

// text with the numbers of size-giving override tags ("\fs", "\fscx", "\bord", "\blur", ...)
// clamped for a play resolution play_h pixels high.
std::string ClampOverrideTags(const std::string& text, int play_h);

} // namespace Tevlin
