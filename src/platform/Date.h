#pragma once

#include <QString>
#include <compare>

namespace corbelia {

// A moment as the library stores it: REAL seconds since 1970. Kept as a plain
// double so that 100,000 loaded nodes cost no allocation per date.
struct Date {
    double seconds = 0;

    static Date now();
    static Date distantPast(); // 0001-01-01 00:00:00 UTC, the loader's stand-in for NULL
    static Date fromSeconds(double s) { return Date{s}; }

    double timeIntervalSince1970() const { return seconds; }
    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

} // namespace corbelia
