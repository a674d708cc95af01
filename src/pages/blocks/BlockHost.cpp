/*
 * Keeps one content widget stretched over the host and swaps it on demand. A host with a remake
 * function that goes out of view starts a one-shot timer; when it fires, park() writes pending
 * saves of the page editors inside and deletes the content. Coming back into view raises the
 * generation and calls the remake function with null for a fresh view. Without a remake function,
 * setInView() just records the flag. Context-menu events go on to the surrounding page text view.
 */
#include "pages/blocks/BlockHost.h"

#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageTextView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>

namespace corbelia {

namespace {

// Page text views inside `widget`, not looking inside one once found.
void collectTextViews(QWidget* widget, QList<PageTextView*>& out) {
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        if (auto* text = qobject_cast<PageTextView*>(w))
            out.append(text);
        else
            collectTextViews(w, out);
    }
}

} // namespace

BlockHost::BlockHost(QWidget* content, QWidget* parent)
    : QWidget(parent) {
    // The text's I-beam stops at a block: its views show the arrow.
    setCursor(Qt::ArrowCursor);
    // A block's views fill with their own Window colour: left to inherit,
    // they would take the text view's Base, which is the page's ground.
    setBackgroundRole(QPalette::Window);
    setContent(content);
}

BlockHost* BlockHost::make(QWidget* content, Remake remake, QWidget* parent) {
    auto* host = new BlockHost(content, parent);
    host->m_remake = std::move(remake);
    return host;
}

PageTextView* BlockHost::textView() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* text = qobject_cast<PageTextView*>(w)) return text;
    return nullptr;
}

void BlockHost::setContent(QWidget* content) {
    // A remake function that updates its view in place returns the pointer it was given, so
    // refresh() ends here and the view keeps its state.
    if (content == m_content) return;
    if (m_content) m_content->deleteLater();
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
}

void BlockHost::update(QWidget* content) {
    if (m_parked) {
        // The host owns what it is offered even while parked. m_content is null by then, so the
        // unused view is deleted here.
        if (content != m_content) delete content;
        return;
    }
    setContent(content);
}

void BlockHost::refresh() {
    if (m_parked || !m_remake) return;
    setContent(m_remake(m_content));
}

void BlockHost::setInView(bool inView) {
    if (inView == m_inView) return;
    m_inView = inView;
    if (!m_remake) return;
    // Coming back before the timer fires cancels the parking, and the old content stays as it was.
    if (m_parking) m_parking->stop();
    if (inView) {
        if (m_parked) {
            // Both are updated before the remake runs, so code it calls sees an unparked host of
            // the new generation.
            m_parked = false;
            ++m_generation;
            setContent(m_remake(nullptr));
        }
        return;
    }
    if (m_parked) return;
    if (!m_parking) {
        m_parking = new QTimer(this);
        m_parking->setSingleShot(true);
        connect(m_parking, &QTimer::timeout, this, [this] {
            if (!m_inView && !m_parked) park();
        });
    }
    m_parking->start(parkAfterMs);
}

void BlockHost::park() {
    // Set before the saves: an update() or refresh() that one of them sets off finds the host
    // parked and leaves the content alone.
    m_parked = true;
    if (!m_content) return;
    QList<PageTextView*> texts;
    collectTextViews(m_content, texts);
    for (PageTextView* text : texts) {
        // The page shown inside is written now; taking its editor down
        // takes it off the page's open views.
        if (PageEditorView::Coordinator* editor = text->editor; editor && editor->savePending()) editor->save(true);
    }
    QWidget* gone = m_content;
    m_content = nullptr;
    delete gone;
}

void BlockHost::resizeEvent(QResizeEvent*) {
    if (m_content) m_content->setGeometry(rect());
}

void BlockHost::contextMenuEvent(QContextMenuEvent* event) {
    PageTextView* text = textView();
    if (!text) return QWidget::contextMenuEvent(event);
    // The position is mapped again because the receiver expects it in the viewport's coordinates,
    // not the host's.
    QContextMenuEvent forwarded(event->reason(), text->viewport()->mapFromGlobal(event->globalPos()),
                                event->globalPos(), event->modifiers());
    QCoreApplication::sendEvent(text->viewport(), &forwarded);
}

void BlockHost::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier) && textView()) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, event->position().toPoint(),
                               event->globalPosition().toPoint(), event->modifiers());
        contextMenuEvent(&menu);
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace corbelia
