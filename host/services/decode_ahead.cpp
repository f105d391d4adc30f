// Decoding a source ahead of its reader on a thread.
#include "host/services/decode_ahead.h"

#include <utility>

#include "zentro/records.h"

namespace HostServices
{

CDecodeAhead::CDecodeAhead(CSourceDecoding& decoding) : decoding_(decoding) {}

CDecodeAhead::~CDecodeAhead()
{
    Stop();
}

void CDecodeAhead::Start(size_t count, std::shared_ptr<CStepThreads> threads)
{
    count_ = count;
    kind_ = decoding_.HasKind(Zentro::kStreamVideo) ? Zentro::kStreamVideo : Zentro::kStreamAudio;
    worker_ = std::make_unique<CBackgroundSteps>([this] { return Step(); }, std::move(threads));
    worker_->Run();
}

void CDecodeAhead::Stop()
{
    worker_.reset();
}

void CDecodeAhead::StartConversions()
{
    decoding_.StartConversions(count_);
}

void CDecodeAhead::RaiseFailure()
{
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

bool CDecodeAhead::Full() const
{
    return decoding_.Ready(kind_) >= count_ || decoding_.Waiting() >= kQueueLimit;
}

bool CDecodeAhead::Step()
{
    try
    {
        if (failure_ || Full())
            return false;
        const bool more = decoding_.Pump(false);
        // The pictures next in line: what the reader takes while they are converted. A picture
        // the reader's own pumping brings out it takes at once, so converting it ahead would
        // only make the reader wait.
        decoding_.StartConversions(count_);
        return more;
    }
    catch (...)
    {
        failure_ = std::current_exception();
        return false;
    }
}

CDecodeAhead::Pause::Pause(CDecodeAhead& ahead) : worker_(ahead.worker_.get())
{
    if (worker_)
        worker_->Pause();
}

CDecodeAhead::Pause::~Pause()
{
    if (worker_)
        worker_->Run();
}

} // namespace HostServices
