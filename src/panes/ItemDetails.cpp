/*
 * Lays out an item's details as a column of title, optional facts and notes, and keeps the title
 * field in step with the library in both directions. Edits go out through an event filter on the
 * field, which turns key and focus events into a commit or a reset. Changes made elsewhere come in
 * through the library's change signal and reach the field only while it has no focus. A commit can
 * end in the panel's own destruction, so code that runs after one must check that the panel still
 * exists.
 */
#include "panes/ItemDetails.h"

#include "interface/DrawnTabOrder.h"
#include "interface/Fonts.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "pages/tools/NotesEditor.h"
#include "viewers/ViewerServices.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QVBoxLayout>

namespace corbelia {

namespace {

QPlainTextEdit* plainField(const QString& name, QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(name);
    field->setAccessibleName(name);
    field->setFrameShape(QFrame::NoFrame);
    field->setFont(interFont(14.3, 400));
    // Neither bar is wanted, since fitTitle sizes the field to its text.
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                             .arg(colorFromHex(0x1C1C1E).name()));
    // Without a margin the height is the lines alone, which is what fitTitle computes.
    field->document()->setDocumentMargin(0);
    // A title has no tabs in it: Tab goes on to the next field.
    field->setTabChangesFocus(true);
    return field;
}

} // namespace

// Gives no value in four cases alike: no database, no row for the id, both address columns null,
// or a failed query. A caller can't tell a failure from an item that is not a link.
std::optional<QString> linkURL(const Library& library, const QString& id)
{
    SQLite* db = library.db();
    if (!db) return std::nullopt;
    try {
        const auto rows = db->query<std::optional<QString>>(
            QStringLiteral("SELECT coalesce(final_url, url) FROM links WHERE node_id = ?"), {id},
            [](SQLite::Statement& s) { return s.text(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

DetailHeading::DetailHeading(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setObjectName(QStringLiteral("DetailHeading"));
    setFont(interFont(12.1, 500));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colorFromHex(0x6E6E73));
    setPalette(palette);
    setAccessibleDescription(QStringLiteral("heading"));
}

namespace {

// A file card's details panel, with the viewer's facts under their heading.
class DetailsForViewers final : public ItemDetailsPanel {
public:
    // The section starts without a parent; the panel's constructor adopts it, and the layout makes
    // the viewer's facts a child of the section. The facts are therefore destroyed with the panel.
    QWidget* make(Library& library, const Node& node, const QString& heading, QWidget* facts, QWidget* parent) override
    {
        auto* section = new QWidget;
        auto* stack = new QVBoxLayout(section);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(7);
        stack->addWidget(new DetailHeading(heading, section));
        stack->addWidget(facts);
        return new ItemDetails(library, node, ItemNotes::fileCard(library, node.id), section, parent);
    }
};

} // namespace

void ItemDetails::registerWithViewers()
{
    // Static, because the address handed over must stay valid after this function returns.
    static DetailsForViewers panel;
    Provided<ItemDetailsPanel>::set(&panel);
}

ItemDetails::ItemDetails(Library& library, Node node, ItemNotes notes, QWidget* facts, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_node(std::move(node))
{
    setObjectName(QStringLiteral("ItemDetails"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(26);
    auto* titleSection = new QVBoxLayout;
    titleSection->setSpacing(7);
    titleSection->addWidget(new DetailHeading(QStringLiteral("Title"), this));
    m_title = plainField(QStringLiteral("Title"), this);
    // Set before textChanged is connected, so this first text does not resize the field; the
    // fitTitle call at the end of the constructor does.
    m_title->setPlainText(m_node.title);
    m_title->installEventFilter(this);
    connect(m_title, &QPlainTextEdit::textChanged, this, &ItemDetails::fitTitle);
    titleSection->addWidget(m_title);
    column->addLayout(titleSection);
    if (facts) {
        facts->setParent(this);
        column->addWidget(facts);
    }
    auto* notesBox = new QWidget(this);
    notesBox->setObjectName(QStringLiteral("NotesSection"));
    notesBox->setAccessibleName(QStringLiteral("Notes"));
    auto* notesSection = new QVBoxLayout(notesBox);
    notesSection->setContentsMargins(0, 0, 0, 0);
    notesSection->setSpacing(7);
    notesSection->addWidget(new DetailHeading(QStringLiteral("Notes"), notesBox));
    auto* notesEditor = new NotesEditor(m_library, m_node, std::move(notes), notesBox);
    connect(notesEditor, &NotesEditor::heightChanged, this, &ItemDetails::fitChanged);
    notesSection->addWidget(notesEditor);
    column->addWidget(notesBox);
    column->addStretch(1);

    // Recorded before the signal is connected, so that the first change is compared with a real
    // title and not with an empty string.
    m_lastStored = storedTitle();
    connect(&m_library, &Library::nodesChanged, this, &ItemDetails::storedTitleChanged);
    // Leaving the field commits it, so only a field that still has focus can hold an unwritten
    // edit. The destructor relies on the same rule.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (m_title->hasFocus()) commitTitle();
    });
    fitTitle();
}

ItemDetails::~ItemDetails()
{
    // The field is a child widget, destroyed only later by the QWidget destructor, so it can still
    // be read here.
    if (m_title->hasFocus()) commitTitle();
}

void ItemDetails::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The notes' editor is made as it first shows, after the title and
    // after the controls around the panel: Tab goes from the title on to it.
    DrawnTabOrder::chain(DrawnTabOrder::stopsIn(this));
}

// Falls back to the title the panel was made with when the library no longer has the item.
QString ItemDetails::storedTitle() const
{
    if (const Node* stored = m_library.nodePtr(m_node.id)) return stored->title;
    return m_node.title;
}

void ItemDetails::storedTitleChanged()
{
    const QString now = storedTitle();
    // The signal can come without this title having changed; setting the text again would then
    // needlessly reset the field's cursor and undo history.
    if (now == m_lastStored) return;
    m_lastStored = now;
    // Text being edited is left alone. The new title is still remembered above, and commitTitle
    // brings it into the field if the user leaves without an edit.
    if (!m_title->hasFocus()) m_title->setPlainText(now);
}

void ItemDetails::fitTitle()
{
    // The field grows with its text; lines are 22.165 high.
    const int lines = std::max(1, m_title->document()->blockCount() > 1 ? m_title->document()->blockCount()
                                                                         : m_title->document()->lineCount());
    // The product is rounded up before 2 is added: one line gives 23 + 2 = 25, two give 45 + 2 =
    // 47.
    m_title->setFixedHeight(static_cast<int>(std::ceil(22.165 * std::max(1, lines))) + 2);
}

void ItemDetails::commitTitle()
{
    const QString title = m_title->toPlainText();
    const QString trimmed = title.trimmed();
    // Compares with the text at focus, not with the stored title. If the field got focus at "Plan"
    // and the item was renamed "Plan B" elsewhere, leaving without an edit must not write "Plan"
    // back; the last branch shows "Plan B" instead.
    const bool same = m_titleAtFocus && m_titleAtFocus->trimmed() == trimmed;
    m_titleAtFocus.reset();
    if (!trimmed.isEmpty() && !same) {
        if (trimmed != title) m_title->setPlainText(trimmed);
        // Return commits and then clears the focus, which commits again; once the rename has been
        // stored the titles agree and the second call writes nothing.
        if (trimmed != storedTitle()) m_library.rename(m_node.id, trimmed);
    } else {
        m_title->setPlainText(storedTitle());
    }
}

bool ItemDetails::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The rename may take the viewer that holds this panel.
                const QPointer<ItemDetails> self(this);
                commitTitle();
                if (self) m_title->clearFocus();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // Clearing the focus delivers FocusOut at once, before the next line runs. The
                // flag keeps that event from committing a title the user has just abandoned.
                m_escaping = true;
                m_title->setPlainText(storedTitle());
                m_titleAtFocus.reset();
                m_title->clearFocus();
                m_escaping = false;
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            m_titleAtFocus = m_title->toPlainText();
        } else if (event->type() == QEvent::FocusOut && !m_escaping) {
            const QPointer<ItemDetails> self(this);
            commitTitle();
            if (!self) return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corbelia
