#include "pages/PageTextView.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace corbelia {

std::function<void(const QUrl&)>& PageTextView::linkOpener() {
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

bool PageTextView::openLink(const QString& link) {
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    // Only the web, mail and telephone open; any other scheme could start
    // something on the system.
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto" && scheme != u"tel") return false;
    linkOpener()(url);
    return true;
}

void PageTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QString href = anchorAt(event->position().toPoint());
        // Command-click, or any click in text that cannot be edited, follows
        // the link; a plain click in editable text places the caret.
        if (!href.isEmpty() && (event->modifiers().testFlag(Qt::ControlModifier) || isReadOnly())) {
            openLink(href);
            event->accept();
            return;
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}

} // namespace corbelia
