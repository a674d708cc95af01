/*
 * Reveals a streamed answer a little per display frame, and trims Markdown for showing a partial
 * answer or copying one. update() takes the whole text so far, finds its grapheme clusters and
 * starts a ticker, which listens to a window's update requests and hands the time of each to
 * step(). step() lengthens the shown prefix and signals the change. Once it answers false the
 * ticker lets go of the window, and a later update() with more to reveal starts a new one. The two
 * text functions at the end share no state with the reveal.
 */
#include "coworker/panel/StreamedText.h"

#include "interface/Motion.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

bool manualFrames = false;

double secondsNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}

QWindow* frontWindow()
{
    if (QWindow* focus = QGuiApplication::focusWindow()) return focus;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->isExposed()) return window;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible()) return window;
    return nullptr;
}

// Offsets where each cluster starts, plus the end of the text, so there is one more entry than
// there are clusters. An "e" with a combining accent followed by "x" gives 0, 2, 3: two
// characters. Empty text gives the single entry 0, which counts as none.
QList<qsizetype> graphemeBounds(const QString& text)
{
    QList<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    bounds.append(0);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) bounds.append(at);
    if (bounds.last() != text.size()) bounds.append(text.size());
    if (text.isEmpty()) bounds = {0};
    return bounds;
}

qsizetype graphemeCount(const QString& text)
{
    return graphemeBounds(text).size() - 1;
}

// White_Space of the character at a cluster (its first code point).
bool isWhite(const QString& text, qsizetype at)
{
    const char32_t c = QStringView(text).mid(at).toUcs4().value(0);
    return QChar::isSpace(c) || c == 0x85;
}

} // namespace

FrameTicker::FrameTicker(std::function<bool(double)> frame, QObject* parent)
    : QObject(parent)
    , m_frame(std::move(frame))
{
}

FrameTicker::~FrameTicker()
{
    stop();
}

void FrameTicker::start()
{
    // Already attached: a second request here would add nothing, since eventFilter() asks for each
    // next frame itself.
    if (m_window) return;
    QWindow* window = frontWindow();
    if (!window) return;
    m_window = window;
    window->installEventFilter(this);
    window->requestUpdate();
}

void FrameTicker::stop()
{
    if (m_window) m_window->removeEventFilter(this);
    m_window = nullptr;
}

bool FrameTicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::UpdateRequest) {
        // The window's own repaint still runs; the frame only follows it.
        QPointer<FrameTicker> self(this);
        // The callback can reach listeners that delete this ticker or stop it, so the ticker, the
        // window and their link are checked again before another frame is requested.
        QPointer<QWindow> window = m_window;
        const bool again = m_frame(secondsNow());
        if (self && window && self->m_window == window) {
            if (again)
                window->requestUpdate();
            else
                self->stop();
        }
    }
    return false;
}

StreamedText::StreamedText(const QString& text, bool live, QObject* parent)
    : QObject(parent)
    , m_shown(text)
    , m_caughtUp(!live)
    , m_targetText(text)
    , m_live(live)
{
}

StreamedText::~StreamedText() = default;

void StreamedText::setManualFrames(bool on)
{
    manualFrames = on;
}

void StreamedText::setShown(const QString& text)
{
    if (text == m_shown) return;
    m_shown = text;
    Q_EMIT shownChanged();
}

void StreamedText::setCaughtUp(bool on)
{
    if (on == m_caughtUp) return;
    m_caughtUp = on;
    Q_EMIT caughtUpChanged();
}

qsizetype StreamedText::revealedLength(qsizetype characters) const
{
    return m_bounds.value(characters, m_targetText.size());
}

void StreamedText::update(const QString& text, bool live)
{
    m_live = live;
    if (text != m_targetText) {
        // Until the first new text arrives m_count is empty, and the text given at creation counts
        // as already revealed.
        qsizetype already = m_count ? *m_count : graphemeCount(m_shown);
        if (!text.startsWith(m_shown)) {
            // The new text no longer continues what is shown. A running stream starts its reveal
            // over from nothing; a finished one shows the replacement whole.
            if (live) {
                setShown(QString());
                already = 0;
            } else {
                setShown(text);
                already = graphemeCount(text);
            }
        }
        m_targetText = text;
        m_bounds = graphemeBounds(text);
        m_count = std::min(m_bounds.size() - 1, already);
    }
    const qsizetype n = m_count ? m_bounds.size() - 1 : 0;
    // With reduced motion the count jumps to the end, so the test below starts no ticker.
    if (reduceMotion() && m_count) {
        m_count = n;
        setShown(m_targetText);
    }
    if (m_count.value_or(0) < n) start();
    setCaughtUp(!live && m_count.value_or(0) >= n);
}

void StreamedText::start()
{
    if (m_ticker && m_ticker->running()) return;
    // Zero marks that no frame has come yet, so step() doesn't measure the idle time since the
    // last run as one long frame.
    m_last = 0;
    delete m_ticker;
    QPointer<StreamedText> self(this);
    m_ticker = new FrameTicker([self](double now) { return self && self->step(now); }, this);
    if (!manualFrames) m_ticker->start();
}

void StreamedText::stop()
{
    delete m_ticker;
    m_ticker = nullptr;
}

bool StreamedText::ticking() const
{
    return m_ticker && m_ticker->running();
}

bool StreamedText::step(double now)
{
    // A late frame counts for at most 0.064 s, so a stall doesn't release a large block of text at
    // once.
    const double dt = m_last == 0 ? 1.0 / 60 : std::min(now - m_last, 0.064);
    m_last = now;
    if (!m_count) return false;
    const qsizetype n = m_bounds.size() - 1;
    const qsizetype count = *m_count;
    const qsizetype behind = n - count;
    if (behind >= 1) {
        // Characters per second, rising with the lag. With 100 characters waiting, a live stream
        // runs at 160 a second, about 2.7 in a frame of 1/60 s; an ended one runs at 400.
        const double rate =
            m_live ? std::clamp(1.6 * double(behind), 90.0, 1400.0) : std::clamp(4.0 * double(behind), 400.0, 4000.0);
        // The fraction carries over between frames, or slow rates would lose it to truncation. The
        // cap of 48 limits what builds up while a live stream waits for a word to end.
        m_carry = std::min(m_carry + dt * rate, 48.0);
        const auto k = qsizetype(std::trunc(m_carry));
        if (k < 1) return true;
        const auto white = [this](qsizetype character) { return isWhite(m_targetText, m_bounds.at(character)); };
        qsizetype p = std::min(count + k, n);
        std::optional<qsizetype> cut;
        // Moves forward from the allowed position to the nearest edge of a word, so the cut can
        // lie beyond count + k.
        while (p < n) {
            if (white(p) || white(p - 1)) {
                cut = p;
                break;
            }
            ++p;
        }
        if (!cut) {
            if (!m_live || white(n - 1)) {
                cut = n;
            } else {
                // The last word may still be growing, so the cut falls back to just after the last
                // white space not yet shown. For "Hello wor" with nothing shown and k = 8, "Hello
                // " appears; with no such space the frame shows nothing and waits.
                for (qsizetype q = n - 1; q >= count; --q)
                    if (white(q)) {
                        cut = q + 1;
                        break;
                    }
                if (!cut) return true;
            }
        }
        if (*cut > count) {
            // Finishing a word can take more than was saved and leave the carry negative; the next
            // frames then pay it back before anything more appears.
            m_carry -= double(*cut - count);
            m_count = *cut;
            setShown(m_targetText.left(revealedLength(*cut)));
        }
    }
    if (*m_count < n) return true;
    // A live stream stops its frames here without being caught up, as more text may come; update()
    // starts them again.
    if (m_live) return false;
    setCaughtUp(true);
    return false;
}

QString StreamedText::settledMarkdown(const QString& text, bool partial)
{
    if (!partial) return text;
    const qsizetype lastBreak = text.lastIndexOf(u'\n');
    const QString head = lastBreak < 0 ? QString() : text.left(lastBreak + 1);
    QString last = lastBreak < 0 ? text : text.mid(lastBreak + 1);

    // Unicode spaces and digits count, as in the answer's own blocks.
    static const QRegularExpression bareMarker(QStringLiteral("^\\s*([-*+]|\\d{1,3}[.)]?|#{1,6}|>)\\s*$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression separator(QStringLiteral("^\\|[\\s:|-]+$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression halfLink(
        QStringLiteral("\\[[^\\]\\n]*(?:\\](?:\\((?:[^()\\n]|\\([^()\\n]*\\))*(?:\\([^()\\n]*)?)?)?$"));
    // Only the last line is judged at first. A bare "12" is held back too, as it may yet become a
    // list marker.
    if (bareMarker.match(last).hasMatch()) {
        last.clear();
    } else if (last.startsWith(u'|')) {
        QString row = last;
        while (!row.isEmpty() && row.front().isSpace() && row.front() != u'\n') row.remove(0, 1);
        while (!row.isEmpty() && row.back().isSpace() && row.back() != u'\n') row.chop(1);
        // The opening bar goes first, so that a lone "|" isn't taken for its own closing bar.
        row.remove(0, 1);
        if (!row.endsWith(u'|')) last.clear();
    }
    if (last.isEmpty() || last.startsWith(u'|')) {
        QStringList lines = head.split(u'\n');
        if (!lines.isEmpty()) lines.removeLast(); // the piece after the final newline
        if (!last.isEmpty()) lines.append(last);
        qsizetype k = 0;
        while (k < lines.size() && lines.at(lines.size() - 1 - k).startsWith(u'|')) ++k;
        // Looks at the run of table lines at the end and drops it whole until a separator row is
        // in it. "Text\n| a | b |\n| --" gives "Text\n"; once the last line reads "|---|---|" the
        // table stays.
        if (k > 0) {
            bool separated = false;
            for (qsizetype i = lines.size() - k; i < lines.size(); ++i)
                if (lines.at(i).contains(u'-') && separator.match(lines.at(i)).hasMatch()) separated = true;
            if (!separated) {
                lines.resize(lines.size() - k);
                return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
            }
        }
    }
    if (const auto link = halfLink.match(last); link.hasMatch()) last.truncate(link.capturedStart());
    // An even number of pieces means an odd number of markers, so the last one is still open: "a
    // **bo" becomes "a ", while "a **b** c" has three pieces and stays.
    if (last.split(QStringLiteral("**")).size() % 2 == 0) last.truncate(last.lastIndexOf(QStringLiteral("**")));
    QString fenceCheck = last;
    while (!fenceCheck.isEmpty() && fenceCheck.front().isSpace()) fenceCheck.remove(0, 1);
    // A line that opens with a code fence is left alone, since its three backticks would count as
    // one left open.
    if (!fenceCheck.startsWith(QStringLiteral("```")) && last.split(u'`').size() % 2 == 0)
        last.truncate(last.lastIndexOf(u'`'));
    return head + last;
}

QString answerCopyText(const QString& answer)
{
    // Everything from a blank line followed by U+2063 onward is left out of the copy.
    const qsizetype work = answer.indexOf(QStringLiteral("\n\n") + QChar(0x2063));
    QString text = work < 0 ? answer : answer.left(work);
    // The address may hold one level of parentheses, so "[docs](a_(b))" is matched whole and
    // leaves just "docs".
    static const QRegularExpression link(QStringLiteral("\\[@?([^\\]\\n]*)\\]\\((?:[^()\\n]|\\([^()\\n]*\\))*\\)"));
    text.replace(link, QStringLiteral("\\1"));
    text.remove(QStringLiteral("**"));
    text.remove(u'`');
    return text.trimmed();
}

} // namespace corbelia
