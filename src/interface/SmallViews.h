#pragma once

#include "interface/Animated.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QEvent;
class QPainter;

namespace corbelia {

class AnimationPump;

// The pointing hand over a clickable widget while it is enabled and `on`.
void handCursor(QWidget* widget, bool on);

// A heading mark ("heading.N" draws "HN") or a symbol of the symbol table;
// anything else draws nothing.
std::optional<int> headingLevel(const QString& name);
void drawSymbolOrMark(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, double size);

// Text that rolls when it changes: the new text rises into place from one
// line below while the old rises out; with reduced motion they cross-fade.
// Drawn by its owner (a menu row) or by the SwapText widget.
class SwapTextFace {
public:
    void setText(const QString& text);
    // Shows the text as it stands, without rolling.
    void settle()
    {
        m_old.clear();
        m_in.jump(0);
        m_out.jump(1);
    }
    QString text() const { return m_text; }
    void paint(QPainter& painter, const QRectF& line, const QFont& font, const QColor& color) const;
    // The same roll for text that is not one left-aligned line (a centred
    // letter, wrapped lines): `draw` paints one text into a box in a colour,
    // and the texts move by the band's height.
    using DrawText = std::function<void(QPainter&, const QString& text, const QRectF& box, const QColor& color)>;
    void paint(QPainter& painter, const QRectF& band, const QColor& color, const DrawText& draw) const;
    bool running() const { return m_in.running() || m_out.running(); }

private:
    QString m_text;
    QString m_old;
    Animated m_in{0};   // t of the new text: 1 (below) to 0
    Animated m_out{1};  // t of the old text: 0 to 1 (above)
};

// A symbol that morphs when it changes: the old one shrinks and fades, the
// new one grows in.
class SwapIconFace {
public:
    void setSymbol(const QString& symbol);
    // Shows the symbol as it stands, without morphing.
    void settle()
    {
        m_old.clear();
        m_in.jump(0);
        m_out.jump(1);
    }
    QString symbol() const { return m_symbol; }
    void paint(QPainter& painter, const QRectF& box, const QColor& color, double size) const;
    // The same morph for a symbol drawn its own way (in two colours, say):
    // `draw` paints one symbol into the box.
    using DrawSymbol = std::function<void(QPainter&, const QString& symbol, const QRectF& box)>;
    void paint(QPainter& painter, const QRectF& box, const DrawSymbol& draw) const;
    bool running() const { return m_in.running() || m_out.running(); }

private:
    QString m_symbol;
    QString m_old;
    Animated m_in{0};
    Animated m_out{1};
};

class SwapText : public QWidget {
    Q_OBJECT
public:
    explicit SwapText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_face.text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SwapTextFace m_face;
    QFont m_font;
    QColor m_color;
    AnimationPump* m_pump;
};

class SwapIcon : public QWidget {
    Q_OBJECT
public:
    explicit SwapIcon(const QString& symbol, const QColor& color, double size, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SwapIconFace m_face;
    QColor m_color;
    double m_size;
    AnimationPump* m_pump;
};

} // namespace corbelia
