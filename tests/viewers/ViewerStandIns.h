#pragma once

// Stand-ins for what the viewers ask of the window around them, for tests
// that register their own with a ScopedProvider. Each one answers as no
// provider would until a test says otherwise.

#include "viewers/ViewerServices.h"

#include <functional>
#include <utility>
#include <vector>

namespace corbelia::test {

class StandInReading final : public ReadingRecord {
public:
    std::function<std::optional<int>(const QString& id)> pages; // none: nothing recorded
    std::vector<std::pair<QString, int>> recorded;
    std::optional<int> recordedPage(const QString& id) override { return pages ? pages(id) : std::nullopt; }
    void recordPage(const QString& id, int page) override { recorded.emplace_back(id, page); }
};

class StandInViewerWindow final : public ViewerWindow {
public:
    std::function<bool()> back; // none: there is no history to go back in
    bool sheet = false;
    bool overlay = false;
    bool navigateBack() override { return back && back(); }
    void scheduleMemoryRelief() override {}
    bool sheetShown() override { return sheet; }
    bool overlayShown() override { return overlay; }
};

} // namespace corbelia::test
