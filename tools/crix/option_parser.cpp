/*
 * Sorts a command's arguments into named options and positionals, and converts their text to
 * numbers, times, ranges and lists. Options have to be declared before parsing, because Parse
 * rejects an option it does not know; the getters are of use only afterwards. Values are kept as
 * text, one entry per occurrence, and converted when a getter asks, so a malformed number is
 * reported then and not by Parse. The converters take a label for the text's origin, which opens
 * the UsageError they throw.
 */
#include "tools/crix/option_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tools/crix/crix_error.h"

namespace Crix
{

OptionParser::OptionParser(std::string usage, std::string summary)
    : usage_(std::move(usage)), summary_(std::move(summary))
{
}

// An empty value_name marks a flag, which Parse then refuses to give a value. Declaring a name
// again replaces its texts but keeps its place in the help.
void OptionParser::Add(const std::string& name, const std::string& value_name,
                       const std::string& help)
{
    if (!options_.count(name))
        order_.push_back(name);
    options_[name] = Option{value_name, help};
}

void OptionParser::AddShort(char letter, const std::string& name)
{
    short_names_[letter] = name;
}

// The spelling is compared with the whole argument, dashes included, so an alias followed by
// "=value" in the same argument does not match.
void OptionParser::AddAlias(const std::string& spelling, const std::string& name)
{
    aliases_[spelling] = name;
}

// Rewrites aliases and short letters to the long form first, so a single path below handles every
// spelling. Results are appended to what the parser already holds.
void OptionParser::Parse(const std::vector<std::string>& args)
{
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string arg = args[i];
        if (!options_ended && aliases_.count(arg))
            arg = "--" + aliases_.at(arg);
        // Only exactly two characters match, so letters cannot be bundled and a value cannot be
        // glued to one.
        if (!options_ended && arg.size() == 2 && arg[0] == '-' && short_names_.count(arg[1]))
            arg = "--" + short_names_.at(arg[1]);
        // A lone "-", an empty argument and a single-dash word that was not rewritten count as
        // positionals, which lets a negative number such as -500 through.
        if (options_ended || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h"))
        {
            positionals_.push_back(arg);
            continue;
        }
        // Only the first "--" ends the options; a second one is caught by the test above and kept
        // as a positional.
        if (arg == "--")
        {
            options_ended = true;
            continue;
        }
        // Parsing goes on after a help request, so a later unknown option still throws.
        if (arg == "--help" || arg == "-h")
        {
            help_wanted_ = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool has_inline_value = false;
        // Splits at the first '=', so "--name=a=b" gives the value "a=b", and "--name=" gives an
        // empty value without taking the next argument.
        size_t eq = name.find('=');
        if (eq != std::string::npos)
        {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_inline_value = true;
        }
        auto it = options_.find(name);
        if (it == options_.end())
            throw UsageError("unknown option --" + name);
        if (it->second.value_name.empty())
        {
            if (has_inline_value)
                throw UsageError("option --" + name + " takes no value");
            // The empty entry is what makes Has true for a flag.
            values_[name].push_back("");
            continue;
        }
        if (!has_inline_value)
        {
            if (i + 1 >= args.size())
                throw UsageError("option --" + name + " needs a value (" + it->second.value_name +
                                 ")");
            // The next argument is taken whatever it looks like, so a negative time works as a
            // value, and "--help" in this place is a value too.
            value = args[++i];
        }
        values_[name].push_back(value);
    }
}

std::string OptionParser::HelpText() const
{
    std::ostringstream out;
    out << "usage: " << usage_ << "\n\n" << summary_ << "\n";
    if (!order_.empty())
        out << "\noptions:\n";
    for (const std::string& name : order_)
    {
        const Option& option = options_.at(name);
        std::string left = "  --" + name;
        if (!option.value_name.empty())
            left += " " + option.value_name;
        out << left;
        // Help texts start at column 26. A left part of 26 characters or more would touch the
        // text, so the text moves to the next line.
        if (left.size() < 26)
            out << std::string(26 - left.size(), ' ');
        else
            out << "\n" << std::string(26, ' ');
        out << option.help << "\n";
    }
    out << "  --help                  show this text\n";
    return out.str();
}

// Returns false when help was asked for and printed, and the command should then stop. Help is
// checked before the positionals are counted, so asking for it without the required arguments
// works.
bool OptionParser::ParseCommand(const std::vector<std::string>& args, size_t min_positionals,
                                size_t max_positionals)
{
    Parse(args);
    if (help_wanted_)
    {
        std::fputs(HelpText().c_str(), stdout);
        return false;
    }
    RequirePositionals(min_positionals, max_positionals);
    return true;
}

void OptionParser::RequirePositionals(size_t min, size_t max) const
{
    if (positionals_.size() < min)
        throw UsageError("missing argument; usage: " + usage_);
    // With max allowed, index max is the first argument too many.
    if (positionals_.size() > max)
        throw UsageError("unexpected argument '" + positionals_[max] + "'; usage: " + usage_);
}

bool OptionParser::Has(const std::string& name) const
{
    return values_.count(name) != 0;
}

// The last occurrence wins. back() has an element to return because Parse creates an entry only by
// adding a value to it.
std::string OptionParser::GetString(const std::string& name, const std::string& fallback) const
{
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second.back();
}

std::vector<std::string> OptionParser::GetAll(const std::string& name) const
{
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>() : it->second;
}

// Changes the stored values in place, so later getters see the mapped text, and a second call maps
// it again.
void OptionParser::MapValues(const std::string& name,
                             const std::function<std::string(const std::string&)>& map)
{
    auto it = values_.find(name);
    if (it == values_.end())
        return;
    for (std::string& value : it->second)
        value = map(value);
}

int64_t OptionParser::GetInt(const std::string& name, int64_t fallback) const
{
    return Has(name) ? ParseInt(GetString(name), "--" + name) : fallback;
}

double OptionParser::GetDouble(const std::string& name, double fallback) const
{
    return Has(name) ? ParseDouble(GetString(name), "--" + name) : fallback;
}

// The range check covers the fallback as well, so a fallback of -1 for "not given" would throw.
int64_t OptionParser::GetMs(const std::string& name, int64_t fallback) const
{
    const int64_t ms = Has(name) ? ParseTime(GetString(name), "--" + name) : fallback;
    if (ms < 0 || ms > 0x7FFFFFFF)
        throw UsageError("--" + name + ": must be between 0 and 2147483647 ms");
    return ms;
}

// Unlike GetMs it allows negative times. The value stays 64-bit until the check has passed, so the
// cast cannot cut it.
int32_t OptionParser::GetTime(const std::string& name, int32_t fallback) const
{
    const int64_t ms = Has(name) ? ParseTime(GetString(name), "--" + name) : fallback;
    if (ms < INT32_MIN || ms > INT32_MAX)
        throw UsageError("--" + name + ": must be between -2147483648 and 2147483647 ms");
    return static_cast<int32_t>(ms);
}

const char kTimeForms[] = "times are 1500 (ms), 1500ms, 1.5s or [HH:]MM:SS[.mmm]";

namespace
{

// The length limit keeps std::stoll from overflowing in the callers; empty text is not a number.
bool AllDigits(const std::string& text, size_t max_digits = 12)
{
    if (text.empty() || text.size() > max_digits)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "12" or "12.345": a non-negative decimal without exponent or sign.
bool IsDecimal(const std::string& text)
{
    // Digits are needed on both sides of a point, so ".5" and "5." are refused, as is a second
    // point.
    const size_t dot = text.find('.');
    if (dot == std::string::npos)
        return AllDigits(text);
    return AllDigits(text.substr(0, dot)) && AllDigits(text.substr(dot + 1), 9);
}

[[noreturn]] void BadTime(const std::string& text, const std::string& what)
{
    throw UsageError(what + ": '" + text + "' is not a time; " + kTimeForms);
}

// "[HH:]MM:SS[.mmm]" in ms.
int64_t ParseClock(const std::string& text, const std::string& what)
{
    // ParseTime calls this only for text with a colon, so there are at least two parts and the
    // minutes can be read as the second last. "01:02:03.5" gives 3000 + 500 + 120000 + 3600000 =
    // 3723500 ms.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(text.substr(start, colon - start));
    parts.push_back(text.substr(start));
    if (parts.size() > 3)
        BadTime(text, what);
    const std::string& last = parts.back();
    const size_t dot = last.find('.');
    const std::string seconds = last.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : last.substr(dot + 1);
    // Seconds need exactly two digits and a fraction one to three; "1:30." fails on its empty
    // fraction.
    if (seconds.size() != 2 || !AllDigits(seconds) ||
        (dot != std::string::npos && (fraction.empty() || !AllDigits(fraction, 3))))
        BadTime(text, what);
    int64_t ms = std::stoll(seconds) * 1000;
    if (std::stoll(seconds) >= 60)
        BadTime(text, what);
    // Scales by the number of digits: .5 is 500 ms, .25 is 250 and .125 is 125.
    if (!fraction.empty())
        ms += std::stoll(fraction) * (fraction.size() == 1 ? 100 : fraction.size() == 2 ? 10 : 1);
    // Without hours the minutes may pass 59, so "90:00" is 5400000 ms; with hours they must be two
    // digits below 60.
    const std::string& minutes = parts[parts.size() - 2];
    if (!AllDigits(minutes, 8) ||
        (parts.size() == 3 && (minutes.size() != 2 || std::stoll(minutes) >= 60)))
        BadTime(text, what);
    ms += std::stoll(minutes) * 60000;
    if (parts.size() == 3)
    {
        if (!AllDigits(parts[0], 6))
            BadTime(text, what);
        ms += std::stoll(parts[0]) * 3600000;
    }
    return ms;
}

} // namespace

// Tries plain milliseconds first, then the clock form, then a unit suffix. A minus sign is
// accepted only on plain milliseconds: "-500" is a time, "-1.5s" is not.
int64_t ParseTime(const std::string& text, const std::string& what)
{
    if (AllDigits(text) || (text.size() > 1 && text[0] == '-' && AllDigits(text.substr(1))))
        return std::stoll(text);
    if (text.find(':') != std::string::npos)
        return ParseClock(text, what);
    // "ms" is tested first, because it ends in 's' as well.
    const bool has_ms = text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0;
    const bool has_s = !has_ms && text.size() > 1 && text.back() == 's';
    const std::string number = text.substr(0, text.size() - (has_ms ? 2 : has_s ? 1 : 0));
    if ((!has_ms && !has_s) || !IsDecimal(number))
        BadTime(text, what);
    // Rounds because a decimal such as 1.001 has no exact binary form, and cutting off could lose
    // a millisecond.
    return std::llround(std::strtod(number.c_str(), nullptr) * (has_s ? 1000.0 : 1.0));
}

void ParseTimeRange(const std::string& text, const std::string& what, bool open_end, int64_t* start,
                    int64_t* end)
{
    const size_t dots = text.find("..");
    if (dots == std::string::npos)
    {
        // Exactly one colon and no ".." looks like the old form, so the message shows the
        // rewritten range: "1000:2000" suggests "1000..2000".
        const size_t colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos)
            throw UsageError(what + ": '" + text + "' is the old START:END form; write " +
                             text.substr(0, colon) + ".." + text.substr(colon + 1) +
                             " (START..END; a time with ':' is a clock time, 1:30 is 90 s)");
        throw UsageError(what + ": '" + text + "' is not START..END (" + kTimeForms + ")");
    }
    const std::string first = text.substr(0, dots);
    // With open_end, "end" or "-1" is stored as -1, meaning no fixed end. An empty end is not a
    // time and throws, by which point *start has already been written.
    const std::string last = text.substr(dots + 2);
    *start = ParseTime(first, what);
    *end = open_end && (last == "end" || last == "-1") ? -1 : ParseTime(last, what);
}

double ParseFrameRate(const std::string& text, const std::string& what)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return ParseDouble(text, what);
    const int64_t num = ParseInt(text.substr(0, slash), what);
    const int64_t den = ParseInt(text.substr(slash + 1), what);
    // A zero denominator must be refused before the division; a zero numerator is allowed and
    // gives 0.
    if (num < 0 || den <= 0)
        throw UsageError(what + ": '" + text + "' is not a frame rate (e.g. 25 or 30000/1001)");
    return static_cast<double>(num) / static_cast<double>(den);
}

// errno is cleared first because strtoll sets it on overflow but does not reset it. Empty text
// needs its own test: end would point at the terminator and it would pass as 0.
int64_t ParseInt(const std::string& text, const std::string& what)
{
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE)
        throw UsageError(what + ": '" + text + "' is not an integer");
    return value;
}

// Follows the same checks as ParseInt; exponents are accepted, so "1e3" is 1000.
double ParseDouble(const std::string& text, const std::string& what)
{
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE)
        throw UsageError(what + ": '" + text + "' is not a number");
    return value;
}

// "1920x1080" with 'x' and a count of 2 gives 1920 and 1080. An empty piece, as in "1,,2", fails
// in ParseInt before the count is looked at.
std::vector<int64_t> ParseIntList(const std::string& text, char separator, size_t count,
                                  const std::string& what)
{
    std::vector<int64_t> values;
    size_t start = 0;
    while (true)
    {
        size_t end = text.find(separator, start);
        // For the last piece end is npos, and substr clips the oversized length to the end of the
        // text.
        values.push_back(ParseInt(text.substr(start, end - start), what));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (values.size() != count)
        throw UsageError(what + ": '" + text + "' needs " + std::to_string(count) +
                         " numbers separated by '" + std::string(1, separator) + "'");
    return values;
}

} // namespace Crix
