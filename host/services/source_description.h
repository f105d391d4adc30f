// CSourceDescription: the host's reading of a source description string
// "[scheme://]path[?key=value&...]". The keys "movieid", "vstreamid", "astreamid" and
// "subtitleid" choose a movie and streams; a stream number of 0 or more carries a flag in bit 29
// and the id in the other bits, a negative number switches the kind off (id -1). Other pairs are
// kept as parameters (for example "usemultithreaddecode=1"). Malformed pairs are ignored; a
// number that does not begin with digits reads as 0. Nothing is unescaped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zentro/records.h"

namespace HostServices
{

class CSourceDescription
{
public:
    explicit CSourceDescription(const std::string& text);

    const std::string& Scheme() const { return scheme_; }
    const std::string& Path() const { return path_; }
    // What libavformat opens: the path, or scheme://path for a scheme other than "file".
    std::string OpenTarget() const;
    // -2 when the string names no movie.
    int32_t MovieId() const { return movie_id_; }
    // Every stream choice in the order of its pair.
    const std::vector<Zentro::AVStreamSelection>& Selections() const { return selections_; }
    // Id of the first choice of that kind; -2 when there is none, -1 when switched off.
    int32_t StreamId(uint32_t kind) const;
    // A parameter read as a decimal integer; fallback when absent.
    int64_t IntParam(const std::string& key, int64_t fallback) const;

private:
    std::string scheme_;
    std::string path_;
    int32_t movie_id_ = Zentro::kStreamNotChosen;
    std::vector<Zentro::AVStreamSelection> selections_;
    std::map<std::string, std::string> params_;
};

// A decimal integer at the start of text (leading blanks and one sign allowed), saturated to
// the 32-bit range; 0 when text does not begin with a number.
int32_t ReadDecimal(const std::string& text);

} // namespace HostServices
