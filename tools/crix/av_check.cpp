/*
 * Turns the two ways FFmpeg reports failure, a negative return code and a null allocation, into a
 * thrown CommandError with the code kErrHostFFmpeg, so that a caller can use what it gets back
 * without testing it.
 */
#include "tools/crix/av_check.h"

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/error.h>
}

namespace Crix
{

std::string AvErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(error, text, sizeof(text));
    return text;
}

// Zero and positive results go back unchanged, since some FFmpeg calls return a count there.
int CheckAv(int result, const char* call)
{
    if (result < 0)
        throw CommandError(Zentro::kErrHostFFmpeg, std::string(call) + ": " + AvErrorText(result));
    return result;
}

AvFramePtr AllocFrame()
{
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        throw CommandError(Zentro::kErrHostFFmpeg, "av_frame_alloc: out of memory");
    return frame;
}

AvPacketPtr AllocPacket()
{
    AvPacketPtr packet(av_packet_alloc());
    if (!packet)
        throw CommandError(Zentro::kErrHostFFmpeg, "av_packet_alloc: out of memory");
    return packet;
}

} // namespace Crix
