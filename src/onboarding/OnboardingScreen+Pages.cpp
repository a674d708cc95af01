/*
 * Builds the widgets for the step `m_setup` currently stands at. `buildPage` picks a page function
 * by step, and each of these makes a header and the blocks under it and hands them to `page`,
 * which stacks them and staggers their fade-in. Input goes out through closures that call
 * `m_setup`; changes come back through closures in `m_refreshers`, which read `m_setup` again and
 * update the widgets in place. Those closures hold raw pointers to the page's widgets, so they may
 * run only while that page exists. Some titles, icons and visibilities are settled only by a
 * refresher, so a new page needs one run of them to be right.
 */
#include "onboarding/OnboardingScreen.h"

#include "interface/Accessibility.h"
#include "interface/Buttons.h"
#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/Theme.h"
#include "onboarding/AIRow.h"
#include "onboarding/OnboardingPieces.h"
#include "onboarding/ReviewRow.h"
#include "onboarding/ReviewText.h"
#include "platform/PlatformWords.h"

#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace corbelia {

namespace {


// A column of widgets, each as wide as the column, `spacing` apart.
QVBoxLayout* column(QWidget* host, double spacing, Qt::Alignment alignment = {})
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(std::round(spacing)));
    if (alignment) layout->setAlignment(alignment);
    return layout;
}

// A block that adds `space` above its content.
QWidget* spaced(QWidget* content, double space)
{
    auto* block = new QWidget;
    auto* layout = column(block, 0);
    // Replaces the zero margins `column` has just set. The space belongs to the block itself, so
    // it moves and fades together with the content.
    layout->setContentsMargins(0, int(std::round(space)), 0, 0);
    layout->addWidget(content);
    return block;
}

} // namespace

// The bordered white box of proposed folders: as tall as its rows up to a
// limit, scrolling inside past it.
class OnboardingScreen::ListBox : public QWidget {
public:
    // `m_rows` starts without a parent; the scroll area takes ownership of it in `setWidget`.
    ListBox(double limit, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_limit(limit)
        , m_scroll(new QScrollArea(this))
        , m_rows(new QWidget)
    {
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab goes through the rows themselves, never the list around them.
        m_scroll->setFocusPolicy(Qt::NoFocus);
        // The rows widget follows the viewport's width and grows as rows are added later; without
        // this it would keep the size it had when it was handed over.
        m_scroll->setWidgetResizable(true);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // The layout has to be on `m_rows` before `setWidget`, or the scroll area would not show
        // the rows. `add` relies on it being the QVBoxLayout that `column` makes.
        auto* layout = column(m_rows, 0);
        layout->setContentsMargins(0, 4, 0, 4);
        m_scroll->setWidget(m_rows);
        // Has to come after `setWidget`, which turns the rows' background filling on; the white
        // box painted underneath would otherwise be covered.
        m_rows->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QWidget* rows() const { return m_rows; }
    void add(QWidget* row) { static_cast<QVBoxLayout*>(m_rows->layout())->addWidget(row); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override
    {
        // The layout's hint includes its 4 + 4 margins, and the 2 is the border, 1 above and 1
        // below. Rows adding up to 90 give 98 + 2 = 100; with a limit of 150, rows adding up to
        // 300 give 150 + 2 = 152 and the rest scrolls.
        return int(std::min(m_limit, double(m_rows->layout()->sizeHint().height()))) + 2;
    }
    // The 400 is only a preferred width: the height does not depend on the width passed in.
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    // Inset by 1 on each side, so the scroll area never covers the border painted by this widget.
    void resizeEvent(QResizeEvent*) override { m_scroll->setGeometry(rect().adjusted(1, 1, -1, -1)); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(0, 0, 0, 26), 1));
        // The half-pixel inset centres the 1-wide pen on whole pixels, which keeps the straight
        // edges sharp and the stroke inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    double m_limit;
    QScrollArea* m_scroll;
    QWidget* m_rows;
};

// Stacks `blocks` from top to bottom; `spaces[i]` is the gap above `blocks[i]`, and a missing or
// zero entry means no gap. The page is named after the current step, so it must be built while
// `m_setup` is still on the step it shows.
QWidget* OnboardingScreen::page(const std::vector<QWidget*>& blocks, const std::vector<double>& spaces)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("onboardingPage-") + Onboarding::stepName(m_setup.step()));
    // On the screen's white, so the picture the leaving page fades from is too.
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
    // Without this a plain widget would not paint the white set in its palette.
    page->setAutoFillBackground(true);
    auto* layout = column(page, 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        QWidget* block = i < spaces.size() && spaces[i] > 0 ? spaced(blocks[i], spaces[i]) : blocks[i];
        layout->addWidget(block);
        // The wrapper is what fades when there is one. Three blocks start after 0.1, 0.2 and 0.3
        // s, before the slow-motion factor.
        staggerIn(block, int(i));
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    page->setSizePolicy(policy);
    return page;
}

// Reads `m_layout` once for the whole page, so it must be filled in beforehand; a change of
// `compact` or `iconSize` needs a new page, not a refresh.
QWidget* OnboardingScreen::buildPage()
{
    const bool compact = m_layout.compact;
    const double size = m_layout.iconSize;
    // These point into the page built before. Only some pages fill them again, so leaving them set
    // would keep pointers to widgets that are not on this page.
    m_nameField = nullptr;
    m_choices.clear();
    switch (m_setup.step()) {
    case Onboarding::Step::profile: return profilePage(compact, size);
    case Onboarding::Step::use: return usePage(compact, size);
    case Onboarding::Step::start: return startPage(compact, size);
    case Onboarding::Step::review: return reviewPage(compact, size);
    case Onboarding::Step::coworker: return coworkerPage(compact, size);
    case Onboarding::Step::looking:
    case Onboarding::Step::adding:
    case Onboarding::Step::finishing: return progressPage(compact, size);
    }
    // Reached only by a value outside the cases above; the caller still gets a widget, an empty
    // one.
    return new QWidget;
}

// The top block of a page: icon, stage bar, title and, unless `subtitle` is null, a subtitle.
// `subtitleText` receives the subtitle's widget for pages that change it later, and is left
// untouched when none is made, so callers start it at null.
QWidget* OnboardingScreen::header(QWidget* icon, const QString& title, const QString& subtitle, bool compact,
                                  double size, WrappedText** subtitleText)
{
    auto* block = new QWidget;
    auto* layout = column(block, 0, Qt::AlignHCenter);
    icon->setFixedSize(int(std::round(size)), int(std::round(size)));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    // The bar grows from where the page before left it, as the header fades in.
    const int now = stage(m_setup.step());
    // With no earlier stage the bar starts where it is going, so it has nothing to grow. The 0.1 s
    // delay matches the fade of block 0 in `page`, which is the header.
    auto* progress = new Progress(m_stageBefore.value_or(now));
    progress->setAt(now, 0.1 * slowMotion());
    layout->addSpacing(compact ? 12 : 16);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    const double titleSize = compact ? 24.2 : 28.6;
    QFont titleFont = interFont(titleSize, 700);
    // Tightens the letters by 2% of the size: 28.6 gives -0.572 and 24.2 gives -0.484.
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.02 * titleSize);
    auto* titleText = new WrappedText(title, titleFont, Theme::ink(), Qt::AlignHCenter);
    titleText->setObjectName(QStringLiteral("onboardingTitle"));
    titleText->readAsHeading();
    layout->addSpacing(compact ? 14 : 18);
    layout->addWidget(titleText);
    // Tests for null, not empty: an empty string still gets its widget and its spacing, and can be
    // filled in later.
    if (!subtitle.isNull()) {
        auto* sub = new WrappedText(subtitle, interFont(compact ? 15.4 : 16.5, 400), Theme::inkMuted(), Qt::AlignHCenter);
        sub->setObjectName(QStringLiteral("onboardingSubtitle"));
        sub->setLineSpacing(3.3);
        layout->addSpacing(6);
        layout->addWidget(sub);
        if (subtitleText) *subtitleText = sub;
    }
    return block;
}

QWidget* OnboardingScreen::emoji(const QString& text, double size)
{
    // The glyph is drawn at 80% of the square `header` fixes the icon to, so a size of 60 gives a
    // 48 font.
    auto* label = new WrappedText(text, emojiFont(size * 0.8), Theme::ink(), Qt::AlignHCenter);
    // A decoration: the heading under it says what the page is.
    Accessibility::hide(label);
    return label;
}

WrappedText* OnboardingScreen::footnote(const QString& text)
{
    auto* note = new WrappedText(platformWords(text), interFont(13.75, 400), Theme::inkMuted(), Qt::AlignHCenter);
    note->setObjectName(QStringLiteral("onboardingFootnote"));
    note->setContentsMargins(0, 0, 0, 0);
    return note;
}

// A footnote that gives way to the flow's nudge, in the danger colour, while the step can't
// continue. Without a note it is there for the nudge alone.
WrappedText* OnboardingScreen::footer(const std::optional<QString>& note)
{
    auto* text = footnote(note.value_or(QString()));
    text->setObjectName(QStringLiteral("onboardingFooter"));
    // `footnote` has already adapted the first text, but `setText` replaces it as given, so the
    // adapted wording is kept here for when the nudge goes away.
    const QString plain = note ? platformWords(*note) : QString();
    m_refreshers.push_back([this, text, plain] {
        // The nudge is read through only when this is true, so it is never dereferenced while
        // absent. Once the step can continue the plain note returns, even if a nudge is still set.
        const bool nudging = m_setup.nudge() && !m_setup.canContinue();
        text->setText(nudging ? *m_setup.nudge() : plain);
        text->setColor(nudging ? Theme::danger() : Theme::inkMuted());
        // Must follow `setText`, as it tests the text just chosen. This is also what first hides a
        // footer made without a note.
        text->setVisible(!text->text().isEmpty());
    });
    return text;
}

// The returned widget is always an AccentButton, which callers rely on when they cast it back to
// change its title.
QWidget* OnboardingScreen::primaryButton(const QString& title, std::function<void()> action)
{
    auto* button = new AccentButton(title, Theme::accent(), true, std::move(action));
    button->setObjectName(QStringLiteral("onboardingPrimary"));
    // Decided once, from the first title: "Continue" gets the arrow, "Pick folders…" does not. A
    // page that later swaps between such titles has to change the icon itself.
    if (!title.endsWith(u'…')) button->setTrailingIcon(QStringLiteral("arrow.right"));
    button->setDesignSize(QSizeF(std::floor(m_layout.column), 44));
    return button;
}

// The blocks under a primary button, 12 below it.
static QWidget* actionBlock(QWidget* button, QWidget* under)
{
    auto* block = new QWidget;
    auto* layout = column(block, 0, Qt::AlignHCenter);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    if (under) {
        // The gap is a spacer of its own, so it stays when the widget under it is hidden and the
        // button does not move.
        layout->addSpacing(12);
        layout->addWidget(under);
    }
    return block;
}

// Both the field's Return and the button call `next`. Typing goes to `m_setup` first, and the
// avatar and the field take the name back from there, so the three hold one value.
QWidget* OnboardingScreen::profilePage(bool compact, double size)
{
    auto* avatar = new Avatar(m_setup.name(), size);
    m_refreshers.push_back([this, avatar] { avatar->setName(m_setup.name()); });
    QWidget* top = header(avatar, QStringLiteral("Welcome to Corbelia"),
                          QStringLiteral("First things first: what should we call you?"), compact, size);
    auto* field = new Field(QStringLiteral("Your name"), m_setup.name(), [this](const QString& t) { m_setup.setName(t); },
                            [this] { m_setup.next(); });
    // The only page that sets this; on the others it stays null.
    m_nameField = field->edit();
    m_refreshers.push_back([this, field] { field->setText(m_setup.name()); });
    QWidget* bottom = actionBlock(primaryButton(QStringLiteral("Continue"), [this] { m_setup.next(); }),
                              footer(QStringLiteral("It’s kept on this Mac, with your library.")));
    return page({top, field, bottom}, {0, compact ? 20.0 : 26.0, compact ? 14.0 : 16.0});
}

QWidget* OnboardingScreen::usePage(bool compact, double size)
{
    QWidget* top = header(emoji(QStringLiteral("💡"), size), QStringLiteral("How do you want to use Corbelia?"),
                          QStringLiteral("This helps set up your first page."), compact, size);
    auto* options = new QWidget;
    auto* layout = column(options, 8);
    struct Option {
        const char* symbol;
        const char* title;
        const char* detail;
        Onboarding::Use use;
    };
    const Option all[] = {
        {"briefcase", "For work", "Projects, clients, meeting notes", Onboarding::Use::work},
        {"graduationcap", "For school", "Notes, past papers and revision in one place", Onboarding::Use::school},
        {"house", "For personal life", "Plans, ideas and everything you keep", Onboarding::Use::personal},
    };
    for (const Option& option : all) {
        // Copied because the closures below outlive this function, while `option` refers to a
        // local array.
        const Onboarding::Use use = option.use;
        auto* row = new OptionRow(QString::fromUtf8(option.symbol), QString::fromUtf8(option.title),
                                  QString::fromUtf8(option.detail), m_setup.use() == use, compact,
                                  [this, use] { m_setup.setUse(use); });
        // A press only calls `setUse`; the tick follows from what the flow then holds, which also
        // unticks the other rows.
        m_refreshers.push_back([this, row, use] { row->setOn(m_setup.use() == use); });
        m_choices.push_back(row);
        layout->addWidget(row);
    }
    QWidget* bottom = actionBlock(primaryButton(QStringLiteral("Continue"), [this] { m_setup.next(); }), footer(std::nullopt));
    return page({top, options, bottom}, {0, compact ? 18.0 : 24.0, compact ? 16.0 : 20.0});
}

QWidget* OnboardingScreen::startPage(bool compact, double size)
{
    QWidget* top = header(emoji(QStringLiteral("📂"), size), QStringLiteral("Bring your work in"),
                          platformWords(QStringLiteral(
                              "Corbelia shows your files where they already are on your Mac. Nothing is copied or moved.")),
                          compact, size);
    auto* options = new QWidget;
    auto* layout = column(options, 8);
    // Captures by reference, which is fine only because it runs during this function; the closures
    // it makes for the rows copy `choice` instead. That number is what `m_setup` stores: 0 for
    // looking through folders, 1 for starting fresh.
    const auto add = [&](const QString& symbol, const QString& title, const QString& detail, int choice) {
        auto* row = new OptionRow(symbol, title, detail, m_setup.choice() == choice, compact,
                                  [this, choice] { m_setup.setChoice(choice); });
        m_refreshers.push_back([this, row, choice] { row->setOn(m_setup.choice() == choice); });
        m_choices.push_back(row);
        layout->addWidget(row);
    };
    add(QStringLiteral("folder.badge.plus"), QStringLiteral("Look through folders"),
        QStringLiteral("Pick folders and check a first layout of them"), 0);
    add(QStringLiteral("square.dashed"), QStringLiteral("Start fresh"), QStringLiteral("An empty space to fill as you go"), 1);
    auto* button = static_cast<AccentButton*>(primaryButton(QStringLiteral("Pick folders…"), [this] { m_setup.next(); }));
    // The button is created with the title for choice 0, so this also corrects it when the page
    // opens on choice 1. Title and arrow change together, keeping the rule `primaryButton` applies
    // at creation, and the column width is read anew on each run.
    m_refreshers.push_back([this, button] {
        const bool pick = m_setup.choice() == 0;
        button->setTitle(pick ? QStringLiteral("Pick folders…") : QStringLiteral("Continue"));
        button->setTrailingIcon(pick ? QString() : QStringLiteral("arrow.right"));
        button->setDesignSize(QSizeF(std::floor(m_layout.column), 44));
    });
    QWidget* bottom = actionBlock(button, footnote(QStringLiteral(
                                          "Changes you make in Finder show up here. Edits you make here stay in Corbelia.")));
    return page({top, options, bottom}, {0, compact ? 18.0 : 24.0, compact ? 16.0 : 20.0});
}

void OnboardingScreen::toggle(const QString& folderID)
{
    // Only this folder's own id changes. Its subfolders keep theirs, so turning a parent back on
    // brings back the choices made below it.
    m_setup.setSkipped(folderID, !m_setup.skipped().contains(folderID));
}

// Adds a row for `folder`, then those of its subfolders, each parent directly above its children.
// `box` must be a ListBox. `enabled` says whether all the folders above are on.
void OnboardingScreen::reviewRows(QWidget* box, const MacScan::Proposal::Folder& folder, int depth,
                                  std::function<bool()> enabled)
{
    auto* list = static_cast<ListBox*>(box);
    // Copied, since the closures may run after the proposal `folder` refers to has been replaced.
    const QString id = folder.id;
    // On means not skipped and nothing above skipped. With A skipped and its subfolder B not, A is
    // off but can be pressed, while B is off and disabled.
    const auto on = [this, id, enabled] { return enabled() && !m_setup.skipped().contains(id); };
    auto* row = new ReviewRow(folder.name, static_cast<int>(folder.files.size()), depth, on(), enabled(),
                              [this, id] { toggle(id); });
    m_refreshers.push_back([row, on, enabled] { row->setState(on(), enabled()); });
    list->add(row);
    // This folder's `on` becomes the children's `enabled`, so each row asks up the whole chain to
    // the top and one toggle reaches every level on the next refresh.
    for (const MacScan::Proposal::Folder& sub : folder.subfolders) reviewRows(box, sub, depth + 1, on);
}

QWidget* OnboardingScreen::reviewPage(bool compact, double size)
{
    const std::optional<MacScan::Proposal>& proposal = m_setup.proposal();
    const int roots = static_cast<int>(m_setup.roots().size());
    const ReviewText::Heading heading = ReviewText::review(proposal, roots, m_setup.intoExisting());
    WrappedText* subtitle = nullptr;
    QWidget* top = header(emoji(QStringLiteral("🗂️"), size), heading.title, heading.subtitle, compact, size, &subtitle);
    // Asks for the proposal again instead of keeping the reference above, but holds the number of
    // roots from when the page was built. Only the subtitle follows; the title stays. The first
    // subtitle must not be null, or `header` would have made no widget to write to.
    m_refreshers.push_back([this, subtitle, roots] {
        subtitle->setText(ReviewText::review(m_setup.proposal(), roots, m_setup.intoExisting()).subtitle);
    });
    const double space = compact ? 16 : 20;
    // No proposal and a proposal without folders end alike: there is nothing to tick, so Continue
    // goes straight to the coworker step and a second button offers another pick. The list and the
    // footer are not made.
    if (!proposal || proposal->folders.isEmpty()) {
        auto* buttons = new QWidget;
        auto* layout = column(buttons, 0, Qt::AlignHCenter);
        layout->addWidget(primaryButton(QStringLiteral("Continue"), [this] { m_setup.go(Onboarding::Step::coworker); }), 0,
                          Qt::AlignHCenter);
        layout->addSpacing(8);
        auto* other = new GlassSecondaryButton(QStringLiteral("Pick other folders"), Theme::ink(), true, [this] { m_setup.pickFolders(); });
        other->setDesignSize(QSizeF(std::floor(m_layout.column), 44));
        layout->addWidget(other, 0, Qt::AlignHCenter);
        return page({top, buttons}, {0, space});
    }
    auto* box = new ListBox(compact ? 150 : 260);
    box->setObjectName(QStringLiteral("onboardingFolders"));
    // Top-level folders have nothing above them, so their rows are always enabled.
    for (const MacScan::Proposal::Folder& folder : proposal->folders) reviewRows(box, folder, 0, [] { return true; });
    auto* add = static_cast<AccentButton*>(
        primaryButton(ReviewText::addTitle(m_setup.filesToAdd()), [this] { m_setup.next(); }));
    // Ticking rows changes the number of files to add, and the title is worded from that number
    // each time.
    m_refreshers.push_back([this, add] {
        add->setTitle(ReviewText::addTitle(m_setup.filesToAdd()));
        add->setDesignSize(QSizeF(std::floor(m_layout.column), 44));
    });
    QWidget* bottom = actionBlock(add, footer(std::nullopt));
    return page({top, box, bottom}, {0, space, space});
}

QWidget* OnboardingScreen::coworkerPage(bool compact, double size)
{
    QWidget* top = header(emoji(QStringLiteral("🤝"), size), QStringLiteral("Meet your coworker"),
                          QStringLiteral("An AI that knows your files and works in Corbelia with you."), compact, size);
    auto* body = new QWidget;
    // The points and the AI row share one block, so they fade in together. The block adds its own
    // space at the top, which is why `page` gets 0 for it.
    auto* layout = column(body, 0);
    auto* points = new QWidget;
    auto* pointList = column(points, compact ? 8 : 12);
    const auto point = [&](const QString& symbol, const QString& text) {
        auto* sentence = new WrappedText(platformWords(text), Point::textFont(), Point::color(), Qt::AlignLeft);
        pointList->addWidget(new Point(symbol, sentence));
        return sentence;
    };
    // Gives the sentence before `platformWords`: `point` adapts it at first, and the refresher has
    // to do so itself because `rollTo` gets the text directly.
    const auto chordHint = [this] {
        return m_setup.chordTried() ? QStringLiteral("That’s it: both ⌘ keys, anywhere, even while you write")
                                    : QStringLiteral("Press both ⌘ keys together, anywhere, to ask");
    };
    WrappedText* chord = point(QStringLiteral("command"), chordHint());
    chord->setObjectName(QStringLiteral("onboardingChordHint"));
    // Trying the chord while the page is up rolls the new sentence in.
    m_refreshers.push_back([chord, chordHint] { chord->rollTo(platformWords(chordHint())); });
    point(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("It reads your files and pages, and answers from them"));
    if (!compact) point(QStringLiteral("wand.and.stars"), QStringLiteral("It finds, sorts and writes for you"));
    point(QStringLiteral("arrow.uturn.backward"), QStringLiteral("⌘Z takes back anything it does"));
    layout->addSpacing(compact ? 16 : 22);
    layout->addWidget(points);
    layout->addSpacing(compact ? 16 : 20);
    layout->addWidget(new AIRow(m_setup, compact));
    auto* later = footnote(QStringLiteral("You can connect it later from Corbelia ▸ Onboarding."));
    // The hint about connecting later makes no sense once connected, so it goes as soon as the
    // flow says so.
    m_refreshers.push_back([this, later] { later->setVisible(!m_setup.connected()); });
    QWidget* bottom = actionBlock(primaryButton(QStringLiteral("Continue"), [this] { m_setup.next(); }), later);
    return page({top, body, bottom}, {0, 0, compact ? 16.0 : 20.0});
}

// Serves the three steps that run by themselves; whatever is neither `looking` nor `adding` is
// worded as finishing. Only `looking` has a subtitle that keeps changing and a button to stop.
QWidget* OnboardingScreen::progressPage(bool compact, double size)
{
    using S = Onboarding::Step;
    const S step = m_setup.step();
    QString icon, title, subtitle;
    if (step == S::looking) {
        icon = QStringLiteral("🔎");
        title = QStringLiteral("Looking through your folders…");
        subtitle = ReviewText::looking(m_setup.looked(), m_setup.roots());
    } else if (step == S::adding) {
        icon = QStringLiteral("📥");
        title = QStringLiteral("Adding your files…");
        subtitle = platformWords(QStringLiteral("They’re shown where they are on your Mac: nothing is copied or moved."));
    } else {
        icon = QStringLiteral("👋");
        title = QStringLiteral("Getting your space ready…");
        subtitle = QStringLiteral("A first page is waiting for you.");
    }
    WrappedText* sub = nullptr;
    QWidget* top = header(emoji(icon, size), title, subtitle, compact, size, &sub);
    // The step is tested now, not inside the closure, so the other two steps keep their fixed
    // subtitle.
    if (step == S::looking)
        m_refreshers.push_back([this, sub] { sub->setText(ReviewText::looking(m_setup.looked(), m_setup.roots())); });
    auto* bar = new Bar(std::nullopt);
    if (step != S::looking) {
        // A step with no control: the keyboard rests on its progress, which
        // a reader hears by the step's heading, rather than on nothing (a
        // focus let go is heard as whatever lost it) or under the screen.
        bar->setObjectName(QStringLiteral("onboardingProgress"));
        bar->setFocusPolicy(Qt::TabFocus);
        bar->setAccessibleName(title);
        // The subtitle can be fixed into the description because in these two steps it does not
        // change while the page is up.
        bar->setAccessibleDescription(Bar::label(std::nullopt) + QStringLiteral(". ") + subtitle);
        Accessibility::setTraits(bar, {QAccessible::ProgressBar});
    }
    auto* barBlock = new QWidget;
    column(barBlock, 0, Qt::AlignHCenter)->addWidget(bar, 0, Qt::AlignHCenter);
    // The two lists are matched by index, so a block added below needs its space added too.
    std::vector<QWidget*> blocks = {top, barBlock};
    std::vector<double> spaces = {0, compact ? 22.0 : 28.0};
    if (step == S::looking) {
        auto* stop = new GlassSecondaryButton(QStringLiteral("Stop"), Theme::ink(), true, [this] { m_setup.stopLooking(); });
        stop->setObjectName(QStringLiteral("onboardingStop"));
        stop->setDesignSize(QSizeF(std::floor(m_layout.column), 44));
        auto* stopBlock = new QWidget;
        column(stopBlock, 0, Qt::AlignHCenter)->addWidget(stop, 0, Qt::AlignHCenter);
        blocks.push_back(stopBlock);
        spaces.push_back(compact ? 16.0 : 20.0);
    }
    return page(blocks, spaces);
}

} // namespace corbelia
