#pragma once

#include "interface/Animated.h"
#include "interface/SmallViews.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QLineEdit;
class QVariantAnimation;

namespace corbelia {

class AnimationPump;
class GlassField;

// The small views the first-run pages are made of. None of them reads the
// flow: what they show arrives as values and closures.

// The colour `t` of the way from `from` to `to` (an animated tick).
QColor mixColor(const QColor& from, const QColor& to, double t);

// Text that wraps to the width it is given and is as tall as its lines,
// never cut, with extra space between lines; at most `maxLines` lines when
// set, the last one ending in an ellipsis. Read out as its text.
class WrappedText : public QWidget {
    Q_OBJECT
public:
    WrappedText(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment,
                QWidget* parent = nullptr);
    void setText(const QString& text);
    // A page's title: a heading to assistive technologies.
    void readAsHeading();
    // The same, the old text rising out as the new one rises in.
    void rollTo(const QString& text);
    bool rolling() const { return m_roll.running(); }
    const QString& text() const { return m_text; }
    void setColor(const QColor& color);
    void setLineSpacing(double spacing);
    void setMaxLines(int lines);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawLines(QPainter& painter, const QString& text, const QRectF& box, const QColor& color) const;
    QString m_text;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_alignment;
    double m_lineSpacing = 0;
    int m_maxLines = 0;
    SwapTextFace m_roll;
    AnimationPump* m_pump = nullptr;
};

// Fades `block` in once it first comes on screen: 0.3 s ease-out after
// (order × 0.1 + 0.1) s, both times the slow-motion factor. A fade only,
// with reduced motion too.
void staggerIn(QWidget* block, int order);

// Shows and hides a widget with a fade of a fixed 0.15 s, not slowed down
// with the rest, on the clock every animation reads. A widget fading out
// takes no more clicks.
class ShowFade : public QObject {
    Q_OBJECT
public:
    explicit ShowFade(QWidget* widget);
    // Shown, or on its way in; a widget fading out counts as gone.
    bool shown() const { return m_shown; }
    bool fading() const { return m_opacity.running(); }
    void setShown(bool shown, bool animated);

private:
    void settle();
    QWidget* m_widget;
    QGraphicsOpacityEffect* m_effect;
    Animated m_opacity{1};
    AnimationPump* m_pump;
    bool m_shown = true;
};

// The initial of the person's name in a circle; a new initial rolls in as
// the person types.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(const QString& name, double size, QWidget* parent = nullptr);
    void setName(const QString& name);
    // The first character of the name trimmed of spaces and tabs, upper-cased
    // (which may make it longer: "ß" gives "SS"); "?" for an empty name.
    static QString initial(const QString& name);
    static double letterSize(double size) { return size * 0.42 * 1.1; }
    QString letter() const { return m_letter.text(); }
    bool rolling() const { return m_letter.running(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SwapTextFace m_letter;
    double m_size;
    AnimationPump* m_pump;
};

// The four-stage bar in each page's header.
class Progress : public QWidget {
    Q_OBJECT
public:
    explicit Progress(int at, QWidget* parent = nullptr);
    // Grows or shrinks the fill to the new stage, starting `delay` seconds
    // from now.
    void setAt(int at, double delay = 0);
    int at() const { return m_at; }
    double fill() const { return m_fill.value(); }
    bool moving() const { return m_fill.running(); }
    static double fillWidth(int at) { return 14.0 * (at + 1); }
    // "Step 1 of 4" at stage 0.
    static QString label(int at);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_at;
    Animated m_fill;
    AnimationPump* m_pump;
};

// A labelled text field on the glass field chrome; Return runs `submit`.
class Field : public QWidget {
    Q_OBJECT
public:
    Field(const QString& label, const QString& text, std::function<void(const QString&)> edited,
          std::function<void()> submit, QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    void setText(const QString& text);

private:
    QLineEdit* m_edit;
};

// A reader's press on a row of the first run is a click, as Space is: a
// button's own toggle for readers flips its check without a click, so the
// flow never heard of it. The row reads with `role`, checked while `on`
// says so (what the flow holds).
void pressesAsClick(QAbstractButton* row, QAccessible::Role role, std::function<bool()> on);

// One choice of a group: a symbol, a title and a detail of at most two
// lines, ticked by a blue border and wash; a radio button to assistive
// technologies.
class OptionRow : public QAbstractButton {
    Q_OBJECT
public:
    OptionRow(const QString& symbol, const QString& title, const QString& detail, bool on, bool compact,
              std::function<void()> action, QWidget* parent = nullptr);
    void setOn(bool on);
    bool on() const { return m_on; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    void place();
    QString m_symbol;
    bool m_on;
    bool m_compact;
    bool m_hover = false;
    WrappedText* m_title;
    WrappedText* m_detail;
    Animated m_tick;
    AnimationPump* m_pump;
};

// A symbol, then a sentence that wraps under itself.
class Point : public QWidget {
    Q_OBJECT
public:
    Point(const QString& symbol, QWidget* text, QWidget* parent = nullptr);
    static QFont textFont();
    static QColor color() { return {0x48, 0x48, 0x4a}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
};

} // namespace corbelia
