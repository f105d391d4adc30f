// Subtitle documents: SubRip (SRT) text turned into timed ASS cues, or an ASS/SSA script kept
// whole for libass to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tevlin
{

// One SRT cue: [start_ms, end_ms) and its text as ASS dialogue text (line breaks as \N, the
// SRT tags <b> <i> <u> <s> and <font color> as ASS overrides, other tags dropped).
struct SubtitleCue
{
    int64_t start_ms = 0;
    int64_t end_ms = 0;
    std::string text;
};

class CSubtitleScript
{
public:
    // Parses a document. An ASS/SSA script (one with a "[Script Info]" section) is kept as it
    // is; anything else is read as SRT. Returns false when the text holds no script and no
    // well-formed SRT cue. A UTF-8 byte-order mark is skipped.
    bool Parse(const std::string& content);

    // Replaces the document with these cues (texts already in ASS dialogue form).
    void SetCues(std::vector<SubtitleCue> cues);

    bool IsAss() const { return is_ass_; }
    const std::string& AssScript() const { return ass_script_; }
    const std::vector<SubtitleCue>& Cues() const { return cues_; }

    // "HH:MM:SS,mmm" (or with '.') to ms; -1 when malformed.
    static int64_t ParseSrtTime(const std::string& text);
    // SRT markup of one cue (lines joined by '\n') to ASS dialogue text.
    static std::string SrtTextToAss(const std::string& text);

private:
    bool is_ass_ = false;
    std::string ass_script_;
    std::vector<SubtitleCue> cues_;
};

} // namespace Tevlin
