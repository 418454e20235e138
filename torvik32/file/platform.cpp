#include "file/platform.h"

namespace torvik::plat {

namespace {

thread_local const Platform* tCurrent = nullptr;

}  // namespace

const Platform& current() { return tCurrent ? *tCurrent : systemPlatform(); }

PlatformScope::PlatformScope(const Platform* platform) : previous_(tCurrent)
{
    if (platform) tCurrent = platform;
}

PlatformScope::~PlatformScope() { tCurrent = previous_; }

}  // namespace torvik::plat
