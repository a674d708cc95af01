#include "pages/tools/NotesEditor.h"

#include "library/Library.h"
#include "pages/tools/NotesSession.h"
#include "pages/editor/PageChips.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageEditorView.h"
#include "pages/editor/PageTextView.h"
#include "pages/tools/PageMentionPicker.h"
#include "pages/tools/PageSlashMenu.h"
#include "platform/Notifications.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWindow>
#include <QShowEvent>
#include <cmath>
#include <limits>

namespace corbelia {

NotesEditor::NotesEditor(Library& library, Node node, ItemNotes notes, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_node(std::move(node))
    , m_notes(std::move(notes))
{
    setObjectName(QStringLiteral("NotesEditor"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(int(minimumHeight));
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (m_session) m_session->flush();
    });
    if (!m_notes.changed.isEmpty())
        Notifications::shared().observe(m_notes.changed, this, [this](const QVariant& object) {
            if (m_session && object.typeId() == QMetaType::QString && object.toString() == m_node.id)
                m_session->reload();
        });
    // Mention chips in the notes follow their items' renames and new icons.
    connect(&m_library, &Library::revisionChanged, this, [this] {
        if (PageTextView* view = textView())
            PageChips::refreshMentionChips(*view, view->items());
    });
}

NotesEditor::~NotesEditor()
{
    if (m_escapes) qApp->removeEventFilter(this);
    // Going while shown is disappearing too.
    if (m_session && isVisible()) m_session->finish();
    m_editor.reset();
    m_session.reset();
}

PageTextView* NotesEditor::textView() const
{
    return m_editor ? m_editor->textView() : nullptr;
}

void NotesEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_session) return;
    m_session = std::make_unique<NotesSession>(m_library, m_node.id, m_notes);
    PageEditorView::Options options;
    options.pageID = QStringLiteral("notes:") + m_node.id;
    options.document = m_session->handle();
    options.height = [this](double height) { setContentHeight(height); };
    options.collapseFirstMargin = std::numeric_limits<double>::max();
    m_editor = std::make_unique<PageEditorView>(std::move(options),
                                                PageEditorView::Coordinator::libraryStore(m_library), this);
    PageTextView* view = m_editor->textView();
    // Read by the heading drawn above it, wherever the details show.
    view->setAccessibleName(QStringLiteral("Notes"));
    // Tab indents the notes' lists, so the keyboard leaves them by the
    // platform's keys for leaving a text that keeps Tab.
    view->setAccessibleDescription(
        QStringLiteral("%1 goes to the next control, %2 to the one before")
            .arg(QKeySequence(Qt::CTRL | Qt::Key_Tab).toString(QKeySequence::NativeText),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab).toString(QKeySequence::NativeText)));
    view->installEventFilter(this);
    view->ground = Qt::white;
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setGeometry(rect());
    view->show();
}

namespace {

// The Tab stop before `from` in its window's focus chain that the keyboard
// can reach now.
QWidget* stopBefore(QWidget* from)
{
    for (QWidget* at = from->previousInFocusChain(); at && at != from; at = at->previousInFocusChain())
        if (at->window() == from->window() && (at->focusPolicy() & Qt::TabFocus) && at->isVisible() &&
            at->isEnabled() && !at->focusProxy())
            return at;
    return nullptr;
}

} // namespace

bool NotesEditor::eventFilter(QObject* watched, QEvent* event)
{
    PageTextView* view = textView();
    if (!view) return QWidget::eventFilter(watched, event);
    if (watched == view && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Escape is taken ahead of the screen's own keys only while the
        // notes hold the keyboard.
        if (event->type() == QEvent::FocusIn && !m_escapes) qApp->installEventFilter(this);
        if (event->type() == QEvent::FocusOut && m_escapes) qApp->removeEventFilter(this);
        m_escapes = event->type() == QEvent::FocusIn;
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    // A key for the notes, as their window hands it on or as it reaches them.
    const bool forNotes = watched == view || (watched->isWindowType() && QApplication::focusWidget() == view &&
                                              watched == view->window()->windowHandle());
    if (!forNotes) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape &&
        held == Qt::NoModifier && !view->slash().at && !view->mentions().at) {
        // Escape lets go of the notes (a list being typed closes first) onto
        // the control drawn before them, never onto nothing; straight there,
        // since a field that lets go is heard once more on the way.
        if (QWidget* before = stopBefore(view))
            before->setFocus(Qt::OtherFocusReason);
        else
            view->clearFocus();
        return true;
    }
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Taken before the window's own Ctrl+Tab and the page's indent.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // On where a plain Tab would go if the notes did not keep it: the
        // window's own way on, which passes over what a screen in front of
        // the details covers.
        focusNextPrevChild(!(held & Qt::ShiftModifier) && key->key() == Qt::Key_Tab);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NotesEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A window going to the background is no end of editing.
    if (m_session && !event->spontaneous()) m_session->finish();
}

void NotesEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (PageTextView* view = textView()) view->setGeometry(rect());
}

void NotesEditor::setContentHeight(double height)
{
    m_height = height;
    const int shown = int(std::ceil(std::max(minimumHeight, height)));
    if (shown == this->height()) return;
    setFixedHeight(shown);
    Q_EMIT heightChanged();
}

} // namespace corbelia
