#pragma once

#include "coworker/panel/AnswerRuns.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <memory>

class QLabel;
class QPainter;
class QTextDocument;

namespace corbelia {

class LinkStop;

// A view of the answer that takes the width it is given and answers the
// height it then needs; the answer's views stack and wrap by it.
class AnswerPiece : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual double heightAt(double width) const = 0;
    // The width it takes on one unlimited line.
    virtual double idealWidth() const = 0;
    // Whether its text can be selected (once the turn has ended).
    virtual void setSelectable(bool) {}
};

// A link to a library item inside an answer: its icon, its current title
// (or the page alone) on a faint rounded fill; a click opens it beside what
// is on screen, with Ctrl in its place. A Tab stop, ringed while it holds
// the keyboard and opened by Space, Return or Enter.
class ItemChip : public QAbstractButton {
    Q_OBJECT
public:
    ItemChip(const AnswerRun& run, double size, bool tight, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSizeF sizeF() const;
    // "Open <title>[ at page N] beside", or the link's label for an item
    // that is not there.
    QString tooltipText() const;
    const AnswerRun& run() const { return m_run; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void open();
    // The keys held with the click that opens it; none from the keyboard.
    std::optional<Qt::KeyboardModifiers> m_clickKeys;
    QString shownTitle() const;
    std::optional<QString> pageText() const;
    AnswerRun m_run;
    double m_size;
    bool m_tight;
    bool m_hover = false;
};

// One piece of running text of an answer: one wrapped text with styled runs
// and links when it names no library item, else a flow of words and item
// chips. Fonts are made at `size` x 1.1, lines `lineHeight` x that apart.
class InlineFlow : public AnswerPiece {
    Q_OBJECT
public:
    InlineFlow(const QString& text, double size, double lineHeight, bool bold, const QColor& ink,
               QWidget* parent = nullptr);
    double heightAt(double width) const override;
    double idealWidth() const override;
    void setSelectable(bool on) override;
    const QString& text() const { return m_text; }
    // The rich text shown in text mode.
    QString html() const;
    static QFont runFont(const AnswerRun& run, double size);
    // What a reader reads of it, in the order drawn: stretches of plain
    // words, and between them the link stops and item chips that stand for
    // the rest.
    struct ReadPart {
        QString words;
        QWidget* control = nullptr;
    };
    QList<ReadPart> readingOrder() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    struct Piece {
        AnswerRun run; // a word of a text run, or an item
        QSizeF size;
        ItemChip* chip = nullptr;
        int from = -1;      // the run it was cut from
        LinkStop* stop = nullptr; // the keyboard's stop of its link
    };
    QList<QRectF> frames(double width) const;
    int pieceAt(const QPointF& point) const;
    // The text mode's words laid out as its label lays them out, at `width`
    // (unlimited when negative): for its one-line width and for the faint
    // line under its links, which rich text cannot colour apart.
    QTextDocument& laidOut(double width) const;
    void paintLinkLines(QPainter& p) const;
    // Where each link's words stand, line by line, at the present width.
    void placeStops();
    void paintRing(QPainter& p) const;

    QString m_text;
    double m_size;
    double m_lineHeight;
    QColor m_ink;
    double m_lineSpacing;
    QList<AnswerRun> m_runs;
    QLabel* m_label = nullptr;
    mutable int m_measuredWidth = -1;
    mutable double m_measuredHeight = 0;
    mutable std::unique_ptr<QTextDocument> m_layout;
    bool m_hasLinks = false;
    QList<Piece> m_pieces;
    // The web links' Tab stops, in the order the links are drawn.
    QList<LinkStop*> m_stops;
};

// The text of a code block: one line per line, never wrapped.
class CodeText : public AnswerPiece {
    Q_OBJECT
public:
    explicit CodeText(const QString& code, QWidget* parent = nullptr);
    double heightAt(double) const override;
    double idealWidth() const override;
    void setSelectable(bool on) override;
    static QFont codeFont();

private:
    QLabel* m_label;
};

} // namespace corbelia
