/*
 * Stacks a title field over the text view of a page editor and lays a fading strip across the top.
 * The two parts save separately: the title is renamed in the library when its editing finishes,
 * while the body's edits belong to the host made in the constructor. The strip stands outside the
 * layout, so each resize places it again.
 */
#include "pages/PageColumn.h"

#include "interface/Fonts.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "pages/PageEditorCoordinator.h"
#include "pages/PageEditorStore.h"
#include "pages/PageEditorView.h"
#include "pages/PageTextView.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace corbelia {

// Solid for the first 60 percent of its height, then fading to clear: at a height of 22 the fade
// starts at 13.2.
class PageColumn::Veil : public QWidget {
public:
    Veil(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        // Lets clicks through to whatever lies under the strip.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient fade(0, 0, 0, height());
        QColor clear = m_color;
        clear.setAlphaF(0);
        fade.setColorAt(0, m_color);
        fade.setColorAt(0.6, m_color);
        fade.setColorAt(1, clear);
        p.fillRect(rect(), fade);
    }

private:
    QColor m_color;
};

PageColumn::PageColumn(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("PageColumn"));
    auto* column = new QVBoxLayout(this);
    const int top = static_cast<int>(std::lround(m_options.veilHeight));
    column->setContentsMargins(0, top, 0, 0);
    column->setSpacing(0);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("PageTitleField"));
    m_title->setFrame(false);
    m_title->setFont(interFont(30.8, 700));
    m_title->setPlaceholderText(QStringLiteral("Untitled"));
    m_title->setText(m_options.node.title);
    m_title->setTextMargins(52, 8, 52, 4);
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(Theme::ink().name()));
    column->addWidget(m_title);
    PageEditorView::Options editor;
    editor.pageID = m_options.node.id;
    // Held as a member, so the host is destroyed before the base class deletes the child widgets.
    m_host = std::make_unique<PageEditorView>(std::move(editor),
                                              PageEditorView::Coordinator::libraryStore(Library::shared()), this);
    m_editor = m_host->textView();
    m_editor->ground = Qt::white;
    column->addWidget(m_editor, 1);
    m_veil = new Veil(m_options.veil, this);
    connect(m_title, &QLineEdit::editingFinished, this, &PageColumn::commitTitle);
    if (m_options.focusTitleIfEmpty && m_options.node.title.trimmed().isEmpty()) m_title->setFocus();
    // Runs inside the constructor, before the caller has the new column's pointer.
    if (m_options.onReady) m_options.onReady();
}

// The host writes pending edits as it goes.
PageColumn::~PageColumn() = default;

void PageColumn::commitTitle()
{
    const QString title = m_title->text().trimmed();
    // Read afresh, because the node in the options keeps the title it had at opening.
    const std::optional<Node> stored = Library::shared().node(m_options.node.id);
    // An emptied field shows the stored title again; if the library no longer has the page, it
    // stays empty.
    if (title.isEmpty()) {
        if (stored) m_title->setText(stored->title);
        return;
    }
    if (stored && stored->title != title) Library::shared().rename(m_options.node.id, title);
}

void PageColumn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void PageColumn::resizeEvent(QResizeEvent*)
{
    m_veil->setGeometry(0, 0, width(), static_cast<int>(std::lround(m_options.veilHeight)));
    // Keeps the strip painted above the title and the editor.
    m_veil->raise();
}

} // namespace corbelia
