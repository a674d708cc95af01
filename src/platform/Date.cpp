/*
 * Reads the system clock as fractional seconds since 1970, and supplies a fixed earliest moment.
 */
#include "platform/Date.h"

#include <chrono>

namespace corbelia {

Date Date::now()
{
    using namespace std::chrono;
    return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

Date Date::distantPast()
{
    return Date{-62135769600.0};
}

} // namespace corbelia
