// CHostImporter: what the host's own importers add to IAVImporter so that OpenSource can open a
// source description in one step.
#pragma once

#include <cstdint>

#include "host/services/source_description.h"
#include "zentro/interfaces.h"

namespace HostServices
{

struct OpenedSource
{
    Zentro::IAVSource* source = nullptr; // owned by the caller
    int32_t stream_count = 0;            // streams of the opened movie
    int32_t video_id = Zentro::kStreamOff;
    int32_t audio_id = Zentro::kStreamOff;
    Zentro::AVMovieInfo* movie = nullptr; // owned by the source
};

class CHostImporter : public Zentro::IAVImporter
{
public:
    virtual ~CHostImporter() = default;
    // Opens the description's file and makes the source it describes. Raises Zentro::CHostError.
    virtual OpenedSource OpenDescribed(const CSourceDescription& description) = 0;
};

} // namespace HostServices
