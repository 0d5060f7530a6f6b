// The desktop's local time now, as the calendar fields of std::tm.
#pragma once

#include <ctime>

namespace vk {

std::tm localTimeNow();

}  // namespace vk
