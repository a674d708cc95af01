/*
 * Builds the hand-drawn entries of the page options menu and hands them out as plain widgets made
 * without a parent, so the receiver has to take ownership. The search row passes typing to the
 * menu and copies the menu's query back, with guards that keep the two from chasing each other.
 * The font tiles keep no choice of their own: a click is reported through the callback, and
 * another selection shows once the tiles are built again with it. The two text lines are labels of
 * a fixed height that let the mouse through.
 */
#include "pages/tools/PageMenuViews.h"

#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "pages/tools/PageMenu.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace corbelia {

namespace {

QColor primary() { return QColor::fromRgbF(1, 1, 1, 0.95f); }
QColor secondary() { return QColor::fromRgbF(1, 1, 1, 0.72f); }
QColor fieldFill() { return QColor::fromRgbF(1, 1, 1, 0.12f); }
QColor selectedFill() { return QColor::fromRgbF(1, 1, 1, 0.18f); }

// The search row: the glass, the field, and a click anywhere focusing it.
class SearchRow : public QWidget {
public:
    explicit SearchRow(PageMenu& menu)
        : m_field(new QLineEdit(this))
    {
        setObjectName(QStringLiteral("PageMenuSearch"));
        setCursor(Qt::IBeamCursor);
        auto* row = new QHBoxLayout(this);
        // The left margin of 33 is the width the glass is painted into, so the text starts clear
        // of it. Layout margins are whole numbers: 8.8 and 4.4 arrive as 8 and 4.
        row->setContentsMargins(33, 0, 8.8, 4.4);
        row->setSpacing(0);
        m_field->setObjectName(QStringLiteral("PageMenuSearchField"));
        m_field->setFrame(false);
        m_field->setAccessibleName(QStringLiteral("Search actions"));
        m_field->setPlaceholderText(QStringLiteral("Search actions…"));
        m_field->setFont(interFont(14.3, 400));
        // Starts from the menu's present query, so a row built in the middle of a search still
        // shows what was typed.
        m_field->setText(menu.query());
        m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: rgba(255,255,255,0.95); }"));
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::PlaceholderText, secondary());
        m_field->setPalette(palette);
        row->addWidget(m_field, 1);
        // The lambdas hold a guarded pointer because the row may outlive the menu; once the menu
        // is gone they do nothing.
        QPointer<PageMenu> owner(&menu);
        // textEdited reports the user's edits and stays silent on setText, so the write-back from
        // queryChanged below cannot loop into this handler.
        connect(m_field, &QLineEdit::textEdited, this, [owner](const QString& text) {
            if (!owner) return;
            owner->setQuery(text);
            owner->refresh();
        });
        connect(m_field, &QLineEdit::returnPressed, this, [owner] {
            if (owner) owner->runFirstMatch();
        });
        connect(&menu, &PageMenu::queryChanged, m_field, [this, owner] {
            // The comparison matters while typing: setText moves the caret to the end and clears
            // the undo history, even when the text is unchanged.
            if (owner && m_field->text() != owner->query()) m_field->setText(owner->query());
        });
        QPointer<QLineEdit> field(m_field);
        // Focus waits for the next pass of the event loop, which gives the caller time to put the
        // new row into its window. The timer is tied to the field and dies with it.
        QTimer::singleShot(0, m_field, [field] {
            if (field) field->setFocus(Qt::OtherFocusReason);
        });
    }
    QSize sizeHint() const override { return {268, 40}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill stops at 35.2 of the row's 40, which leaves a gap before the entry below.
        const QRectF r(0, 0, width(), 35.2);
        // Rounder at the top, where the row meets the panel's corners.
        const double top = 17.6;
        const double bottom = 11;
        QPainterPath shape;
        shape.moveTo(r.left() + top, r.top());
        shape.lineTo(r.right() - top, r.top());
        // Each corner is a quadratic curve whose control point is the square corner itself, so it
        // leaves one edge and meets the next without a kink.
        shape.quadTo(r.right(), r.top(), r.right(), r.top() + top);
        shape.lineTo(r.right(), r.bottom() - bottom);
        shape.quadTo(r.right(), r.bottom(), r.right() - bottom, r.bottom());
        shape.lineTo(r.left() + bottom, r.bottom());
        shape.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bottom);
        shape.lineTo(r.left(), r.top() + top);
        shape.quadTo(r.left(), r.top(), r.left() + top, r.top());
        p.fillPath(shape, fieldFill());
        Symbols::draw(p, QRectF(0, 0, 33, 35.2), QStringLiteral("magnifyingglass"), secondary(), 11.55);
    }
    // Reached by presses beside the field, such as on the glass; the field handles those on
    // itself.
    void mousePressEvent(QMouseEvent*) override { m_field->setFocus(Qt::MouseFocusReason); }

private:
    QLineEdit* m_field;
};

// Gives both the label painted on a tile and the first word of its accessible name, as in "Serif
// font". The switch has no default label, so a compiler can warn when a new font is left out; a
// value outside the cases falls through to "Default".
QString fontName(PageSettings::Font font)
{
    switch (font) {
    case PageSettings::Font::serif: return QStringLiteral("Serif");
    case PageSettings::Font::mono: return QStringLiteral("Mono");
    case PageSettings::Font::standard: break;
    }
    return QStringLiteral("Default");
}

QFont sampleFace(PageSettings::Font font)
{
    switch (font) {
    case PageSettings::Font::serif: {
        QFont f(displaySerifFamily());
        f.setPixelSize(26);
        f.setWeight(QFont::Light);
        return f;
    }
    case PageSettings::Font::mono: return monoFont(false, false, 26.4);
    case PageSettings::Font::standard: break;
    }
    // A default-constructed QFont is the application's font, shown here at the sample size.
    QFont f = QFont();
    f.setPixelSize(26);
    return f;
}

class FontTile : public QAbstractButton {
public:
    FontTile(PageSettings::Font font, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_font(font)
        , m_selected(selected)
    {
        setObjectName(QStringLiteral("PageFontTile"));
        setAccessibleName(fontName(font) + QStringLiteral(" font"));
        // One of three, the chosen one checked: read as a radio button.
        // The page's settings decide which, so a click does not flip it.
        setCheckable(true);
        setAutoExclusive(true);
        setChecked(selected);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(73);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.4);
        const QRectF r(rect());
        // Selection wins over hover, and a disabled tile shows no hover. The transparent case
        // skips drawing altogether.
        const QColor fill = m_selected ? selectedFill() : (underMouse() && isEnabled() ? fieldFill() : QColor(Qt::transparent));
        if (fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 11, 11);
        }
        const double scale = isDown() ? 0.96 : 1.0;
        // Scaling happens about the tile's centre: move the centre to the origin, shrink, move
        // back. The background is already drawn by now, so a press shrinks the lettering alone.
        p.translate(r.center());
        p.scale(scale, scale);
        p.translate(-r.center());
        p.setFont(sampleFace(m_font));
        p.setPen(primary());
        // The sample is aligned to the bottom of a box from 10 to 44, so faces of different
        // heights end on the same edge above the name at 48.4.
        p.drawText(QRectF(0, 10, width(), 34), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Ag"));
        p.setFont(interFont(13.2, 400));
        p.setPen(m_selected ? primary() : secondary());
        p.drawText(QRectF(0, 48.4, width(), 18), Qt::AlignHCenter | Qt::AlignTop, fontName(m_font));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    // The base class would toggle the check mark on a click. Left empty, a click still emits
    // clicked() while the mark stays in step with m_selected, which the painting reads.
    void nextCheckState() override {}

private:
    PageSettings::Font m_font;
    bool m_selected;
};

class FontTiles : public QWidget {
public:
    FontTiles(PageSettings::Font selected, bool enabled, std::function<void(PageSettings::Font)> pick)
    {
        setObjectName(QStringLiteral("PageFontTiles"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 4.4);
        row->setSpacing(4.4);
        for (const PageSettings::Font font : {PageSettings::Font::standard, PageSettings::Font::serif, PageSettings::Font::mono}) {
            auto* tile = new FontTile(font, font == selected, this);
            tile->setEnabled(enabled);
            // Every tile keeps its own copy of the callback and its font. The callback also runs
            // for the tile that is already selected; the test is for an empty std::function, which
            // throws when called.
            connect(tile, &QAbstractButton::clicked, this, [pick, font] {
                if (pick) pick(font);
            });
            row->addWidget(tile, 1);
        }
    }
    QSize sizeHint() const override { return {268, 78}; }
};

class Line : public QLabel {
public:
    Line(const QString& text, double size, double height, QMargins margins)
        : QLabel(text)
        , m_height(height)
    {
        QFont f = interFont(size, 400);
        setFont(f);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, secondary());
        setPalette(palette);
        setContentsMargins(margins);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {268, static_cast<int>(std::ceil(m_height))}; }

private:
    double m_height;
};

} // namespace

QWidget* PageMenuViews::searchField(PageMenu& menu)
{
    return new SearchRow(menu);
}

QWidget* PageMenuViews::fontTiles(PageSettings::Font selected, bool enabled, std::function<void(PageSettings::Font)> pick)
{
    return new FontTiles(selected, enabled, std::move(pick));
}

QWidget* PageMenuViews::wordsLine(const QString& text)
{
    auto* line = new Line(text, 13.2, 8.8 + 18 + 4.4, QMargins(9, 9, 9, 4));
    line->setObjectName(QStringLiteral("PageMenuWords"));
    return line;
}

QWidget* PageMenuViews::noResultsLine(const QString& text)
{
    auto* line = new Line(text, 15.4, 35.2, QMargins(9, 0, 9, 0));
    line->setObjectName(QStringLiteral("PageMenuNoResults"));
    line->setAlignment(Qt::AlignCenter);
    return line;
}

} // namespace corbelia
