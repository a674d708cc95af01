#include "coworker/memory/MemoryEditor.h"

#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/MemoryLook.h"
#include "coworker/panel/PanelStyles.h"
#include "interface/Accessibility.h"
#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QWidgetItem>

namespace corbelia {

using namespace MemoryLook;

namespace {

constexpr double buttonHeight = 28.6;
// The note reaches this far beyond the column on both sides and keeps its
// text as far in, so that its text lines up with the name and the line
// above it while its frame (where a click places the caret) is wider.
// Whole pixels: a layout places the frame, and the text must meet the
// fields' edge exactly.
const int noteOutset = qRound(5.5);

// A widget laid out wider than its column by `outset` on each side.
class OutsetItem : public QWidgetItem {
public:
    OutsetItem(QWidget* widget, int outset)
        : QWidgetItem(widget)
        , m_outset(outset)
    {
    }
    void setGeometry(const QRect& rect) override { QWidgetItem::setGeometry(rect.adjusted(-m_outset, 0, m_outset, 0)); }
    QSize sizeHint() const override { return narrower(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return narrower(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override { return narrower(QWidgetItem::maximumSize()); }

private:
    QSize narrower(QSize size) const
    {
        if (size.width() < QWIDGETSIZE_MAX) size.setWidth(std::max(0, size.width() - 2 * m_outset));
        return size;
    }
    int m_outset;
};

QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

void styleField(QWidget* field, const QFont& font, const QColor& ink)
{
    field->setFont(font);
    // The panel's list is styled, so its fields take their colours from a
    // sheet of their own.
    field->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0; color: ") + rgba(ink) +
                         QStringLiteral("; selection-background-color: rgba(255, 255, 255, 64);"));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::PlaceholderText, secondaryWhite());
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Highlight, QColor(255, 255, 255, 64));
    palette.setColor(QPalette::HighlightedText, ink);
    field->setPalette(palette);
    field->setAutoFillBackground(false);
    field->setAttribute(Qt::WA_TranslucentBackground);
}

template <typename Area>
Area* textArea(const QFont& font, const QColor& ink, const QString& name, QWidget* parent)
{
    auto* area = new Area(parent);
    styleField(area, font, ink);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    area->document()->setDocumentMargin(0);
    area->setTabChangesFocus(true);
    area->setAccessibleName(name);
    return area;
}

// The note's text kept `inset` in from its frame's sides, and not from its
// top: its first line stays where the fields' spacing puts it.
void insetSides(QTextEdit* area, int inset)
{
    QTextFrame* root = area->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setLeftMargin(inset);
    format.setRightMargin(inset);
    root->setFrameFormat(format);
}

// A capsule with a symbol and a word, the editor's buttons: a soft white
// fill, `rest` at rest and `hover` under the pointer.
PanelButton* wordButton(double rest, double hover, const QColor& ink, const QColor& hoverInk, double padding,
                        QWidget* parent)
{
    auto* button = new PanelButton(FillStyle::softFill(false, rest, hover, ink, hoverInk), parent);
    button->setSpacing(5.5);
    button->setPadding(padding, padding);
    button->setHeightF(buttonHeight);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

void setWord(PanelButton* button, const std::optional<QString>& symbol, const QString& word)
{
    button->setSymbol(symbol, 11.55, 500, 11.55);
    button->setLabel(word, inter(13.2, AppKitWeight::medium));
}

} // namespace

MemoryEditor::MemoryEditor(const MemoryEntry& entry, QWidget* parent)
    : QWidget(parent)
    , m_draft(entry)
    , m_original(entry)
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    // Layouts place whole pixels: the measures are rounded, the same way everywhere.
    column->setContentsMargins(qRound(17.6), qRound(8.8), qRound(17.6), qRound(8.8));
    column->setSpacing(qRound(8.8));

    auto* fields = new QVBoxLayout;
    fields->setSpacing(qRound(2.2));
    m_name = new QLineEdit(entry.title, this);
    styleField(m_name, inter(15.4, AppKitWeight::medium), primaryWhite());
    m_name->setFrame(false);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    // A line edit keeps 2 px of its own before the text; taken back, the
    // name starts where the summary and the note below it start.
    m_name->setTextMargins(-2, 0, 0, 0);
    fields->addWidget(m_name);
    m_summary = textArea<QPlainTextEdit>(inter(14.3), secondaryWhite(), QStringLiteral("One line"), this);
    m_summary->setPlaceholderText(QStringLiteral("One line: what it is"));
    m_summary->setPlainText(entry.summary);
    // Return ends the line's editing rather than breaking it.
    m_summary->setProperty("corbeliaField", true);
    fields->addWidget(m_summary);
    column->addLayout(fields);

    m_body = textArea<QTextEdit>(inter(14.3), primaryWhite(), QStringLiteral("Note"), this);
    m_body->setAcceptRichText(false);
    m_body->setPlainText(entry.body);
    insetSides(m_body, noteOutset);
    column->addItem(new OutsetItem(m_body, noteOutset));
    // Where the typed text starts, so that the first keystroke does not move it.
    m_placeholder = new QLabel(QStringLiteral("The note"), m_body->viewport());
    m_placeholder->setFont(inter(14.3));
    m_placeholder->setStyleSheet(QStringLiteral("background: transparent; color: ") + rgba(secondaryWhite()) + u';');
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    Accessibility::hide(m_placeholder);
    m_placeholder->move(noteOutset, 0);
    m_placeholder->setVisible(entry.body.isEmpty());

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(qRound(6.6));
    m_kind = wordButton(0.07, 0.13, secondaryWhite(), primaryWhite(), 9.9, this);
    m_kind->setAccessibleDescription(QStringLiteral("Choose what kind of note it is"));
    tooltip(m_kind, QStringLiteral("What kind of note it is"), std::nullopt, TooltipSide::bottom);
    connect(m_kind, &QAbstractButton::clicked, this, [this] { openKindMenu(m_kindByKeys); });
    // A reader hears that it opens a menu, and whether the menu is open.
    const QPointer<PanelButton> kind(m_kind);
    Accessibility::makeMenuButton(
        m_kind,
        [kind] {
            if (!kind) return false;
            kind->click();
            return true;
        },
        [this] { return MenuCenter::shared().isOpen(kindMenuID()); });
    m_kind->installEventFilter(this);
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, [this] {
        const bool open = MenuCenter::shared().isOpen(kindMenuID());
        if (open == m_kindMenuOpen) return;
        m_kindMenuOpen = open;
        Accessibility::openedChanged(m_kind);
    });
    buttons->addWidget(m_kind);
    buttons->addStretch(1);
    auto* forget = wordButton(0.07, 0.13, dangerRed(), dangerRed(), 9.9, this);
    setWord(forget, QStringLiteral("trash"), QStringLiteral("Forget"));
    forget->setAccessibleName(QStringLiteral("Forget"));
    tooltip(forget, QStringLiteral("Delete this from memory"), std::nullopt, TooltipSide::bottom);
    connect(forget, &QAbstractButton::clicked, this, &MemoryEditor::forget);
    buttons->addWidget(forget);
    auto* done = wordButton(0.12, 0.20, primaryWhite(), primaryWhite(), 11, this);
    setWord(done, std::nullopt, QStringLiteral("Done"));
    done->setAccessibleName(QStringLiteral("Done"));
    connect(done, &QAbstractButton::clicked, this, [] { CoworkerMemory::shared().setEditing(std::nullopt); });
    buttons->addWidget(done);
    column->addLayout(buttons);
    // After the note, Tab goes on along the buttons, which Space and Return press.
    for (PanelButton* button : {m_kind, forget, done}) {
        button->setTabStop(true);
        CoworkerMemory::pressedByReturn(button);
    }
    refreshKind();

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.title = text;
        changed();
    });
    connect(m_summary, &QPlainTextEdit::textChanged, this, [this] {
        m_draft.summary = m_summary->toPlainText();
        fitHeights();
        changed();
    });
    connect(m_body, &QTextEdit::textChanged, this, [this] {
        m_draft.body = m_body->toPlainText();
        m_placeholder->setVisible(m_draft.body.isEmpty());
        fitHeights();
        changed();
    });
    fitHeights();
    for (QWidget* field :
         {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_summary), static_cast<QWidget*>(m_body)})
        field->installEventFilter(this);
    QTimer::singleShot(0, this, [this] { focusFirstField(); });
}

void MemoryEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 23.1, 23.1);
    painter.fillPath(shape, white(0.07));
}

bool MemoryEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The keys that press Kind open its menu from the keyboard.
    if (watched == m_kind) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            m_kindByKeys = true;
        else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            m_kindByKeys = false;
        return QWidget::eventFilter(watched, event);
    }
    // The memory's keys see Escape at the window first; a key handed to the
    // field alone (a driver run in the background) still puts the edit away.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return CoworkerMemory::shared().handleKey(*static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

MemoryEditor::~MemoryEditor()
{
    finish();
}

void MemoryEditor::focusFirstField()
{
    if (m_original.title == QLatin1String("New note") && m_original.body.isEmpty()) {
        m_name->setFocus(Qt::OtherFocusReason);
        m_name->selectAll();
    } else {
        m_body->setFocus(Qt::OtherFocusReason);
        m_body->moveCursor(QTextCursor::End);
    }
}

void MemoryEditor::fitHeights()
{
    const auto fit = [](QAbstractScrollArea* area, QTextDocument* document, double least, double most) {
        const QFontMetricsF metrics(area->font());
        const int lines = std::max(1, document->lineCount());
        // Wrapped lines count too: the layout knows them once laid out.
        int visual = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            visual += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        const double height = std::max(lines, visual) * metrics.lineSpacing() + 2;
        area->setFixedHeight(qCeil(std::clamp(height, least, most)));
    };
    fit(m_summary, m_summary->document(), QFontMetricsF(m_summary->font()).lineSpacing() + 2, 1000);
    fit(m_body, m_body->document(), 66, 176);
}

void MemoryEditor::refreshKind()
{
    setWord(m_kind, MemoryKinds::symbol(m_draft.kind), MemoryKinds::title(m_draft.kind));
    // Named by the kind it shows, as a pop-up button is by its choice.
    Accessibility::rename(m_kind, MemoryKinds::title(m_draft.kind));
}

QString MemoryEditor::kindMenuID() const
{
    return QStringLiteral("memory-kind:") + m_original.id;
}

std::optional<MemoryEntry> MemoryEditor::entryToWrite() const
{
    MemoryEntry entry = m_draft;
    entry.title = m_draft.title.trimmed();
    if (entry.title.isEmpty()) entry.title = m_original.title;
    if ((entry == m_original && !m_written) || entry.title.isEmpty()) return std::nullopt;
    return entry;
}

void MemoryEditor::changed()
{
    if (m_finished) return;
    const std::optional<MemoryEntry> entry = entryToWrite();
    if (!entry) return;
    m_written = true;
    CoworkerMemory::shared().scheduleEdit(*entry);
}

void MemoryEditor::openKindMenu(bool byKeys)
{
    m_kindByKeys = false;
    std::vector<MenuEntry> entries;
    const QPointer<MemoryEditor> self(this);
    for (const MemoryKind kind : MemoryKinds::all) {
        MenuItem item;
        item.id = freshMenuID();
        item.icon = MemoryKinds::symbol(kind);
        item.title = MemoryKinds::title(kind);
        item.checked = kind == m_draft.kind;
        item.action = [self, kind] {
            if (!self) return;
            self->m_draft.kind = kind;
            self->refreshKind();
            self->changed();
        };
        entries.push_back(MenuEntry::makeItem(item));
    }
    const QRectF frame = WindowServices::windowFrame(m_kind);
    const QRectF anchor(std::round(frame.x() * 64) / 64, std::round(frame.y() * 64) / 64,
                        std::round(frame.width() * 64) / 64, std::round(frame.height() * 64) / 64);
    MenuCenter& menus = MenuCenter::shared();
    menus.toggle(kindMenuID(), anchor, MenuPlacement::bottomStart, 180, std::move(entries));
    // Opened from the keyboard, it starts on its first row, lit.
    if (byKeys && menus.isOpen(kindMenuID())) menus.highlightFirst();
}

void MemoryEditor::forget()
{
    MemoryEntry entry = m_draft;
    entry.title = m_draft.title.trimmed();
    if (entry.title.isEmpty()) entry.title = m_original.title;
    CoworkerMemory::shared().forgetWithUndo(entry);
}

void MemoryEditor::finish()
{
    if (m_finished) return;
    m_finished = true;
    CoworkerMemory& memory = CoworkerMemory::shared();
    const MemoryStore store = CoworkerMemory::store();
    const QString title = m_draft.title.trimmed();
    if ((title.isEmpty() || title == QLatin1String("New note")) && m_draft.summary.isEmpty() &&
        m_draft.body.isEmpty()) {
        memory.dropEdit(m_original.id);
        store.remove(m_original.id);
        memory.setEntries(store.load());
        return;
    }
    if (const std::optional<MemoryEntry> entry = entryToWrite()) {
        memory.dropEdit(m_original.id);
        // An entry forgotten meanwhile is never made again.
        if (store.entry(m_original.id)) {
            store.update(*entry);
            memory.setEntries(store.load());
        }
        return;
    }
    memory.dropEdit(m_original.id);
}

} // namespace corbelia
