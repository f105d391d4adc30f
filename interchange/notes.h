// What an import or an export says about what it did: one line per clip, gap, transition or
// attribute, so that nothing that does not map is dropped in silence.
#pragma once

#include <string>
#include <vector>

namespace Interchange
{

struct Note
{
    enum class Level
    {
        kInfo,    // what was done with an element, as expected
        kWarning, // something changed, left out or guessed
    };
    Level level = Level::kInfo;
    std::string text;
};

class Notes
{
public:
    void Info(const std::string& text) { list_.push_back({Note::Level::kInfo, text}); }
    void Warn(const std::string& text) { list_.push_back({Note::Level::kWarning, text}); }
    const std::vector<Note>& List() const { return list_; }
    size_t WarningCount() const;
    // True when some note (of either level) contains text.
    bool Mentions(const std::string& text) const;

private:
    std::vector<Note> list_;
};

inline size_t Notes::WarningCount() const
{
    size_t count = 0;
    for (const Note& note : list_)
        count += note.level == Note::Level::kWarning ? 1 : 0;
    return count;
}

inline bool Notes::Mentions(const std::string& text) const
{
    for (const Note& note : list_)
        if (note.text.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace Interchange
