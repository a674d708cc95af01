#include "pages/tools/NotesEditor.h"

#include "library/Library.h"
#include "pages/tools/NotesSession.h"
#include "pages/editor/PageChips.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageEditorView.h"
#include "pages/editor/PageTextView.h"
#include "platform/Notifications.h"

#include <QCoreApplication>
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
    view->ground = Qt::white;
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setGeometry(rect());
    view->show();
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
