#pragma once

#include "pages/document/PhraseMatch.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QScrollArea;
class QWidget;

namespace corbelia {

class PageTextView;

// The scroll area whose content holds a view, as a page column scrolls the
// page it shows; none for a view that scrolls itself.
QScrollArea* enclosingScrollArea(QWidget* view);

// Holds the application's one transient highlight: the one held before
// ends at once, and `clear` runs exactly once, on the first mouse press in
// the application, after four seconds or when the next highlight starts,
// whichever comes first. Main thread only.
void holdFlash(std::function<void()> clear);
// How long a highlight stays lit without a press, in milliseconds (tests
// lengthen it, so that a busy machine cannot end it before they look).
int& flashDurationMs();

// Asks that a page, open now or opened later, scroll to the phrase and light
// it. The request waits as the one pending reveal until a text view of the
// page is in a window; an empty phrase drops it. Main thread only.
void requestReveal(const QString& pageID, const QString& phrase);
// Carries out the pending reveal of this page in `view` once it is shown,
// trying every 0.12 s up to `attempts` more times once the view is shown (a
// view not shown yet waits without using them, while the request stands).
// The page editor calls it for every text view it makes.
void pollReveal(PageTextView* view, const QString& pageID, int attempts);
// The pending request, for tests and the driver.
std::optional<std::pair<QString, QString>> pendingReveal();

} // namespace corbelia
