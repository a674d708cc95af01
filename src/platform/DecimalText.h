#pragma once

#include <QString>

namespace corbelia {

// A double as the shortest decimal text that reads back as the same value,
// always with a fraction or an exponent ("12.0", "0.12", "1e-05"): the form
// cache keys are written in.
QString decimalText(double value);

} // namespace corbelia
