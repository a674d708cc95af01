/*
 * Shows one turn of the conversation and keeps it current while the answer streams. New turns and
 * signals from the coworker or StreamedText lead to refresh(), which picks the visible parts,
 * rebuilds the action row, places everything and emits grew(). While the coworker's stream carries
 * this turn's id, answer and status are read from the stream, otherwise from the stored turn.
 * heightAt() and layoutParts() walk the same stack of parts with the same gaps, so a change to one
 * needs the same change in the other.
 */
#include "coworker/panel/TurnView.h"

#include "coworker/Coworker.h"
#include "coworker/panel/AnswerView.h"
#include "coworker/panel/PanelLayouts.h"
#include "coworker/panel/PanelStyles.h"
#include "coworker/panel/SourceDomains.h"
#include "coworker/panel/StreamedText.h"
#include "interface/Accessibility.h"
#include "interface/Announcer.h"
#include "interface/Fonts.h"
#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "interface/MenuKeepOff.h"
#include "interface/Motion.h"
#include "interface/TooltipCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include <cmath>

namespace corbelia {

namespace {

// The 22 pt line of the question and the error: spacing from the regular
// face's ink height, half of it above and below.
double linePitch()
{
    return 22;
}

// Gives the strings to draw, one per visual line. QTextLayout lays out a single paragraph, so the
// text is split at newlines first, and textStart() is then an offset into that paragraph rather
// than into the whole text.
QStringList wrapped(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The floor of 1 keeps a view that has no width yet from asking for lines of zero or
            // negative width.
            line.setLineWidth(std::max(1.0, width));
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        if (paragraph.isEmpty()) lines.append(QString());
    }
    return lines;
}

} // namespace

// Text drawn on 22 pt lines, at most `limit` of them, the last cut with "…".
class TurnView::Question : public QWidget {
public:
    Question(const QFont& font, const QColor& ink, QWidget* parent)
        : QWidget(parent)
        , m_font(font)
        , m_ink(ink)
    {
        // Read whole by its words, even where the lines drawn cut it short.
        Accessibility::setTraits(this, {QAccessible::StaticText});
    }
    // A limit of 0 means no cut; refresh() passes that for errors and for the question of a failed
    // turn.
    void set(const QString& text, int limit)
    {
        // refresh() calls this at each step of a streaming answer, so the accessible name is
        // written only when the words differ.
        if (text != m_text) setAccessibleName(text);
        m_text = text;
        m_limit = limit;
        update();
    }
    QStringList lines(double width) const
    {
        QStringList all = wrapped(m_text, m_font, width);
        // The "…" is added before eliding, so a last line that would fit by itself still shows
        // that text was cut. Five wrapped lines under a limit of 3 keep the first three, and the
        // third ends in "…", shortened further if it is then wider than the view.
        if (m_limit > 0 && all.size() > m_limit) {
            all = all.mid(0, m_limit);
            all.last() = QFontMetricsF(m_font).elidedText(all.last() + QStringLiteral("…"), Qt::ElideRight, width);
        }
        return all;
    }
    // Wraps the text anew, as paintEvent() does, so the height and the drawing agree for the same
    // width. Three lines take 66.
    double heightAt(double width) const { return lines(width).size() * linePitch(); }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_ink);
        const QFontMetricsF metrics(m_font);
        double y = 0;
        for (const QString& line : lines(width())) {
            // Centres the ink height in the line. With an ascent of 14 and a descent of 4 the
            // baseline is (22 + 14 - 4) / 2 = 16, which leaves 2 above and 2 below.
            p.drawText(QPointF(0, y + (linePitch() + metrics.ascent() - metrics.descent()) / 2), line);
            y += linePitch();
        }
    }

private:
    QFont m_font;
    QColor m_ink;
    QString m_text;
    int m_limit = 0;
};

// Adds nothing to the drawing; the red ink and the heavier weight come from the arguments TurnView
// passes.
class TurnView::Error : public Question {
public:
    using Question::Question;
};

Shimmer::Shimmer(QWidget* parent)
    : QWidget(parent)
    , m_frames(new QTimer(this))
{
    // The timer only asks for repaints. paintEvent() takes the band's place from the clock, so a
    // late tick makes the band skip ahead rather than slow down.
    m_frames->setTimerType(Qt::PreciseTimer);
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void Shimmer::set(const QString& text, const std::optional<Date>& since)
{
    // The first text shows at full opacity, because the arrival starts at 1 and is left alone
    // while there was no text. The same text set again, as refresh() often does, must not restart
    // the fade.
    if (!m_text.isEmpty() && text != m_text) {
        m_arrival.jump(0);
        m_arrival.set(1, Animation::timed(0.2 * slowMotion(), curveA()));
    }
    m_text = text;
    m_since = since;
    update();
}

QString Shimmer::line(const QString& text, const std::optional<Date>& since, const Date& now)
{
    QString out = text;
    // A status that already ends in "…" does not get a second one.
    if (!out.endsWith(QStringLiteral("…"))) out += QStringLiteral("…");
    if (since) {
        // Whole seconds, cut toward zero: 4.9 s gives 4 and adds nothing, 5.0 s adds " · 5s". A
        // start time later than now gives zero or less and adds nothing either.
        const auto seconds = qint64(std::trunc(now.timeIntervalSince1970() - since->timeIntervalSince1970()));
        if (seconds > 4) out += QStringLiteral(" · ") + QString::number(seconds) + u's';
    }
    return out;
}

QSize Shimmer::sizeHint() const
{
    return {200, 24};
}

void Shimmer::showEvent(QShowEvent*)
{
    // Under reduced motion the line stands still and only its seconds change, so one repaint a
    // second will do. The interval is chosen on showing, so a changed setting reaches the timer
    // the next time the line is shown.
    m_frames->start(reduceMotion() ? 1000 : 16);
}

void Shimmer::hideEvent(QHideEvent*)
{
    // The shimmer stays a child of its turn after the answer takes its place, so without this a
    // finished turn would go on ticking about 60 times a second.
    m_frames->stop();
}

void Shimmer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = panelFont(14.85, 500);
    p.setFont(font);
    const QString text = line(m_text, m_since, Date::now());
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    // 24.2 is also the height layoutParts() gives this widget, so the two must stay equal for the
    // line to sit in the middle.
    const double baseline = (24.2 + metrics.ascent() - metrics.descent()) / 2;
    if (reduceMotion()) {
        p.setPen(panelWhite(0.62));
    } else {
        const double t = Date::now().timeIntervalSince1970();
        const double phase = std::fmod(t, 1.9) / 1.9;
        // The centre of the band, in text widths: an eased phase of 0 gives -0.6 and of 1 gives
        // 1.6. The band reaches 0.256 to each side, so it ends at -0.344 or begins at 1.344, clear
        // of the text both times, and the jump back to the start of the sweep is not seen.
        const double c = 2.2 * shimmerEase(phase) - 0.6;
        QLinearGradient band(QPointF((c - 0.256) * width, 0.41 * 24.2), QPointF((c + 0.256) * width, 0.59 * 24.2));
        band.setColorAt(0, panelWhite(0.4));
        band.setColorAt(0.5, panelWhite(0.96));
        band.setColorAt(1, panelWhite(0.4));
        p.setPen(QPen(QBrush(band), 1));
    }
    p.setOpacity(m_arrival.value());
    p.drawText(QPointF(0, baseline), text);
    // Frames come once a second under reduced motion; a fade needs more.
    if (m_arrival.running()) QTimer::singleShot(16, this, qOverload<>(&QWidget::update));
}

TurnView::TurnView(const CoworkerTurn& turn, bool latest, QWidget* parent)
    : QWidget(parent)
    , m_turn(turn)
    , m_latest(latest)
    , m_question(new Question(panelFont(14.85, 400), panelWhite(0.62), this))
    , m_answer(new AnswerView(this))
    , m_shimmer(new Shimmer(this))
    , m_error(new Error(panelFont(14.85, 500), panelRed(), this))
    , m_actions(new QWidget(this))
{
    m_question->setObjectName(QStringLiteral("question"));
    m_error->setObjectName(QStringLiteral("error"));
    const LiveTurn* live = Coworker::shared().streaming();
    // A view can be made while its turn is already streaming, so it starts from the live answer.
    // m_text must exist before the connections, feed() and refresh() below, which use it.
    m_text = new StreamedText(live && live->id() == turn.id ? live->answer() : turn.answer, !turn.done, this);
    connect(m_text, &StreamedText::shownChanged, this, &TurnView::refresh);
    connect(m_text, &StreamedText::caughtUpChanged, this, &TurnView::refresh);
    // showRetry() depends on whether the coworker is running, so Try again has to come and go even
    // when this turn itself does not change.
    connect(&Coworker::shared(), &Coworker::runningChanged, this, &TurnView::refresh);
    optionalRightClick(this, QStringLiteral("cw-turn:") + turn.id, true, [this] {
        std::vector<MenuEntry> entries;
        // The entries are built from the turn as it stands when this closure runs, not as it was
        // when the view was made.
        const QString copyText = answerCopyText(m_turn.answer);
        const auto item = [](const QString& icon, const QString& title, std::function<void()> action) {
            MenuItem entry;
            entry.id = freshMenuID();
            entry.icon = icon;
            entry.title = title;
            entry.action = std::move(action);
            return MenuEntry::makeItem(entry);
        };
        // A menu action may run after the view is gone, and then does nothing. The texts are
        // captured by value, so an entry copies what the turn held when the menu was built.
        QPointer<TurnView> self(this);
        if (m_turn.done && !copyText.isEmpty())
            entries.push_back(
                item(QStringLiteral("document.on.document"), QStringLiteral("Copy answer"), [self, copyText] {
                    if (self) self->copy(copyText);
                }));
        const QString question = m_turn.question;
        entries.push_back(item(QStringLiteral("text.quote"), QStringLiteral("Copy question"), [self, question] {
            if (self) self->copy(question);
        }));
        if (showRetry()) {
            // This entry keeps its own copy of the turn and speaks to the shared coworker, so it
            // does not need the view to be alive.
            const CoworkerTurn turn = m_turn;
            entries.push_back(item(QStringLiteral("arrow.clockwise"), QStringLiteral("Try again"),
                                   [turn] { Coworker::shared().retry(turn); }));
        }
        return entries;
    });
    feed();
    refresh();
}

TurnView::~TurnView()
{
    // The child widgets outlive this destructor's body and the signals of m_text lead to
    // refresh(), so it is stopped while the view is still whole.
    m_text->stop();
}

// A true result also means streaming() is not null, which currentAnswer() and currentStatus() rely
// on when they dereference it.
bool TurnView::isLive() const
{
    const LiveTurn* live = Coworker::shared().streaming();
    return live && live->id() == m_turn.id;
}

QString TurnView::currentAnswer() const
{
    return isLive() ? Coworker::shared().streaming()->answer() : m_turn.answer;
}

std::optional<QString> TurnView::currentStatus() const
{
    if (isLive()) {
        // A live turn without a status of its own falls back to the stored one; when both are
        // missing, refresh() puts "Thinking".
        const std::optional<QString>& status = Coworker::shared().streaming()->status();
        return status ? status : m_turn.status;
    }
    return m_turn.status;
}

void TurnView::setTurn(const CoworkerTurn& turn, bool latest)
{
    // These flags compare the incoming turn with the one held, so they are worked out before
    // m_turn is replaced. Setting the same turn a second time then announces nothing.
    const bool errorArrived = turn.error && turn.error != m_turn.error;
    // The answer is heard as it is done: a reader is not to follow each word.
    const bool answerArrived = turn.done && !m_turn.done && !turn.error && !turn.answer.trimmed().isEmpty();
    const bool same = turn == m_turn && latest == m_latest;
    m_turn = turn;
    m_latest = latest;
    if (errorArrived && latest) Announcer::announce(*turn.error);
    else if (answerArrived && latest) Announcer::announce(answerCopyText(turn.answer));
    // Runs even for an equal turn, since the live answer is kept in the coworker's stream and can
    // grow while the turn stays the same. The view then refreshes through the signals of m_text.
    feed();
    if (!same) refresh();
}

void TurnView::feed()
{
    m_text->update(currentAnswer(), !m_turn.done);
}

// The action row, its key and the context menu share this test, so they agree on when a retry is
// on offer.
bool TurnView::showRetry() const
{
    return m_latest && m_turn.error && !Coworker::shared().running();
}

QString TurnView::display() const
{
    // A turn that is done may still be revealing its last words, so being done is not enough to
    // treat the text as whole.
    const bool partial = !m_turn.done || !m_text->caughtUp();
    return StreamedText::settledMarkdown(m_text->shown(), partial);
}

// The order counts: visibility is set first, then the row is made, and only then layoutParts()
// reads both to place the parts.
void TurnView::refresh()
{
    const QString shown = display();
    const bool hasText = !shown.trimmed().isEmpty();
    // The question is cut to three lines, but stands whole above an error.
    m_question->set(m_turn.question, m_turn.error ? 0 : 3);
    m_answer->setVisible(hasText);
    if (hasText) m_answer->setMarkdown(shown);
    m_answer->setSelectable(m_turn.done && m_text->caughtUp());
    // An answer of nothing but whitespace counts as none, so the shimmer stays until there is
    // something to read.
    const bool working = !hasText && !m_turn.done && !m_turn.error;
    m_shimmer->setVisible(working);
    if (working) m_shimmer->set(currentStatus().value_or(QStringLiteral("Thinking")), m_turn.at);
    m_error->setVisible(m_turn.error.has_value());
    if (m_turn.error) m_error->set(*m_turn.error, 0);
    rebuildActions();
    layoutParts();
    Q_EMIT grew();
}

// The exact comparison of m_rise with 0 holds because the rise animation ends on 0.0 and the field
// starts there.
bool TurnView::settled() const
{
    // The row's fade takes its effect away when it ends.
    return m_turn.done && m_text->caughtUp() && !m_actions->graphicsEffect() && m_rise == 0;
}

QList<PanelButton*> TurnView::actionButtons() const
{
    QList<PanelButton*> buttons;
    for (QWidget* item : m_actionItems)
        if (auto* button = qobject_cast<PanelButton*>(item)) buttons.append(button);
    return buttons;
}

void TurnView::copy(const QString& text)
{
    QApplication::clipboard()->setText(text);
    m_copied = true;
    // Each copy takes a new number, and its timer acts only if that number is still the latest.
    // After copies at 0 and 1000 ms the timer at 1600 finds 2 instead of 1 and leaves the label;
    // the one at 2600 sets it back.
    const int n = ++m_copyTurn;
    relabelActions();
    QPointer<TurnView> self(this);
    QTimer::singleShot(1600, this, [self, n] {
        if (!self || self->m_copyTurn != n) return;
        self->m_copied = false;
        self->relabelActions();
    });
}

void TurnView::relabelActions()
{
    // A label of another length needs its button's frame made again, and
    // the row may wrap differently.
    rebuildActions();
    layoutParts();
    Q_EMIT grew();
}

void TurnView::rebuildActions()
{
    Coworker& coworker = Coworker::shared();
    const QString copyText = answerCopyText(m_turn.answer);
    const bool canUndo = coworker.turnCanUndo(m_turn);
    // The row waits until the reveal has caught up, so it does not stand under text that is still
    // growing; a turn that ended without an answer has nothing to wait for. The second half asks
    // whether at least one button would be in the row.
    const bool show = m_turn.done && (m_text->caughtUp() || currentAnswer().isEmpty()) &&
                      (!m_turn.sources.isEmpty() || canUndo || m_turn.undone || showRetry() ||
                       (!m_turn.error && !copyText.isEmpty()));
    if (!show) {
        m_actions->hide();
        // An empty key matches no real one, so the row is made anew when it next shows.
        m_actionsKey.clear();
        return;
    }
    // The row is made again only when what it holds changes, so that the
    // buttons under the pointer keep their state.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(m_turn.sources.size())
                            .arg(showRetry())
                            .arg(canUndo || m_turn.undone)
                            .arg(m_turn.undone)
                            .arg(!m_turn.error && !copyText.isEmpty())
                            .arg(m_copied);
    // Read before the show() further down, which would make the answer false each time.
    const bool arriving = m_actions->isHidden();
    // With three sources, no retry, an undo on offer and an answer to copy, the key reads
    // 3|0|1|0|1|0. Pressing Copy turns the last field to 1, which brings the pass that relabels
    // the button.
    if (key != m_actionsKey) {
        m_actionsKey = key;
        // The labels that swap keep their button. The one that holds the
        // keyboard hands it to its like in the new row, or to the one in
        // its place, before it goes.
        PanelButton* undo = nullptr;
        PanelButton* copyButton = nullptr;
        QList<QWidget*> going;
        QWidget* focused = nullptr;
        qsizetype focusedAt = 0;
        QString focusedKind;
        QString focusedName;
        for (qsizetype i = 0; i < m_actionItems.size(); ++i) {
            QWidget* item = m_actionItems[i];
            if (item->hasFocus()) {
                focused = item;
                focusedAt = i;
                focusedKind = item->objectName();
                focusedName = item->accessibleName();
            }
            // Object names tell the kinds apart here and in the search for a focus heir, so a name
            // changed where a button is made must change here too.
            if (item->objectName() == u"undo")
                undo = static_cast<PanelButton*>(item);
            else if (item->objectName() == u"copy")
                copyButton = static_cast<PanelButton*>(item);
            else
                going.append(item);
        }
        m_actionItems.clear();
        const QFont font = panelFont(13.2, 500);
        QList<CoworkerTurn::WebSource> merged = uniqueSources(m_turn.sources);
        // The property is set by the "+" button below and stays set for the life of the view;
        // until then it reads as false.
        const bool all = property("allSources").toBool();
        // Seven merged sources give four chips and "+3"; four or fewer give no "+" button.
        const qsizetype shown = all ? merged.size() : std::min<qsizetype>(4, merged.size());
        for (qsizetype i = 0; i < shown; ++i) {
            const CoworkerTurn::WebSource source = merged[i];
            auto* chip =
                new PanelButton(FillStyle::softFill(false, 0.07, 0.13, panelWhite(0.62), panelWhite(0.96)), m_actions);
            chip->setObjectName(QStringLiteral("source"));
            chip->setLabel(sourceDomain(source.url), font);
            chip->setMaxTitleWidth(198);
            chip->setPadding(8.8, 9.9);
            chip->setTabStop(true);
            chip->setAccessibleDescription(source.title.isEmpty() ? source.url : source.title);
            tooltip(chip, source.title.isEmpty() ? source.url : source.title, std::nullopt, TooltipSide::bottom);
            connect(chip, &QAbstractButton::clicked, chip, [url = source.url] {
                // Strict mode rejects a malformed address that the default mode would try to
                // repair; a click on such a chip does nothing.
                const QUrl parsed(url, QUrl::StrictMode);
                if (parsed.isValid()) openLinkURL(parsed);
            });
            m_actionItems.append(chip);
        }
        if (const int hidden = int(merged.size() - shown); hidden > 0) {
            auto* more =
                new PanelButton(FillStyle::softFill(false, 0.07, 0.13, panelWhite(0.62), panelWhite(0.96)), m_actions);
            more->setObjectName(QStringLiteral("more"));
            more->setLabel(u'+' + QString::number(hidden), font);
            more->setPadding(9.9, 9.9);
            more->setTabStop(true);
            more->setAccessibleName(moreSourcesLabel(hidden));
            tooltip(more, moreSourcesLabel(hidden), std::nullopt, TooltipSide::bottom);
            QPointer<TurnView> self(this);
            connect(more, &QAbstractButton::clicked, this, [self] {
                if (!self) return;
                self->setProperty("allSources", true);
                // The key does not record allSources, so it is cleared to make the next pass see a
                // change. The refresh waits for the event loop because it takes away this very
                // button, whose click is still being handled.
                self->m_actionsKey.clear();
                QTimer::singleShot(0, self, [self] {
                    if (self) self->refresh();
                });
            });
            m_actionItems.append(more);
        }
        if (showRetry()) {
            auto* retry =
                new PanelButton(FillStyle::softFill(false, 0.12, 0.2, panelWhite(0.96), panelWhite(0.96)), m_actions);
            retry->setObjectName(QStringLiteral("retry"));
            retry->setSymbol(QStringLiteral("arrow.clockwise"), 11, 600);
            retry->setSpacing(5.5);
            retry->setLabel(QStringLiteral("Try again"), font);
            retry->setPadding(9.9, 9.9);
            retry->setTabStop(true);
            const CoworkerTurn turn = m_turn;
            connect(retry, &QAbstractButton::clicked, retry, [turn] { Coworker::shared().retry(turn); });
            m_actionItems.append(retry);
        }
        // A turn already undone keeps its button, disabled, as the label "Undone".
        if (canUndo || m_turn.undone) {
            // The click is connected only when the button is made. The button is kept from one
            // pass to the next, and connecting it on each would run the undo several times for one
            // click.
            if (!undo) {
                undo = new PanelButton(FillStyle::softFill(false, 0.12, 0.2, panelWhite(0.96), panelWhite(0.96)),
                                       m_actions);
                undo->setObjectName(QStringLiteral("undo"));
                undo->setSwaps(true);
                undo->setSpacing(5.5);
                undo->setPadding(9.9, 9.9);
                undo->setTabStop(true);
                const QString id = m_turn.id;
                connect(undo, &QAbstractButton::clicked, undo, [id] { Coworker::shared().undo(id); });
            }
            const bool undone = m_turn.undone;
            undo->setStyle(undone ? FillStyle::softFill(false, 0, 0, panelWhite(0.62), panelWhite(0.62))
                                  : FillStyle::softFill(false, 0.12, 0.2, panelWhite(0.96), panelWhite(0.96)));
            undo->setSymbol(undone ? QStringLiteral("checkmark") : QStringLiteral("arrow.uturn.backward"), 11, 600);
            undo->setLabel(undone ? QStringLiteral("Undone") : QStringLiteral("Undo"), font);
            undo->setEnabled(!undone);
            m_actionItems.append(undo);
        } else if (undo) {
            going.append(undo);
        }
        if (!m_turn.error && !copyText.isEmpty()) {
            if (!copyButton) {
                copyButton = new PanelButton(FillStyle::softFill(false, 0.07, 0.13, panelWhite(0.62), panelWhite(0.96)),
                                             m_actions);
                copyButton->setObjectName(QStringLiteral("copy"));
                copyButton->setSwaps(true);
                copyButton->setSpacing(5.5);
                copyButton->setPadding(9.9, 9.9);
                copyButton->setTabStop(true);
                copyButton->setAccessibleDescription(QStringLiteral("Copy the answer"));
                tooltip(copyButton, QStringLiteral("Copy the answer"), std::nullopt, TooltipSide::bottom);
                QPointer<TurnView> self(this);
                // Reads the answer at the moment of the click, since the button outlives rebuilds
                // and the turn may have been replaced in the meantime.
                connect(copyButton, &QAbstractButton::clicked, this, [self] {
                    if (self) self->copy(answerCopyText(self->m_turn.answer));
                });
            }
            copyButton->setSymbol(m_copied ? QStringLiteral("checkmark") : QStringLiteral("document.on.document"), 11,
                                  600);
            copyButton->setLabel(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"), font);
            m_actionItems.append(copyButton);
        } else if (copyButton) {
            going.append(copyButton);
        }
        // A child added to a parent that is already visible starts out hidden, so the new buttons
        // are shown one by one.
        for (QWidget* item : m_actionItems) item->show();
        if (focused && !m_actionItems.contains(focused) && !m_actionItems.isEmpty()) {
            QWidget* heir = nullptr;
            for (QWidget* item : m_actionItems)
                if (!heir && item->objectName() == focusedKind && item->accessibleName() == focusedName) heir = item;
            // With seven sources the "+3" button stands at index 4. Once pressed it has no like in
            // the new row, so the keyboard goes to the chip now at 4, the first one newly
            // revealed. An index past the end falls back to the last button.
            if (!heir) heir = m_actionItems[std::min(focusedAt, m_actionItems.size() - 1)];
            heir->setFocus(Qt::TabFocusReason);
        }
        // Hidden only after the focus has moved, because Qt would otherwise pass the focus on by
        // itself. Deletion is put off because one of these buttons may be the sender of the signal
        // being handled.
        for (QWidget* item : going) {
            item->hide();
            item->deleteLater();
        }
    }
    m_actions->show();
    // Only a row that was hidden animates; one rebuilt in place, as after Copy, changes without
    // moving.
    if (arriving) {
        // The row rises 6.6 and fades in (only fades under reduced motion).
        fadeIn(m_actions, 0.3);
        if (!reduceMotion()) {
            auto* rise = new QVariantAnimation(this);
            rise->setDuration(int(300 * slowMotion()));
            rise->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
            rise->setStartValue(6.6);
            rise->setEndValue(0.0);
            // Each step places the parts again but does not emit grew(): heightAt() leaves m_rise
            // out, so the measured height stays the same while the row moves.
            connect(rise, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                m_rise = value.toDouble();
                layoutParts();
            });
            // refresh() lays the parts out straight after this, so the offset must be in place
            // before that.
            m_rise = 6.6;
            rise->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
}

// Measures for any width without moving a part. A question of two lines over an answer 100 high,
// with no row, gives 44 + 4.4 + 100 = 148.4, rounded up to 149 so that the last pixel row is not
// cut.
double TurnView::heightAt(double width) const
{
    double h = m_question->heightAt(width) + 4.4;
    const QString shown = display();
    const bool hasText = !shown.trimmed().isEmpty();
    if (hasText)
        h += std::max(24.2, m_answer->heightAt(width));
    else if (!m_turn.done)
        h += 24.2;
    if (m_turn.error) h += m_error->heightAt(width);
    // isHidden() tells whether the row itself was hidden. isVisible() would also be false while a
    // parent is not shown, and the row would then be missing from the height.
    if (!m_actions->isHidden()) {
        QList<QSizeF> sizes;
        for (QWidget* item : m_actionItems) sizes.append(static_cast<PanelButton*>(item)->sizeF());
        h += 11 + FlowLayout{6.6, 6.6}.sizeThatFits(sizes, width).height();
    }
    return std::ceil(h);
}

void TurnView::layoutParts()
{
    const double w = width();
    double y = 0;
    const double q = m_question->heightAt(w);
    // Rectangles grow outward to whole pixels, while y keeps its fraction, so the rounding does
    // not add up down the stack.
    m_question->setGeometry(QRectF(0, y, w, q).toAlignedRect());
    y += q + 4.4;
    if (!m_answer->isHidden()) {
        const double a = m_answer->heightAt(w);
        m_answer->setGeometry(QRectF(0, y, w, a).toAlignedRect());
        y += std::max(24.2, a);
    } else if (!m_shimmer->isHidden()) {
        m_shimmer->setGeometry(QRectF(0, y, w, 24.2).toAlignedRect());
        y += 24.2;
    } else if (!m_turn.done) {
        // Reached by a turn that has an error but is not done: no shimmer shows, yet its line
        // keeps its room, as in heightAt().
        y += 24.2;
    }
    if (!m_error->isHidden()) {
        const double e = m_error->heightAt(w);
        m_error->setGeometry(QRectF(0, y, w, e).toAlignedRect());
        y += e;
    }
    if (!m_actions->isHidden()) {
        QList<QSizeF> sizes;
        for (QWidget* item : m_actionItems) sizes.append(static_cast<PanelButton*>(item)->sizeF());
        const QList<QRectF> frames = FlowLayout{6.6, 6.6}.place(sizes, w);
        double bottom = 0;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            m_actionItems[i]->setGeometry(frames[i].toAlignedRect());
            // The lowest edge of the frames becomes the row's height, so a row that wraps onto
            // several lines is not clipped.
            bottom = std::max(bottom, frames[i].bottom());
        }
        m_actions->setGeometry(QRectF(0, y + 11 + m_rise, w, bottom).toAlignedRect());
    }
}

void TurnView::resizeEvent(QResizeEvent*)
{
    // grew() is left out here: a listener that answered it by resizing the view would be sent
    // straight back.
    layoutParts();
}

// The empty body leaves the event accepted, where QWidget's own handler would ignore it and let it
// pass to the parent. The menu itself is set up by optionalRightClick() in the constructor.
void TurnView::contextMenuEvent(QContextMenuEvent*) {}

} // namespace corbelia
