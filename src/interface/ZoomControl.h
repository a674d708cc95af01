#pragma once

#include "interface/Glass.h"

#include <QPointer>
#include <vector>

class QTimer;

namespace corbelia {

// The level's text with rolling digits: on a change each character that
// differs (counted from the end, so "99%" and "100%" share their "%", and
// words before a number stay from the start) rolls out while its successor
// rolls in, upwards when the number rises and downwards when it falls; the
// rest stays. With reduced motion the whole text cross-fades instead. The
// text sits in the middle of its box, or against its right edge when asked
// (the palette's status line).
class ZoomLevelText {
public:
    void set(const QString& text, double value, const Animation& animation);
    void paint(QPainter& painter, const QRectF& box, const QFont& font, const QColor& color,
               Qt::Alignment align = Qt::AlignHCenter) const;
    QString text() const { return m_text; }
    bool running() const { return m_progress.running(); }

private:
    // Whether the new text's character i (the old text's j, counted from
    // the end) stays put.
    bool stays(qsizetype i, qsizetype j) const;

    QString m_text, m_old;
    qsizetype m_stay = 0;  // the leading characters both texts share, up to a number
    double m_value = 0;
    bool m_up = true;
    bool m_fade = false;
    Animated m_progress{1};
};

// The shared zoom widget: a glass pill with zoom out, the level (which is
// also the reset button), zoom in, and room for extra items such as fit
// buttons. It holds no state: the owner passes the level and the actions.
class ZoomControl : public GlassPill {
    Q_OBJECT
public:
    struct Config {
        int percent = 100;
        bool canZoomOut = true, canZoomIn = true;
        bool rolls = true;
        bool showsLevel = true;
        QString resetLabel = QStringLiteral("Reset zoom");
        std::optional<QString> resetShortcut;
        TooltipSide tipSide = TooltipSide::top;
        std::optional<QString> unit;
        std::function<void()> zoomOut, reset, zoomIn;
    };
    explicit ZoomControl(const Config& config, QWidget* parent = nullptr);
    void setLevel(int percent, bool canZoomOut, bool canZoomIn);
    void addExtra(QWidget* extra) { addItem(extra); }
    // A step was taken: a reader hears the level it lands on, once, when
    // the level has stopped moving (a glide sets it frame by frame).
    void sayLevelOnceSettled();

    QString levelString() const;

private:
    void applyEnabled();
    Config m_config;
    GlassIconButton* m_out;
    GlassButton* m_level;
    GlassIconButton* m_in;
    ZoomLevelText m_levelText;
    AnimationPump* m_pump;
    QTimer* m_saying = nullptr;
};

// A fit item after the zoom buttons: only its symbol when compact, else
// symbol and title; the tooltip shows the title and shortcut.
class ZoomFitItem : public GlassButton {
    Q_OBJECT
public:
    ZoomFitItem(const QString& title, const QString& symbol, bool active, bool compact,
                const std::optional<QString>& shortcut, TooltipSide tipSide, std::function<void()> action,
                QWidget* parent = nullptr);
    // Symbol alone, or symbol and title, as the room its owner has changes.
    void setCompact(bool compact);

private:
    QString m_title, m_symbol;
    bool m_compact = false;
};

} // namespace corbelia
