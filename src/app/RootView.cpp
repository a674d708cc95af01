#include "app/RootView.h"

#include "app/LibraryAlerts.h"
#include "library/Library.h"
#include "platform/DistributedNotifications.h"

#include <QDir>
#include <QPainter>
#include <QTimer>

namespace corbelia {

RootView::RootView(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Corbelia"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        openLibrary();
    }
}

void RootView::openLibrary()
{
    Library& library = Library::shared();
    if (!library.db()) library.open();
    DistributedNotifications::shared().observe(
        QStringLiteral("app.corbelia.library-changed"), this, [](const QString& object) {
            Library& lib = Library::shared();
            // A notice naming another library's root is not for us.
            if (!object.isEmpty() && QDir::cleanPath(object) != QDir::cleanPath(lib.root())) return;
            if (lib.db()) lib.reloadSoon();
        });
    if (!library.db()) QTimer::singleShot(0, this, [] { reportLibraryProblems(); });
}

void RootView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF5, 0xF4, 0xF1));
}

} // namespace corbelia
