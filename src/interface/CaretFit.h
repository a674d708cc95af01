#pragma once

#include "interface/TextOverlay.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QTimer;

namespace corbelia {

// Text editing that looks and behaves alike across the application: rich
// text views get a caret as tall as the typing font (solid while it moves,
// blinking once it rests), line edits get a caret and selection that suit
// their text colour, and a click outside the line edit being edited ends
// its editing. Main thread only.
class CaretFit {
public:
    // The fitted caret, a child of the text view's viewport.
    class Caret : public QWidget, public TextOverlay {
    public:
        // As the system numbers them: automatic blinks, visible is steady.
        enum class DisplayMode { automatic = 0, hidden = 1, visible = 2 };
        explicit Caret(QWidget* parent);
        DisplayMode displayMode() const { return m_mode; }
        void setDisplayMode(DisplayMode mode);
        QColor color() const { return m_color; }
        void setColor(const QColor& color);
        // The caret line: x, y and height, a width of 0.
        QRectF frame() const { return m_frame; }
        void setFrame(const QRectF& frame);
        // The pending return to blinking.
        QTimer* settle() const { return m_settle; }
        // The blinking's timer: running while the caret blinks.
        const QTimer* blink() const { return m_blink; }
        // Whether the bar is drawn now (blinking turns it off and on).
        bool lit() const;

        static constexpr double barWidth = 2;

    protected:
        void paintEvent(QPaintEvent*) override;

    private:
        DisplayMode m_mode = DisplayMode::automatic;
        QColor m_color;
        QRectF m_frame;
        QTimer* m_settle;
        QTimer* m_blink;
        bool m_blinkOn = true;
    };

    // What the page editor tells the caret fitter about its own text view.
    struct PageHooks {
        std::function<bool(const QWidget*)> isPageTextView;
        // A table, picture or embed block begins the paragraph at `position`.
        std::function<bool(const QWidget*, int position)> blockBeginsParagraph;
        // The page's paragraph font for the text view's page look.
        std::function<QFont(const QWidget*)> paragraphFont;
    };
    static PageHooks& pageHooks();

    // Fits the caret of a QTextEdit or QPlainTextEdit; cheap to call as
    // often as wanted (it changes only what differs).
    static void fit(QWidget* textView);
    // Calls fit whenever the text view's cursor, selection, text, focus,
    // scrolling or size change.
    static void follow(QWidget* textView);
    static Caret* caret(const QWidget* textView);
    // The caret's line rectangle in the viewport's coordinates, or none.
    static std::optional<QRectF> caretRect(const QWidget* textView);
    // The caret for a line rectangle and a typing font's ascender and
    // descender (negative below the baseline); `replaced` aligns it with
    // the line's top.
    static QRectF caretFrame(const QRectF& line, double ascender, double descender, bool replaced);

    // Keeps an overlay above the text view's own content views without
    // reordering overlays among themselves.
    static void raiseIndicators(QWidget* overlay, QWidget* textView);
    // The topmost visible overlay at a point of the viewport, not the caret.
    static QWidget* topOverlay(const QPointF& point, const QWidget* textView);

    // Installs the window watch and the click watch for the whole
    // application (the entry calls it once).
    static void install();
    // A window became the active one: watch its focus.
    static void noticeTextView(QWidget* window);
    static void watch(QWidget* window);
    static const QHash<const QWidget*, QMetaObject::Connection>& watches();
    static void fitFieldEditor(QWidget* window);
    static void tintFieldEditor(QLineEdit* field, QWidget* window);
    // A left press at `point` of `window`: ends the editing of the line
    // edit being edited there when the press is outside it.
    static void endEditingOnOutsideClick(QWidget* window, const QPointF& point);
    static void endEditing(QWidget* window, QLineEdit* field);
};

} // namespace corbelia
