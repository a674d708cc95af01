/*
 * Lays out the find capsule, a row with field and count followed by three buttons, and passes the
 * user's input on through callbacks. The callbacks are tested when they are used, so the owner can
 * fill them in after construction or leave them empty. Text from the owner comes in through
 * showQuery and setCount, which do not trigger the edit callback.
 */
#include "interface/FindBarChrome.h"

#include "interface/Accessibility.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace corbelia {

namespace {

// The field row: magnifier, field and count, one item of the capsule.
class FieldRow : public QWidget {
public:
    explicit FieldRow(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The parts add up to 309.8, rounded up to 310. The layout fills exactly that in whole pixels:
    // 37 left margin, 185 field, 9 spacing, 75 count and 4 right margin.
    QSize sizeHint() const override
    {
        // 13.2 inset, glyph, 8.8, field 184.8, 8.8, count 74.8, 4.4 inset.
        return {static_cast<int>(std::ceil(13.2 + 15 + 8.8 + 184.8 + 8.8 + 74.8 + 4.4)), 44};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Painted straight onto the row, not held by the layout. The layout's left margin keeps
        // this space free, so the two have to change together.
        Symbols::draw(p, QRectF(13.2, 0, 15, height()), QStringLiteral("magnifyingglass"),
                      QColor::fromRgbF(1, 1, 1, 0.62f), 13.75);
    }
};

} // namespace

FindBarChrome::FindBarChrome(const QString& prompt, QWidget* parent)
    : GlassPill(false, false, parent)
{
    setObjectName(QStringLiteral("FindBar"));
    auto* row = new FieldRow(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(static_cast<int>(13.2 + 15 + 8.8), 0, 4, 0);
    layout->setSpacing(9);
    m_field = glassField(prompt, row);
    m_field->setObjectName(QStringLiteral("FindBarField"));
    m_field->setFixedWidth(185);
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    m_count = new QLabel(row);
    m_count->setObjectName(QStringLiteral("FindBarCount"));
    QFont count = interFont(13.2, 400);
    m_count->setFont(count);
    // A fixed width keeps the field and buttons in place while the count grows from 1/9 to 10/120.
    m_count->setFixedWidth(75);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.62f));
    m_count->setPalette(countPalette);
    layout->addWidget(m_count);
    addItem(row);

    // textEdited is raised by the user's edits and not by setText, so a phrase put in by showQuery
    // does not come back as a new query.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (queryEdited) queryEdited(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // The signal carries no modifiers, so Shift is read from the application: Shift+Return
        // steps back, Return forward.
        const bool back = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
        if (step) step(back ? -1 : 1);
        // Taken back after the step, whatever the callback did with the focus, so that Return can
        // be pressed repeatedly.
        m_field->setFocus(Qt::OtherFocusReason);
    });
    addItem(new GlassIconButton(QStringLiteral("chevron.up"), QStringLiteral("Previous match"), 32 / 1.1, 32 / 1.1,
                                13.6 / 1.1, false, QStringLiteral("⇧⌘G"), TooltipSide::bottom, [this] {
                                    if (step) step(-1);
                                }));
    addItem(new GlassIconButton(QStringLiteral("chevron.down"), QStringLiteral("Next match"), 32 / 1.1, 32 / 1.1,
                                13.6 / 1.1, false, QStringLiteral("⌘G"), TooltipSide::bottom, [this] {
                                    if (step) step(1);
                                }));
    // Clicking runs `done`, while the Escape key in the field goes through the separate `escape`
    // callback in eventFilter.
    addItem(new GlassIconButton(QStringLiteral("xmark"), QStringLiteral("Done"), 32 / 1.1, 32 / 1.1, 13.6 / 1.1, false,
                                QStringLiteral("Esc"), TooltipSide::bottom, [this] {
                                    if (done) done();
                                }));
    resize(sizeHint());
}

// The parent owns the returned field. Typed text takes its colour from the style sheet and the
// prompt from the palette, so a change of tone has to touch both.
QLineEdit* FindBarChrome::glassField(const QString& prompt, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(prompt);
    field->setAccessibleName(prompt);
    field->setFont(interFont(14.3, 400));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: rgba(255,255,255,0.96); }"));
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.62f));
    field->setPalette(palette);
    return field;
}

void FindBarChrome::showQuery(const QString& query)
{
    // setText moves the cursor to the end and clears the undo history. Skipping it for an equal
    // phrase keeps the cursor in place when the model echoes back a letter typed in the middle.
    if (m_field->text() != query) m_field->setText(query);
}

void FindBarChrome::setCount(const QString& shown, const QString& spoken, bool hiddenFromAccessibility)
{
    m_count->setText(shown);
    // The label can show 3/12 while its accessible name is "3 of 12"; when hidden, the name passed
    // on is empty.
    Accessibility::rename(m_count, hiddenFromAccessibility ? QString() : spoken);
}

void FindBarChrome::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void FindBarChrome::showEvent(QShowEvent* event)
{
    GlassPill::showEvent(event);
    QPointer<QLineEdit> field(m_field);
    // Focus waits for the next turn of the event loop, once the show has been dealt with. The
    // timer is dropped if the bar is destroyed first, and the guarded pointer covers a field that
    // has gone by itself.
    QTimer::singleShot(0, this, [field] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

bool FindBarChrome::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested before the cast, which is valid for key events alone. Returning
    // true keeps Escape from the line edit; with no `escape` set, the base class decides.
    if (watched == m_field && event->type() == QEvent::KeyPress && escape &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        escape();
        return true;
    }
    return GlassPill::eventFilter(watched, event);
}

} // namespace corbelia
