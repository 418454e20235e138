#include "file/platform.h"

#include <atomic>

namespace torvik::plat {

namespace {

thread_local const Platform* tCurrent = nullptr;
// The process's choice: only a pointer to a table, which its owner keeps
std::atomic<const Platform*> gProcess{nullptr};

}  // namespace

const Platform& current()
{
    if (tCurrent) return *tCurrent;
    const Platform* p = gProcess.load(std::memory_order_acquire);
    return p ? *p : systemPlatform();
}

PlatformScope::PlatformScope(const Platform* platform) : previous_(tCurrent)
{
    if (platform) tCurrent = platform;
}

PlatformScope::~PlatformScope() { tCurrent = previous_; }

ProcessPlatformScope::ProcessPlatformScope(const Platform* platform)
    : previous_(gProcess.exchange(platform, std::memory_order_acq_rel))
{
}

ProcessPlatformScope::~ProcessPlatformScope() { gProcess.store(previous_, std::memory_order_release); }

}  // namespace torvik::plat
