#pragma once

#include "viewers/text/Highlight.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QPointer>
#include <climits>
#include <optional>
#include <vector>

class QPlainTextDocumentLayout;
class QSyntaxHighlighter;

namespace corbelia {

// The line starts of a text: 0, then one past every "\n"; carriage returns
// alone start no line, and a text ending in "\n" has an empty last line.
// Kept up to date edit by edit.
struct LineIndex {
    std::vector<int> starts{0};

    static LineIndex of(const QString& text);
    // The zero-based line holding `offset`; past the end, the last line.
    int line(int offset) const;
    // After an edit of `edited` (location, length in the new text) that
    // changed the length by `delta`.
    void update(const QString& text, int location, int length, int delta);
    int count() const { return int(starts.size()); }
};

class LineNumbers;

// The text view in which plain text and source are shown and edited: syntax
// colouring recomputed after edits and held in the layout only (never in the
// text, the undo stack or a saved file), a line index, the ruler of line
// numbers beside it, and indentation keys that follow the file's own
// indentation. Main thread only; long texts are coloured on the pool.
class CodeTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeTextView(QWidget* parent = nullptr);
    ~CodeTextView() override;

    static constexpr int colourLimit = 120000;
    static constexpr int backgroundFrom = 30000;

    void setLanguage(std::optional<Highlight::Language> language);
    std::optional<Highlight::Language> language() const { return m_language; }
    void setFontSize(double size);
    double fontSize() const { return m_fontSize; }
    void setWraps(bool wraps);
    bool wraps() const { return m_wraps; }
    QFont codeFont() const;
    // Every line of the layout, wrapped ones included, is this tall, with
    // its glyphs centred in it.
    double lineHeight() const { return m_fontSize * 1.1 * 1.65; }

    // Font, line height and ink over the whole text, then colours again.
    void applyStyle();
    // Asks for the colours to be recomputed (the host debounces typing).
    void recolour();
    static std::vector<Highlight::Run> spans(const QString& text, std::optional<Highlight::Language> language);
    void apply(const std::vector<Highlight::Run>& runs, int length);
    const std::vector<Highlight::Run>& colours() const { return m_colours; }
    int colouring() const { return m_colouring; }

    const LineIndex& lines() const { return m_lines; }
    // The text as typed, each break between lines as "\n": unlike
    // toPlainText(), a no-break space or a line separator stays itself.
    QString text() const;
    LineNumbers* ruler() const { return m_ruler; }
    // The viewer's ground, behind the text and its line numbers.
    void setGround(const QColor& ground);

    // The file's own indentation: a tab, four spaces or two spaces.
    QString indentUnit() const;
    // The whole lines the selection touches, as (start, length).
    std::pair<int, int> selectedLineRange() const;
    void shiftLines(std::pair<int, int> range, bool indent);
    // Where the layout puts a block, and how far the text is scrolled.
    using QPlainTextEdit::blockBoundingGeometry;
    using QPlainTextEdit::contentOffset;
    // The top of a line's first fragment in viewport coordinates.
    double lineTop(int line) const;
    // The line shown at the viewport's `y`.
    int lineAt(double y) const;
    // Scrolls so that the line's top lies `below` under the visible top, to
    // the nearest whole line of the layout (the view scrolls by lines).
    void scrollToLine(int line, double below);
    // Scrolls so that the text at `position` sits a third of the way down.
    void scrollToThird(int position);
    // Brings `position` into view a third of the way down unless its line
    // already lies inside the visible area less a band at top and bottom of
    // min(12 % of its height, 52.8).
    void revealInBand(int position);

    // The find keys: Ctrl+F shows the find, Ctrl+G and Shift+Ctrl+G step it,
    // Ctrl+Alt+F asks for replacing. They are taken only while a host
    // listens to `finderAction`.
    enum class FinderAction { showFind = 1, next = 2, previous = 3, showReplace = 12 };
    static std::optional<FinderAction> finderActionFor(int key, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    void edited();
    void finderAction(FinderAction action);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class LineNumbers;
    friend class CodeColours;
    void didEdit(int location, int removed, int added);
    bool takesFinderKey(const QKeyEvent* event) const;
    void insertNewline();
    // A point of the viewport moved into the glyphs of the line whose height
    // it falls in: the text system only hits a line over its glyphs.
    QPointF ontoGlyphs(QPointF point) const;
    QMouseEvent onGlyphs(const QMouseEvent* event) const;

    std::optional<Highlight::Language> m_language;
    double m_fontSize = 13;
    bool m_wraps = true;
    LineIndex m_lines;
    std::vector<Highlight::Run> m_colours;
    int m_colouredLength = 0;
    // Since the last application: the first edited offset, and the fewest
    // units left after an edit's end; none is INT_MAX.
    int m_touchedFrom = INT_MAX;
    int m_untouchedTail = INT_MAX;
    int m_edits = 0;
    int m_colouring = 0;
    bool m_applying = false;
    QSyntaxHighlighter* m_highlighter = nullptr;
    QPlainTextDocumentLayout* m_layout = nullptr;
    LineNumbers* m_ruler = nullptr;
};

// The ruler of line numbers beside a code text view.
class LineNumbers : public QWidget {
    Q_OBJECT
public:
    explicit LineNumbers(CodeTextView* text);
    double thickness() const;
    // The numbers over the ruler's `area`, each with its trailing x and the
    // baseline it shares with the first line of its text.
    struct Label {
        int number;
        double right;
        double baseline;
    };
    std::vector<Label> labels(const QRect& area) const;
    void refit();
    void setGround(const QColor& ground);
    void setFirstNumber(int first);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<CodeTextView> m_text;
    QColor m_ground = Qt::white;
    int m_firstNumber = 1;
};

} // namespace corbelia
