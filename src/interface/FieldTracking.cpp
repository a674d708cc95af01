/*
 * Holds the letter spacing of a text field at a given value through a probe, a click-through
 * widget that covers its host. From the event loop the probe looks for an editable widget under
 * its centre, attaches to it and applies the spacing, then applies it again as the text or focus
 * changes. It lets go and searches again when it or the field moves to another window. Line edits
 * are spaced through their font, text views through their document and typing format.
 */
#include "interface/FieldTracking.h"

#include "interface/TextViewParts.h"
#include "interface/WindowServices.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <cmath>
#include <vector>

namespace corbelia {

namespace {

// Walks the whole tree and lets later matches overwrite earlier ones, so a child wins over its
// parent and a later sibling over an earlier one. Hidden branches are skipped, except that a
// hidden window may still be the starting point.
void findIn(QWidget* view, const QPointF& point, QWidget*& found)
{
    if (view->isHidden() && !view->isWindow()) return;
    if (isEditableText(view) && WindowServices::windowFrame(view).contains(point)) found = view;
    for (QObject* child : view->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) findIn(w, point, found);
}

QTextCharFormat kernFormat(double kern)
{
    QTextCharFormat f;
    f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.setFontLetterSpacing(kern);
    return f;
}

// `unsetCounts` decides about a format with no spacing of its own. A run in a document then
// follows the default font and passes; the typing format does not, so it gets the spacing set
// outright.
bool formatKerned(const QTextCharFormat& f, double kern, bool unsetCounts)
{
    if (!f.hasProperty(QTextFormat::FontLetterSpacing)) return unsetCounts;
    return f.fontLetterSpacingType() == QFont::AbsoluteSpacing && f.fontLetterSpacing() == kern;
}

} // namespace

QWidget* FieldTracking::find(QWidget* content, const QPointF& point)
{
    QWidget* found = nullptr;
    if (content) findIn(content, point, found);
    return found;
}

FieldTracking::Probe::Probe(QWidget* host, double kern)
    : QWidget(host)
    , m_kern(kern)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
    lower();
    m_window = window();
    later();
}

FieldTracking::Probe::~Probe()
{
    detach();
}

void FieldTracking::Probe::setKern(double kern)
{
    m_kern = kern;
    later();
}

// Waits for the event loop, so a field built after the probe in the same turn can still be found.
// Repeated calls just queue more passes, which change nothing once the field is attached and
// spaced.
void FieldTracking::Probe::later()
{
    QPointer<Probe> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->attach();
        self->apply();
    });
}

bool FieldTracking::Probe::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // A move within the same window keeps the attachment; only a new window drops it.
        if (window() != m_window) {
            detach();
            m_window = window();
        }
        later();
    }
    return QWidget::event(event);
}

bool FieldTracking::Probe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The field left this window: look again.
    if (event->type() == QEvent::ParentChange && attached() && (watched == m_field || watched == m_textView)) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() != window()) {
            detach();
            later();
        }
    }
    return false;
}

void FieldTracking::Probe::attach()
{
    if (attached()) return;
    QWidget* top = window();
    // A probe that is its own window has no host around it to search.
    if (!top || top == this) return;
    const QPointF centre = WindowServices::windowFrame(this).center();
    QWidget* found = FieldTracking::find(top, centre);
    // Nothing under the centre leaves the probe unattached until something calls `later()` again.
    if (!found) return;
    QPointer<Probe> self(this);
    const auto now = [self] {
        if (self) self->apply();
    };
    if (auto* line = qobject_cast<QLineEdit*>(found)) {
        m_field = line;
        m_observers.append(connect(line, &QLineEdit::textEdited, this, now));
        m_observers.append(connect(line, &QLineEdit::textChanged, this, now));
        m_observers.append(connect(line, &QLineEdit::editingFinished, this, [this] {
            // Deferred so that the other handlers of `editingFinished` have run before the font is
            // checked.
            QTimer::singleShot(0, this, [this] { apply(); });
        }));
        m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                               [this](QWidget*, QWidget* focused) { focusChanged(focused); });
    } else {
        m_textView = found;
        if (auto* rich = qobject_cast<QTextEdit*>(found)) m_observers.append(connect(rich, &QTextEdit::textChanged, this, now));
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(found))
            m_observers.append(connect(plain, &QPlainTextEdit::textChanged, this, now));
    }
    found->installEventFilter(this);
}

// Undoes what `attach` set up, on the field and on the connections, so that a later `attach` does
// not double them. The focus watch is kept apart from `m_observers` and needs its own disconnect.
void FieldTracking::Probe::detach()
{
    for (const QMetaObject::Connection& c : m_observers) disconnect(c);
    m_observers.clear();
    disconnect(m_focusWatch);
    if (m_field) m_field->removeEventFilter(this);
    if (m_textView) m_textView->removeEventFilter(this);
    m_field = nullptr;
    m_textView = nullptr;
}

QLineEdit* FieldTracking::Probe::field() const
{
    return qobject_cast<QLineEdit*>(m_field.data());
}

bool FieldTracking::Probe::isKerned(const QFont& font) const
{
    // A font keeps its spacing in 64ths of a point.
    return (font.resolveMask() & QFont::LetterSpacingResolved) && font.letterSpacingType() == QFont::AbsoluteSpacing &&
           std::lround(font.letterSpacing() * 64) == std::lround(m_kern * 64);
}

bool FieldTracking::Probe::isKerned(const QTextDocument& document) const
{
    if (!isKerned(document.defaultFont())) return false;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (!formatKerned(it.fragment().charFormat(), m_kern, true)) return false;
    return true;
}

void FieldTracking::Probe::apply()
{
    if (m_textView) {
        applyTo(m_textView);
        return;
    }
    QLineEdit* line = field();
    if (!line) return;
    // The line edit draws its text, its placeholder and what is typed in
    // its one font.
    QFont font = line->font();
    // Leaves a font that already fits alone, as this runs at every keystroke.
    if (isKerned(font)) return;
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_kern);
    line->setFont(font);
}

// Re-spacing runs changes the document, which can emit `textChanged` and lead back here; by then
// the document passes `isKerned`, and that ends the round.
void FieldTracking::Probe::applyTo(QWidget* textView)
{
    const TextViewParts parts(textView);
    if (!parts.valid()) return;
    QTextDocument* doc = parts.document();
    const QTextCharFormat typing = parts.typing();
    const bool selecting = parts.cursor().hasSelection();
    // With a selection the typing format would land on the selected text;
    // the next change sets it.
    if (!selecting && !formatKerned(typing, m_kern, false)) {
        QTextCharFormat next = typing;
        next.merge(kernFormat(m_kern));
        parts.setTyping(next);
    }
    if (doc->isEmpty() && isKerned(doc->defaultFont())) return;
    if (isKerned(*doc)) return;
    // The spacing lives in the document's default font, which is no edit;
    // runs that brought their own spacing (a paste) are re-spaced as part
    // of the edit that brought them.
    QFont base = doc->defaultFont();
    base.setLetterSpacing(QFont::AbsoluteSpacing, m_kern);
    doc->setDefaultFont(base);
    // Gathered before anything is changed, because formatting can split or join the fragments
    // being walked. The positions stay good, as a format change moves no characters.
    std::vector<std::pair<int, int>> runs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (!formatKerned(it.fragment().charFormat(), m_kern, true))
                runs.emplace_back(it.fragment().position(), it.fragment().length());
    if (runs.empty()) return;
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    for (const auto& [start, length] : runs) {
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        // Merging touches only the spacing, so a run's weight, colour and the rest survive. A run
        // at 5 of length 3 is selected from 5 to 8.
        cursor.mergeCharFormat(kernFormat(m_kern));
    }
    cursor.endEditBlock();
}

void FieldTracking::Probe::focusChanged(QWidget* now)
{
    // Only focus arriving at the tracked line edit matters. The spacing is applied at once and
    // again from the event loop, which catches a font changed by other handlers of the same focus
    // change.
    if (!m_field || now != m_field) return;
    apply();
    QPointer<Probe> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->apply();
    });
}

// The host owns the probe as its parent; with a null host the caller does.
FieldTracking::Probe* fieldTracking(QWidget* host, double kern)
{
    return new FieldTracking::Probe(host, kern);
}

} // namespace corbelia
