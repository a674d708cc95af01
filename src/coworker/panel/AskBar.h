#pragma once

#include <QTextEdit>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace corbelia {

class PanelButton;

// One chip of the ask bar: a glyph, a title (at most 220 wide), an
// optional detail and the cross that leaves its content out.
class TokenChip : public QWidget {
    Q_OBJECT
public:
    using Glyph = std::function<void(QPainter&, const QRectF&)>;
    TokenChip(const QString& title, const std::optional<QString>& detail, Qt::TextElideMode truncation,
              std::function<void()> remove, Glyph glyph, QWidget* parent = nullptr);
    QSizeF sizeF() const;
    QSize sizeHint() const override;
    const QString& title() const { return m_title; }
    const std::optional<QString>& detail() const { return m_detail; }
    // The cross that leaves the chip's content out, a Tab stop.
    PanelButton* cross() const;
    // The quote chip's words: runs of white space as one space, trimmed,
    // 46 characters and "…" from 49 on, in curly quotes.
    static QString quoteTitle(const QString& selection);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString m_title;
    std::optional<QString> m_detail;
    Qt::TextElideMode m_truncation;
    Glyph m_glyph;
    PanelButton* m_cross;
};

// The ask field: the coworker's draft, Return sends it. Its lines stand
// 26.4 apart, the ink of each centred on its line, with 4.4 above the
// first and below the last.
class AskField : public QTextEdit {
    Q_OBJECT
public:
    explicit AskField(QWidget* parent = nullptr);
    // The field's height when it is `width` wide, for this text.
    double heightAt(double width) const;
    // The draft, with every line on the field's pitch.
    void setDraft(const QString& text);
    // The prompt shown while the field is empty.
    void setPrompt(const QString& prompt);
    const QString& prompt() const { return m_prompt; }
    static constexpr double onePitch = 35.2;
    static constexpr double pitch = 26.4;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void pitchLines();
    QString m_prompt;
    // Up, Down, Escape, Return and Tab steer a mention being typed.
    static bool mentionKey(const QKeyEvent& key);
};

// The bar at the top of the coworker's panel: the chips of what goes with
// the next request, the ask field, and Continue, New conversation and the
// earlier conversations. It keeps nothing: it is rebuilt from the model.
class AskBar : public QWidget {
    Q_OBJECT
public:
    explicit AskBar(double maxThread, QWidget* parent = nullptr);
    AskField* field() const { return m_field; }
    // The area the chips and the field scroll in once they outgrow it.
    double heightAt(double width) const;
    void setMaxThread(double maxThread);
    QString prompt() const;
    QList<TokenChip*> chips() const { return m_chips; }
    PanelButton* continueButton() const { return m_continue; }
    PanelButton* newButton() const { return m_new; }
    PanelButton* historyButton() const { return m_history; }
    // What Tab reaches in the bar, in the order drawn: the chips' crosses,
    // the field, then Continue, New conversation and the earlier ones.
    QList<QWidget*> tabStops() const;
    void focusField();
    // The area's greatest height before it scrolls.
    double areaLimit() const;

Q_SIGNALS:
    void grew();

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void rebuildChips();
    void refresh();
    void followMention();
    void layoutParts();
    double tokenHeight(double width) const;
    void placeTokens(double width);

    double m_maxThread;
    QScrollArea* m_scroll;
    QWidget* m_tokens;
    AskField* m_field;
    QList<TokenChip*> m_chips;
    PanelButton* m_continue;
    PanelButton* m_new;
    PanelButton* m_history;
};

} // namespace corbelia
