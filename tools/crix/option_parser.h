// Command-line parsing for the crix subcommands: "--name value", "--name=value", flags,
// repeatable options and positional arguments, with a generated help text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Crix
{

class OptionParser
{
public:
    // usage: the synopsis line ("crix info PROJECT [--json]"); summary: one paragraph.
    OptionParser(std::string usage, std::string summary);

    // Declares an option. value_name empty: a flag; otherwise it takes one value, shown as
    // value_name in the help. Every option may be given more than once (GetAll).
    void Add(const std::string& name, const std::string& value_name, const std::string& help);

    // Makes "-letter" stand for "--name" (an option declared with Add).
    void AddShort(char letter, const std::string& name);
    // Makes another spelling ("-vn", as ffmpeg writes it) stand for "--name".
    void AddAlias(const std::string& spelling, const std::string& name);

    // Parses the arguments after the subcommand name. Throws UsageError for an unknown
    // option or a missing value. "--help" and "-h" are always known; "--" ends the options.
    void Parse(const std::vector<std::string>& args);

    // Parse, then: with --help, prints the help text to stdout and returns false (the command
    // has nothing else to do); otherwise RequirePositionals(min, max) and returns true.
    bool ParseCommand(const std::vector<std::string>& args, size_t min_positionals,
                      size_t max_positionals);

    std::string HelpText() const;

    const std::vector<std::string>& Positionals() const { return positionals_; }
    // Throws UsageError unless there are between min and max positionals.
    void RequirePositionals(size_t min, size_t max) const;

    bool Has(const std::string& name) const;
    // The last value given, or fallback when the option is absent.
    std::string GetString(const std::string& name, const std::string& fallback = "") const;
    std::vector<std::string> GetAll(const std::string& name) const;
    // Replaces every value given for name with map(value) (paths turned into another form).
    void MapValues(const std::string& name,
                   const std::function<std::string(const std::string&)>& map);
    // The last value as a number; throws UsageError when it does not parse completely.
    int64_t GetInt(const std::string& name, int64_t fallback) const;
    double GetDouble(const std::string& name, double fallback) const;
    // The last value as a time (ParseTime) in ms; throws UsageError unless it is between 0
    // and 2147483647.
    int64_t GetMs(const std::string& name, int64_t fallback) const;
    // The same for a signed 32-bit time, where negative values are the editing interface's
    // sentinels (-1, -2).
    int32_t GetTime(const std::string& name, int32_t fallback) const;

private:
    struct Option
    {
        std::string value_name;
        std::string help;
    };

    std::string usage_;
    std::string summary_;
    std::vector<std::string> order_;
    std::map<std::string, Option> options_;
    std::map<std::string, std::vector<std::string>> values_;
    std::map<char, std::string> short_names_;
    std::map<std::string, std::string> aliases_;
    std::vector<std::string> positionals_;
    bool help_wanted_ = false;
};

// Number parsing that rejects trailing text; `what` names the value in the error message.
int64_t ParseInt(const std::string& text, const std::string& what);
double ParseDouble(const std::string& text, const std::string& what);
// The forms ParseTime accepts, for messages.
extern const char kTimeForms[];

// A time in ms: "1500" (ms; a sign allowed), "1500ms", "1.5s" or "[HH:]MM:SS[.mmm]" ("1:30"
// is 90 s). Throws UsageError naming `what` and the accepted forms otherwise.
int64_t ParseTime(const std::string& text, const std::string& what);

// "START..END" of two times (ParseTime); with open_end, END may be "end" or -1 (given back as
// -1). The old "START:END" is refused with a message that shows the new form.
void ParseTimeRange(const std::string& text, const std::string& what, bool open_end, int64_t* start,
                    int64_t* end);

// A frame rate: a decimal ("29.97") or a fraction ("30000/1001").
double ParseFrameRate(const std::string& text, const std::string& what);

// "A<sep>B<sep>..." split into exactly `count` integers ("1280x720", "0:3000", "8,0,8,0").
std::vector<int64_t> ParseIntList(const std::string& text, char separator, size_t count,
                                  const std::string& what);

} // namespace Crix
