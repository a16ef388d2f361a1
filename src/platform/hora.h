#pragma once
// The local calendar time of an instant. Linux: localtime_r, with the zone (TZ or
// /etc/localtime) looked at again once a minute instead of at every call as localtime does.
// Windows: localtime, whose runtime reads the zone once. Built into the common layer, whose
// clock is its caller.
#include <ctime>

namespace tervane::platform {

// A zeroed tm when the instant cannot be converted.
std::tm hora_local(std::time_t t);

}  // namespace tervane::platform
