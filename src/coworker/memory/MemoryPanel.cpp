#include "coworker/memory/MemoryPanel.h"

#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/ExactColumn.h"
#include "coworker/memory/HeaderStatus.h"
#include "coworker/memory/MemoryEditor.h"
#include "coworker/memory/MemoryEmptyNote.h"
#include "coworker/memory/MemoryLook.h"
#include "coworker/memory/MemoryRow.h"
#include "coworker/panel/PanelStyles.h"
#include "interface/Glass.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "platform/Log.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace corbelia {

using namespace MemoryLook;

namespace {

constexpr double glassRadius = 31.9, groupGap = 15.4;

QLabel* label(const QString& text, const QFont& font, const QColor& ink, QWidget* parent)
{
    auto* view = new QLabel(text, parent);
    view->setFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, ink);
    view->setPalette(palette);
    return view;
}

PanelButton* symbolButton(const QString& symbol, double size, int weight, const QString& name,
                          const std::optional<QString>& shortcut, QWidget* parent)
{
    auto* button = new PanelButton(FillStyle::hoverFill(true, true), parent);
    button->setSymbol(symbol, size, weight);
    button->setSquare(35.2);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setAccessibleName(name);
    tooltip(button, name, shortcut, TooltipSide::bottom);
    return button;
}

// A kind's group header: its symbol and plural title.
class GroupHeader : public QWidget, public ExactPlaced {
public:
    GroupHeader(MemoryKind kind, QWidget* parent)
        : QWidget(parent)
        , m_kind(kind)
    {
        setAccessibleName(MemoryKinds::sectionTitle(kind));
    }
    QFont font() const { return inter(13.75, AppKitWeight::medium); }
    double exactHeight() const override { return QFontMetricsF(font()).height() + 4.4; }
    QSize sizeHint() const override { return QSize(200, qCeil(exactHeight())); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF exact = exactRect(rect());
        painter.translate(exact.topLeft());
        const double line = exact.height() - 4.4;
        Symbols::draw(painter, QRectF(17.6, 0, 13, line), MemoryKinds::symbol(m_kind), secondaryWhite(), 12.1);
        painter.setFont(font());
        painter.setPen(secondaryWhite());
        painter.drawText(QRectF(17.6 + 13 + 6.6, 0, exact.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                         MemoryKinds::sectionTitle(m_kind));
    }

private:
    MemoryKind m_kind;
};

} // namespace

MemoryPanel::MemoryPanel(double maxHeight, bool inGlass, QWidget* parent)
    : QWidget(parent)
    , m_maxHeight(maxHeight)
    , m_inGlass(inGlass)
{
    setObjectName(QStringLiteral("memoryPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(qRound(headerHeight));
    auto* row = new QHBoxLayout(header);
    // Layouts place whole pixels: the measures are rounded, the same way everywhere.
    row->setContentsMargins(qRound(14.3), 0, qRound(14.3), 0);
    row->setSpacing(qRound(8.8));
    CoworkerMemory& memory = CoworkerMemory::shared();
    auto* back = symbolButton(QStringLiteral("chevron.left"), 13.2, 600, QStringLiteral("Back to the conversation"),
                              QStringLiteral("Esc"), header);
    // The header's buttons are Tab stops, pressed by Space or Return.
    back->setTabStop(true);
    CoworkerMemory::pressedByReturn(back);
    m_back = back;
    connect(back, &QAbstractButton::clicked, &memory, &CoworkerMemory::hideView);
    row->addWidget(back);
    QLabel* title = label(QStringLiteral("Memory"), inter(17.6, AppKitWeight::semibold), primaryWhite(), header);
    title->setAccessibleName(QStringLiteral("Memory"));
    row->addWidget(title);
    m_status = new HeaderStatus(header);
    row->addWidget(m_status);
    row->addStretch(1);
    auto* add = symbolButton(QStringLiteral("plus"), 14.3, 500, QStringLiteral("Add a note"), std::nullopt, header);
    add->setTabStop(true);
    CoworkerMemory::pressedByReturn(add);
    connect(add, &QAbstractButton::clicked, &memory, &CoworkerMemory::newNote);
    row->addWidget(add);
    column->addWidget(header);

    m_empty = new MemoryEmptyNote(this);
    column->addWidget(m_empty);

    m_scroll = MemoryLook::quietScroll(this);
    // The memory's keys scroll it wherever the keyboard is: no Tab stop.
    m_scroll->setFocusPolicy(Qt::ClickFocus);
    m_content = m_scroll->widget();
    // The rows and group headers stand at their measures to the fraction;
    // the editor, a layout of fields, at the nearest whole pixels.
    m_groups = new ExactColumn(m_content);
    m_groups->setMarginsF(QMarginsF(8.8, 0, 8.8, 11));
    column->addWidget(m_scroll);
    column->addStretch(0);

    connect(&memory, &CoworkerMemory::entriesChanged, this, &MemoryPanel::rebuild);
    connect(&memory, &CoworkerMemory::editingChanged, this, &MemoryPanel::rebuild);
    // The header's changes fade when a fold starts or ends.
    connect(&memory, &CoworkerMemory::foldingChanged, this, [this] { refreshStatus(true); });
    connect(&memory, &CoworkerMemory::keyScrollChanged, this, &MemoryPanel::scrollToHighlight);
    rebuild();
}

MemoryPanel::~MemoryPanel()
{
    // Hiding the panel closes the editor, which writes it. The write reloads
    // the entries: a panel going away (with its window, at quit) must not
    // rebuild its rows under a parent that is being torn down.
    disconnect(&CoworkerMemory::shared(), nullptr, this, nullptr);
    if (m_editor) m_editor->finish();
}

void MemoryPanel::setMaxHeight(double height)
{
    m_maxHeight = height;
    fitHeight();
}

void MemoryPanel::focusFirst()
{
    m_back->setFocus(Qt::OtherFocusReason);
}

QList<MemoryRow*> MemoryPanel::rows() const
{
    return m_rows;
}

QString MemoryPanel::statusText() const
{
    return m_status->text();
}

void MemoryPanel::refreshStatus(bool fade)
{
    const CoworkerMemory& memory = CoworkerMemory::shared();
    const auto count = memory.entries().size();
    if (memory.folding()) {
        m_status->setText(QStringLiteral("Noting what’s new…"), inter(13.75), fade);
        m_status->setAccessibleName(m_status->text());
    } else if (count > 0) {
        m_status->setText(QLocale::system().toString(count), inter(14.3), fade);
        m_status->setAccessibleName(count == 1 ? QStringLiteral("1 note")
                                               : QString::number(count) + QStringLiteral(" notes"));
    } else {
        m_status->setText(QString(), inter(14.3), fade);
        m_status->setAccessibleName(QString());
    }
    if (fade && CoworkerMemory::driverRun())
        log(QStringLiteral("memory: the header fades to “%@”"), m_status->text());
}

void MemoryPanel::rebuild()
{
    // Closing an editor writes it and reloads the entries: once more after.
    if (m_rebuilding) {
        m_again = true;
        return;
    }
    m_rebuilding = true;
    bool opened = false;
    QPointer<QWidget> keysWere;
    do {
        m_again = false;
        CoworkerMemory& memory = CoworkerMemory::shared();
        const MemoryEntries& entries = memory.entries();
        const std::optional<QString> editing = memory.editing();
        bool editorStays = false;
        if (m_editor) {
            editorStays = editing == m_editor->entryID() &&
                          std::any_of(entries.cbegin(), entries.cend(),
                                      [this](const MemoryEntry& e) { return e.id == m_editor->entryID(); });
            if (!editorStays) {
                MemoryEditor* leaving = m_editor;
                m_editor = nullptr;
                // Hidden with the keyboard, it would hand it on itself: it
                // keeps it until the row after it takes it.
                if (leaving->isAncestorOf(QApplication::focusWidget()) && !keysWere)
                    keysWere = leaving;
                else
                    leaving->hide();
                leaving->finish();
                leaving->deleteLater();
            }
        }
        m_rows.clear();
        while (QLayoutItem* item = m_groups->takeAt(0)) {
            if (QWidget* widget = item->widget(); widget && widget != m_editor) {
                // A row with the keyboard hands it to the row lit after it,
                // not, as it hides, to the next control of the panel (nor
                // lets go of it, which a reader hears as the row again).
                if (widget->hasFocus() && !keysWere) {
                    keysWere = widget;
                } else if (widget != keysWere) {
                    widget->hide();
                }
                widget->deleteLater();
            }
            delete item;
        }
        for (const MemoryKind kind : MemoryKinds::all) {
            QList<MemoryEntry> group;
            for (const MemoryEntry& entry : entries)
                if (entry.kind == kind) group.append(entry);
            if (group.isEmpty()) continue;
            // Shown at once, so that the list is measured with them.
            auto* header = new GroupHeader(kind, m_content);
            header->show();
            m_groups->addWidgetAfter(header, groupGap);
            for (const MemoryEntry& entry : std::as_const(group)) {
                if (editing == entry.id) {
                    if (!m_editor) {
                        m_editor = new MemoryEditor(entry, m_content);
                        opened = true;
                    }
                    m_groups->addWidgetAfter(m_editor, 0);
                    m_editor->show();
                } else {
                    auto* row = new MemoryRow(entry, m_pointer, m_content);
                    row->setObjectName(QStringLiteral("memoryRow:") + entry.id);
                    row->show();
                    m_groups->addWidgetAfter(row, 0);
                    m_rows.append(row);
                }
            }
        }
        m_empty->setVisible(entries.isEmpty());
        m_scroll->setVisible(!entries.isEmpty());
        refreshStatus(false);
    } while (m_again);
    m_rebuilding = false;
    fitHeight();
    if (keysWere) {
        // Opened, the row's entry gives the keyboard to its editor's field.
        if (opened && m_editor) m_editor->focusFirstField();
        else focusLitRow();
        // With no row lit, the keys act on the list as when the view
        // opened, onto Back.
        if (keysWere->hasFocus() || keysWere->isAncestorOf(QApplication::focusWidget())) focusFirst();
        keysWere->hide();
    }
    // An editor opened low in a long list would have its buttons cut off:
    // the list moves the least that shows it whole, once the scroll area
    // has laid the new content out.
    if (opened)
        QTimer::singleShot(0, this, [this] {
            if (m_editor) m_scroll->ensureWidgetVisible(m_editor, 0, 0);
        });
}

void MemoryPanel::fitHeight()
{
    m_groups->invalidate();
    m_groups->activate();
    const int content = m_groups->heightForWidth(m_content->width() > 0 ? m_content->width() : 420);
    // Taller than the panel, the list scrolls at its full height; fitted
    // to the view, it would squeeze the editor until its buttons overlap.
    m_content->setMinimumHeight(content);
    m_scroll->setFixedHeight(std::min(content, qFloor(m_maxHeight)));
    updateGeometry();
    adjustSize();
}

QSize MemoryPanel::sizeHint() const
{
    const int list = m_scroll->isHidden() ? 0 : m_scroll->height();
    const int empty = m_empty->isHidden() ? 0 : m_empty->heightForWidth(width() > 0 ? width() : 420);
    return QSize(420, qRound(headerHeight) + list + empty);
}

void MemoryPanel::scrollToHighlight()
{
    const std::optional<QString> id = CoworkerMemory::shared().highlight();
    if (!id) return;
    if (m_editor && m_editor->entryID() == *id) m_scroll->ensureWidgetVisible(m_editor, 0, 0);
    for (MemoryRow* row : rows())
        if (row->entry().id == *id) m_scroll->ensureWidgetVisible(row, 0, 0);
    // The highlight moved by key: the keyboard follows it, so that Return
    // opens the lit entry and a reader hears it, rather than Back.
    focusLitRow();
}

void MemoryPanel::focusLitRow()
{
    const std::optional<QString> id = CoworkerMemory::shared().highlight();
    if (!id || !isVisible()) return;
    for (MemoryRow* row : std::as_const(m_rows))
        if (row->entry().id == *id && !row->hasFocus()) row->setFocus(Qt::OtherFocusReason);
}

void MemoryPanel::paintEvent(QPaintEvent*)
{
    if (!m_inGlass) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), glassRadius, glassRadius);
    GlassBackground::paint(painter, this, shape, false);
}

} // namespace corbelia
