#pragma once

#include "platform/Date.h"

#include <QString>

namespace corbelia {

// How long ago `date` was: "just now" under 45 s (and for any future date),
// then minutes ("5m ago"), hours ("3h ago") and days ("2d ago") rounded to
// the nearest whole number, and from a week on the date itself ("Mar 4").
QString relativeDate(const Date& date, const Date& now);

} // namespace corbelia
