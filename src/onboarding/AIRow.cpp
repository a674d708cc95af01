/*
 * Shows the flow's connection state as a card and passes what the user does on to Onboarding. The
 * constructor builds every part once; after that refresh() runs on each Onboarding::changed, takes
 * a fresh State and lets the static functions turn it into the status line, the trailing widget
 * and the parts below. When the layout is to move, refresh() starts m_grow, and the pump makes the
 * page ask for the card's height again frame by frame. The content is always laid out at its full
 * height, and the card cuts off what doesn't fit yet.
 */
#include "onboarding/AIRow.h"

#include "interface/Accessibility.h"
#include "interface/Buttons.h"
#include "interface/DisplayTicker.h"
#include "interface/Fonts.h"
#include "interface/GlassField.h"
#include "interface/PressStyle.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "onboarding/Onboarding.h"
#include "onboarding/OnboardingPieces.h"
#include "platform/Defaults.h"
#include "platform/PlatformWords.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace corbelia {

namespace {

const QColor claude(0xd9, 0x77, 0x57);

// Placeholder for the key field. Without a saved key it shows how a key begins, taken from
// Onboarding::keyPrefix() so that the beginning is not repeated here.
QString keyPrompt(bool saved)
{
    return saved ? QStringLiteral("Paste a new key to replace yours")
                 : QStringLiteral("Anthropic API key (") + Onboarding::keyPrefix() + QStringLiteral("…)");
}

// The card's and the "Coming soon" capsule's hairline: black at 10 %,
// stroked inside the widget's edge.
void strokeEdge(QPainter& p, const QWidget* widget, double radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 26), 1));
    p.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on its path, so the half pixel inset puts the whole stroke on the
    // outermost pixels. On the bare rectangle half of it would fall outside the widget and be cut
    // off.
    p.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

// A vendor's mark in its tile: a sunburst for Claude, a knot for ChatGPT.
class AIRow::Mark : public QWidget {
public:
    Mark(bool claudeMark, QWidget* parent)
        : QWidget(parent)
        , m_claude(claudeMark)
    {
        setFixedSize(38, 38);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tile = m_claude ? claude : QColor(0, 0, 0);
        tile.setAlphaF(m_claude ? 0.10f : 0.04f);
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(0, 0, 38, 38), 11, 11);
        const QColor color = m_claude ? claude : Theme::inkMuted();
        const QPointF c(19, 19);
        if (m_claude) {
            p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
            // Eight rays, 45° apart, each from 2.5 to 9 px off the centre: i = 2 gives a quarter
            // turn and a line from (19, 21.5) to (19, 28).
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * 2.5, c + QPointF(std::cos(a), std::sin(a)) * 9);
            }
        } else {
            p.setPen(QPen(color, 1.6));
            p.setBrush(Qt::NoBrush);
            // Three 16 by 8 ellipses turned by 0°, 60° and 120°; a fourth at 180° would cover the
            // first. Save and restore keep the turns from adding up.
            for (int i = 0; i < 3; ++i) {
                p.save();
                p.translate(c);
                p.rotate(i * 60);
                p.drawEllipse(QRectF(-8, -4, 16, 8));
                p.restore();
            }
        }
    }

private:
    bool m_claude;
};

// The green "Connected" capsule.
class AIRow::Connected : public QWidget {
public:
    explicit Connected(QWidget* parent)
        : QWidget(parent)
    {
        const double text = QFontMetricsF(interFont(13.75, 500)).horizontalAdvance(QStringLiteral("Connected"));
        // Left margin, checkmark, gap, text, right margin. paintEvent() repeats these numbers: the
        // text starts at 27 = 10 + 12 + 5 and gets the width less 37, so both places must change
        // together. Rounding up keeps a fractional text width from losing its last pixel.
        setFixedSize(int(std::ceil(10 + 12 + 5 + text + 10)), 26);
        setAccessibleName(QStringLiteral("Connected"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor wash = Theme::success();
        wash.setAlphaF(0.10f);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(QRectF(rect()), 13, 13);
        Symbols::draw(p, QRectF(10, 0, 12, 26), QStringLiteral("checkmark"), Theme::success(), 10);
        p.setFont(interFont(13.75, 500));
        p.setPen(Theme::inkSecondary());
        p.drawText(QRectF(27, 0, width() - 37, 26), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Connected"));
    }
};

// The outlined "Coming soon" capsule.
class AIRow::Soon : public QWidget {
public:
    explicit Soon(QWidget* parent)
        : QWidget(parent)
    {
        const double text = QFontMetricsF(interFont(13.2, 500)).horizontalAdvance(QStringLiteral("Coming soon"));
        // 10 px on each side of the text, which paintEvent() centres.
        setFixedSize(int(std::ceil(text + 20)), 26);
        setAccessibleName(QStringLiteral("Coming soon"));
        Accessibility::setTraits(this, {QAccessible::StaticText});
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The stroked shape is 25 px high, 26 less half a pixel at the top and bottom, so a radius
        // of 12.5 gives fully round ends.
        strokeEdge(p, this, 12.5);
        p.setFont(interFont(13.2, 500));
        p.setPen(Theme::inkMuted());
        p.drawText(QRectF(rect()), Qt::AlignCenter, QStringLiteral("Coming soon"));
    }
};

// "Use an API key instead": muted text over a fainter underline, pressed
// like the application's other drawn buttons.
class AIRow::AskLink : public QAbstractButton {
public:
    explicit AskLink(QWidget* parent)
        : QAbstractButton(parent)
        , m_press(new PressStyle(this))
    {
        setText(QStringLiteral("Use an API key instead"));
        setAccessibleName(text());
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(interFont(13.75, 500));
        // Measured with the same font as paintEvent() sets, since the widget's own font is never
        // changed. The extra row gives the underline some room below the text.
        return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height())) + 1};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Put on the painter before anything is drawn, so that it covers the text and the
        // underline alike.
        m_press->apply(p);
        const QFont font = interFont(13.75, 500);
        const QFontMetricsF metrics(font);
        p.setFont(font);
        p.setPen(Theme::inkMuted());
        // With a point, drawText() takes the baseline, so the ascent puts the top of the text at
        // 0.
        p.drawText(QPointF(0, metrics.ascent()), text());
        // On whole pixels, so the line keeps its own colour.
        const double line = std::max(1.0, std::round(metrics.lineWidth()));
        p.fillRect(QRectF(0, std::round(metrics.ascent() + metrics.underlinePos()), metrics.horizontalAdvance(text()), line),
                   Theme::inkFaint());
    }

private:
    PressStyle* m_press;
};

// The card's border, drawn over its content so a part of the content cut
// off while the card's height moves ends under the edge, not across it.
class AIRow::Edge : public QWidget {
public:
    explicit Edge(QWidget* parent)
        : QWidget(parent)
    {
        // This widget lies over the whole card. Without the attribute it would take the clicks
        // meant for the buttons and the key field.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        strokeEdge(p, this, 12);
    }
};

// The small spinning ring shown while the check runs.
class AIRow::Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
        , m_pump(new AnimationPump(this, [this] { return isVisible(); }))
    {
        setFixedSize(16, 16);
        setAccessibleName(QStringLiteral("Checking"));
        m_clock.start();
    }

protected:
    // The pump's callback answers with isVisible(), so a hidden ring has no need of further
    // frames, and showing it has to start the pump again.
    void showEvent(QShowEvent*) override { m_pump->poke(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 40), 2));
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.setPen(QPen(Theme::inkMuted(), 2, Qt::SolidLine, Qt::RoundCap));
        // One turn a second: 250 ms into a second gives 90. Multiplying before dividing matters,
        // as elapsed / 1000 in whole numbers would be 0 throughout.
        const int turn = int(m_clock.elapsed() % 1000) * 360 / 1000;
        // Qt counts arc angles in sixteenths of a degree and anticlockwise, so the negative start
        // makes the quarter arc run clockwise.
        p.drawArc(QRectF(2, 2, 12, 12), -turn * 16, 90 * 16);
    }

private:
    AnimationPump* m_pump;
    QElapsedTimer m_clock;
};

// Most parts get the card as their parent at first, but adding them to the layout of m_body moves
// them into that widget. The closing refresh() touches nearly all of them, so it has to stay after
// the last one is made.
AIRow::AIRow(Onboarding& setup, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_compact(compact)
    , m_body(new QWidget(this))
{
    // Each frame of a height change asks the page for the height reached.
    m_pump = new AnimationPump(this, [this] {
        updateGeometry();
        return m_grow.running();
    });
    // The card has no layout of its own, only m_body has one. This flag is therefore what makes
    // the page's layout call heightForWidth().
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const int pad = compact ? 12 : 16;
    auto* card = new QVBoxLayout(m_body);
    card->setContentsMargins(pad, pad, pad, pad);
    card->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new Mark(true, this), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new WrappedText(QStringLiteral("Claude"), interFont(15.4, 600), Theme::ink(), Qt::AlignLeft, this));
    m_status = new WrappedText(QString(), interFont(13.75, 400), Theme::inkMuted(), Qt::AlignLeft, this);
    titles->addWidget(m_status);
    row->addLayout(titles, 1);
    row->addSpacing(8);
    m_get = new AccentButton(QStringLiteral("Get Claude Code"), Theme::accent(), false, [] {
        QDesktopServices::openUrl(QUrl(downloadAddress()));
    }, this);
    m_get->setTrailingIcon(QStringLiteral("arrow.up.right"));
    row->addWidget(m_get, 0, Qt::AlignVCenter);
    m_connected = new Connected(this);
    m_connected->setObjectName(QStringLiteral("onboardingConnected"));
    // "Connected" comes and goes with a fade.
    m_connectedFade = new ShowFade(m_connected);
    row->addWidget(m_connected, 0, Qt::AlignVCenter);
    m_spinner = new Spinner(this);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    card->addLayout(row);

    // The key section starts under the title: the tile and its spacing.
    m_keySection = new QWidget(this);
    m_keySection->setObjectName(QStringLiteral("onboardingKeySection"));
    auto* section = new QVBoxLayout(m_keySection);
    // 50 is the 38 px tile plus the row's spacing of 12. The link row and the divider use the same
    // indent, so a change to the tile or the spacing concerns all three.
    section->setContentsMargins(50, compact ? 10 : 12, 0, 0);
    section->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_key = new QLineEdit(m_keySection);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(QStringLiteral("Anthropic API key"));
    m_keyChrome = new GlassField(m_key, 35.2, 13.2, 13.2, [this] { m_key->setFocus(Qt::MouseFocusReason); }, m_keySection);
    line->addWidget(m_keyChrome, 1);
    line->addWidget(new AccentButton(QStringLiteral("Save"), Theme::accent(), false, [this] { m_setup.saveKey(); }, m_keySection));
    m_remove = new GlassSecondaryButton(QStringLiteral("Remove"), Theme::ink(), false, [this] { m_setup.forgetKey(); }, m_keySection);
    line->addWidget(m_remove);
    section->addLayout(line);
    m_keyNote = new WrappedText(QString(), interFont(13.75, 400), Theme::inkMuted(), Qt::AlignLeft, m_keySection);
    section->addWidget(m_keyNote);
    card->addWidget(m_keySection);
    m_keySectionFade = new ShowFade(m_keySection);
    // textEdited comes only from the user's typing, not from setText(), so refresh() can write the
    // draft back into the field without starting another round.
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString& text) { m_setup.setKeyDraft(text); });
    connect(m_key, &QLineEdit::returnPressed, this, [this] { m_setup.saveKey(); });

    auto* link = new AskLink(this);
    connect(link, &QAbstractButton::clicked, this, [this] {
        // Set only for the length of the call, so a refresh that runs inside setKeyAsked() knows
        // the link was clicked. If keyAsked changes in another way, the card does not move for it.
        m_askClicked = true;
        m_setup.setKeyAsked(true);
        m_askClicked = false;
    });
    m_askLink = new QWidget(this);
    m_askLink->setObjectName(QStringLiteral("onboardingAskLink"));
    auto* linkRow = new QHBoxLayout(m_askLink);
    linkRow->setContentsMargins(50, 6, 0, 0);
    linkRow->addWidget(link);
    linkRow->addStretch(1);
    card->addWidget(m_askLink);
    m_askLinkFade = new ShowFade(m_askLink);

    m_divider = new QWidget(this);
    auto* dividerBox = new QVBoxLayout(m_divider);
    const int around = compact ? 8 : 12;
    dividerBox->setContentsMargins(50, around, 0, around);
    auto* rule = new QWidget(m_divider);
    rule->setFixedHeight(1);
    // A plain QWidget paints no background by itself; this makes it fill with the palette's Window
    // colour set below.
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, QColor(0, 0, 0, int(std::round(0.06 * 255))));
    rule->setPalette(rulePalette);
    dividerBox->addWidget(rule);
    card->addWidget(m_divider);
    m_dividerFade = new ShowFade(m_divider);

    m_chatGPT = new QWidget(this);
    m_chatGPT->setObjectName(QStringLiteral("onboardingOtherVendors"));
    auto* other = new QHBoxLayout(m_chatGPT);
    other->setContentsMargins(0, 0, 0, 0);
    other->setSpacing(12);
    other->addWidget(new Mark(false, m_chatGPT), 0, Qt::AlignVCenter);
    auto* otherTitles = new QVBoxLayout;
    otherTitles->setSpacing(2);
    otherTitles->addWidget(new WrappedText(QStringLiteral("ChatGPT"), interFont(15.4, 600), Theme::inkMuted(), Qt::AlignLeft, m_chatGPT));
    otherTitles->addWidget(new WrappedText(QStringLiteral("For the coworker, alongside Claude"), interFont(13.75, 400),
                                           Theme::inkMuted(), Qt::AlignLeft, m_chatGPT));
    other->addLayout(otherTitles, 1);
    other->addSpacing(8);
    other->addWidget(new Soon(m_chatGPT), 0, Qt::AlignVCenter);
    card->addWidget(m_chatGPT);
    m_chatGPTFade = new ShowFade(m_chatGPT);
    // A child of the card and not of m_body, so that it follows the card's current height while
    // the content keeps its full one.
    m_edge = new Edge(this);

    connect(&m_setup, &Onboarding::changed, this, &AIRow::refresh);
    // Fills in the first state. m_last is still empty here, so nothing moves.
    refresh();
}

AIRow::State AIRow::State::of(const Onboarding& setup)
{
    return {setup.claudeInstalled(), setup.claudeSignedIn(), setup.keySaved(), setup.keyAsked()};
}

// signedIn has three values: unknown, no and yes. Comparing with false is true only for a definite
// no, so the field does not flash up while the check is still running. With a yes it appears only
// when asked for or when a key is saved.
bool AIRow::showsKeyField(const State& state)
{
    return state.installed && (state.signedIn == false || state.keyAsked || state.keySaved);
}

// The order of the tests decides. A saved key comes before the sign-in, so the line doesn't say
// "Checking" when the key is enough. `!state.signedIn` asks whether an answer is there at all, and
// only after it may the value be read.
QString AIRow::status(const State& state)
{
    if (!state.installed) return platformWords(QStringLiteral("Needs Claude Code on this Mac (free with a Claude account)"));
    if (state.keySaved) return QStringLiteral("Claude Code, with your API key");
    if (!state.signedIn) return QStringLiteral("Checking Claude Code…");
    if (*state.signedIn) return QStringLiteral("Signed in with Claude Code");
    return platformWords(QStringLiteral("Sign in to Claude Code (run claude in Terminal), or paste an API key"));
}

// connected() is asked before the spinner, so a saved key shows "Connected" even while the sign-in
// is unknown. What is left for `nothing` is installed, signed out and without a key, where the key
// field below offers the next step.
AIRow::Trailing AIRow::trailing(const State& state)
{
    if (!state.installed) return Trailing::getClaudeCode;
    if (state.connected()) return Trailing::connected;
    if (!state.signedIn) return Trailing::spinner;
    return Trailing::nothing;
}

// The key field wins over the link: once a signed-in user has asked for it, the result changes
// from askLinkAndOtherVendors to keySave and the link goes. While the sign-in is unknown and no
// key is saved or asked for, only the other vendors are shown.
AIRow::Below AIRow::below(const State& state)
{
    if (showsKeyField(state)) return state.keySaved ? Below::keySaveAndRemove : Below::keySave;
    if (state.installed && state.signedIn == true) return Below::askLinkAndOtherVendors;
    return Below::otherVendors;
}

// Called on each click, so a changed setting counts without the card being built again.
QString AIRow::downloadAddress()
{
    const QString fallback = QStringLiteral("https://claude.ai/download");
    const QUrl url(Defaults::shared().string(QStringLiteral("claudeCodeDownloadURL"), fallback));
    // Only a secure web page goes to the browser; any other scheme in the
    // setting could start something else on the desktop.
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) return fallback;
    return url.toString();
}

// The order matters: whether to move is judged against the old m_last, and the old height is read,
// before either is replaced or any part changes.
void AIRow::refresh()
{
    const State state = State::of(m_setup);
    const Below below = AIRow::below(state);
    const Trailing trailing = AIRow::trailing(state);
    // A change of sign-in or of the saved key, and asking for the key field
    // by its link, move the card to its new layout over a fixed 0.15 s: what
    // comes in fades in, what goes leaves at once, the height follows.
    const bool moves = isVisible() && m_last
                       && (m_last->signedIn != state.signedIn || m_last->keySaved != state.keySaved || m_askClicked);
    // The starting height of a move. If an earlier move is still running, this is the height
    // reached so far, so the new one goes on from there without a jump.
    const int before = height();
    m_last = state;
    m_status->setText(status(state));
    m_get->setVisible(trailing == Trailing::getClaudeCode);
    // Goes by isVisible() and not by `moves`, so the capsule also fades when the card itself
    // doesn't move, for example when only `installed` turns true.
    m_connectedFade->setShown(trailing == Trailing::connected, isVisible());
    m_spinner->setVisible(trailing == Trailing::spinner);
    const auto show = [moves](ShowFade* fade, bool shown) { fade->setShown(shown, moves && shown); };
    show(m_keySectionFade, below == Below::keySave || below == Below::keySaveAndRemove);
    m_remove->setVisible(below == Below::keySaveAndRemove);
    m_key->setPlaceholderText(keyPrompt(state.keySaved));
    // setText() puts the cursor at the end. Without the comparison, a refresh while the user types
    // in the middle of the key would move the cursor away.
    if (m_key->text() != m_setup.keyDraft()) m_key->setText(m_setup.keyDraft());
    // Both branches set text and colour, so the red of a problem does not stay on the ordinary
    // note.
    if (m_setup.keyProblem()) {
        m_keyNote->setText(platformWords(*m_setup.keyProblem()));
        m_keyNote->setColor(Theme::danger());
    } else {
        m_keyNote->setText(platformWords(QStringLiteral("Kept in your Mac’s Keychain, never sent anywhere but Anthropic.")));
        m_keyNote->setColor(Theme::inkMuted());
    }
    show(m_askLinkFade, below == Below::askLinkAndOtherVendors);
    const bool others = below == Below::otherVendors || below == Below::askLinkAndOtherVendors;
    show(m_dividerFade, others);
    show(m_chatGPTFade, others);
    // Hidden and shown parts change the content's hints only once their
    // layouts hear of it; the new height is wanted now.
    for (QWidget* part : {m_keySection, m_body}) {
        // The inner section goes first, because the body's layout adds up the hints of its parts.
        part->layout()->invalidate();
        part->updateGeometry();
    }
    if (moves) {
        m_fromHeight = before;
        // Back to 0 first, since the last move left the value at 1 and there would be no way left
        // to go. The end height isn't stored: shownHeight() takes it anew on each call.
        m_grow.jump(0);
        m_grow.set(1, Animation::timed(0.15, QEasingCurve::OutCubic));
        m_pump->poke();
    }
    // Needed without a move too: the page then asks once and gets the new height straight away.
    updateGeometry();
}

// Asks the layout and not the widget's geometry, so the answer is right before m_body has been
// resized.
int AIRow::naturalHeight(int width) const
{
    return m_body->layout()->totalHeightForWidth(width);
}

// Going from 200 to 260, the value 0.5 gives 230; going from 260 to 200, the value 0.25 gives 245.
// As `natural` is passed in each time, text that wraps differently during a move only shifts the
// goal.
int AIRow::shownHeight(int natural) const
{
    if (!m_grow.running()) return natural;
    return int(std::lround(m_fromHeight + (natural - m_fromHeight) * m_grow.value()));
}

// The size hint, the least size and heightForWidth() all go through shownHeight(). If one of them
// gave the full height during a move, the page could hold the card at it.
QSize AIRow::sizeHint() const
{
    const QSize hint = m_body->layout()->totalSizeHint();
    return {hint.width(), shownHeight(hint.height())};
}

QSize AIRow::minimumSizeHint() const
{
    const QSize least = m_body->layout()->totalMinimumSize();
    return {least.width(), shownHeight(least.height())};
}

int AIRow::heightForWidth(int width) const
{
    return shownHeight(naturalHeight(width));
}

// During a growing move the card may be 230 high and the body 260: the lowest 30 px are cut off by
// the card, and the parts are not squeezed together.
void AIRow::resizeEvent(QResizeEvent* event)
{
    const int width = event->size().width();
    // Always at its own height: a taller card shows white under it.
    m_body->setGeometry(0, 0, width, naturalHeight(width));
    m_edge->setGeometry(rect());
    m_edge->raise();
}

// Only the white ground, with the same inset and radius as the border, so no white shows outside
// the line. The border itself is left to m_edge, above the content.
void AIRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace corbelia
