#pragma once

#include "onboarding/Onboarding.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// The sentences the first-run pages build from what the flow holds, in the
// current locale's digits and list words.
namespace ReviewText {

struct Heading {
    QString title;
    QString subtitle;
    bool operator==(const Heading&) const = default;
};

// The review page's title and subtitle for the look-through's result,
// the number of folders picked and what of the ticked folders goes into
// folders the library already has.
Heading review(const std::optional<MacScan::Proposal>& proposal, int roots, const Onboarding::IntoExisting& into);
// "1,204 files looked at in Documents, Desktop, and Downloads."
QString looking(int looked, const QStringList& roots);
// The add button: "Add files" at 0, else "Add 12 files".
QString addTitle(int files);
// Names joined the way the locale lists them.
QString list(const QStringList& names);
QString count(int n);

} // namespace ReviewText

} // namespace corbelia
