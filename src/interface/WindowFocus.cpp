/*
 * Holds one report function in a function-local static; report() calls it anew each time and
 * returns a default Report while it is empty.
 */
#include "interface/WindowFocus.h"

#include <utility>

namespace corbelia::WindowFocus {

namespace {

std::function<Report()>& registered() {
    static std::function<Report()> report;
    return report;
}

} // namespace

void setReport(std::function<Report()> report) {
    registered() = std::move(report);
}

Report report() {
    return registered() ? registered()() : Report{};
}

} // namespace corbelia::WindowFocus
