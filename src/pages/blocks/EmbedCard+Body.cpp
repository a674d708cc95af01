/*
 * Shows a whole page inside a card: a scroll area over a white column, the page's editor placed in
 * that column, and a fade at the lower edge while more of the page lies below. The constructor
 * starts an asynchronous load, and present() builds the editor when it ends. Heights from the
 * editor go through editorHeight(), which lays the column out, fades the text in and passes a
 * total height to the card. set() and layoutEditor() also work before the editor exists.
 */
#include "pages/blocks/EmbedCard.h"

#include "interface/Motion.h"

#include "pages/document/PageDocument.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageEditorStore.h"
#include "pages/editor/PageEditorView.h"
#include "pages/document/PagePrepared.h"
#include "pages/editor/PageTextView.h"

#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <limits>

namespace corbelia {

namespace {

// How far the text view reaches past the text column on either side. At a width of 700 the text
// column is 629.6 wide and the view 753, placed at 35.2 - 61.6, rounded to -26.
constexpr double overhang = 61.6;
constexpr double top = 70.4;
constexpr double bottom = 26.4;
constexpr double side = 35.2;
constexpr double allowance = 220; // the room the editor reports below its last line

// The bottom fade that says more of the page lies below.
class BottomFade : public QWidget {
public:
    explicit BottomFade(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(0.7, QColor(255, 255, 255, 191));
        g.setColorAt(1, QColor(255, 255, 255));
        p.fillRect(rect(), g);
    }
};

// Animates an opacity effect to `target` over 0.15 s.
void fadeTo(QGraphicsOpacityEffect* effect, double target, const QEasingCurve& curve) {
    if (!effect) return;
    // The animation is a child of its effect, so finding one means a fade is under way. One with
    // the same target runs on; otherwise it is replaced, and the new one starts from the current
    // opacity, so a reversal does not jump.
    if (auto* running = effect->findChild<QPropertyAnimation*>()) {
        if (running->endValue().toDouble() == target) return;
        running->stop();
        // Stopping only schedules the deletion; deleting it now keeps a later findChild from
        // returning the stopped animation.
        delete running;
    }
    if (effect->opacity() == target) return;
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setStartValue(effect->opacity());
    animation->setEndValue(target);
    animation->setDuration(150);
    animation->setEasingCurve(curve);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

EmbedCard::PageBody::PageBody(Library& library, QString id, double width, bool scrolls,
                              std::function<void(double)> onMeasure, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_id(std::move(id))
    , m_width(width)
    , m_scrolls(scrolls)
    , m_onMeasure(std::move(onMeasure)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_scroll->viewport()->setPalette(pal);
    m_column = new QWidget;
    m_column->setAutoFillBackground(true);
    m_column->setPalette(pal);
    m_scroll->setWidget(m_column);
    // Made before the connections and set() below, since these lead to updateMoreBelow(), which
    // works on the fade's effect.
    m_fade = new BottomFade(this);
    auto* fadeOpacity = new QGraphicsOpacityEffect(m_fade);
    fadeOpacity->setOpacity(0);
    m_fade->setGraphicsEffect(fadeOpacity);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PageBody::updateMoreBelow);
    // The range changes when the column or the viewport changes size, which alters what lies below
    // without any scrolling.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &PageBody::updateMoreBelow);
    set(width, scrolls);
    load();
}

EmbedCard::PageBody::~PageBody() = default;

// Hands out a reference to one shared function, so assigning to it changes how bodies built
// afterwards load their page.
std::function<QFuture<std::optional<PagePrepared>>(Library&, const QString&)>& EmbedCard::PageBody::loader() {
    static std::function<QFuture<std::optional<PagePrepared>>(Library&, const QString&)> load =
        &PageDocument::loadPrepared;
    return load;
}

// Turns the editor's height into the body's: 620 gives 400 of text plus 96.8 of margins, 496.8 in
// all. Zero or less means not measured yet and gives nothing, so the card is not told a false
// height.
std::optional<double> EmbedCard::PageBody::reported(double editorHeight) {
    if (editorHeight <= 0) return std::nullopt;
    return std::max(editorHeight - allowance, 0.0) + top + bottom;
}

void EmbedCard::PageBody::set(double width, bool scrolls) {
    m_width = width;
    m_scrolls = scrolls;
    // The wheel scrolls a tall page; a bar would narrow the page inside the card.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->verticalScrollBar()->setEnabled(scrolls);
    // Back to the top, because the wheel cannot undo an old offset once the bar is disabled.
    if (!scrolls) m_scroll->verticalScrollBar()->setValue(0);
    layoutEditor();
}

void EmbedCard::PageBody::load() {
    auto* watcher = new QFutureWatcher<std::optional<PagePrepared>>(this);
    QPointer<PageBody> self(this);
    // Connected before setFuture(), so that the end of a future that finishes early is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher] {
        watcher->deleteLater();
        // The body may be gone meanwhile.
        if (!self) return;
        std::optional<PagePrepared> prepared;
        // A future that ended without a result leaves this empty; the editor is then built from
        // the page id with nothing prepared.
        if (watcher->future().isValid() && watcher->future().resultCount() > 0) prepared = watcher->future().result();
        self->present(std::move(prepared));
    });
    watcher->setFuture(loader()(m_library, m_id));
}

void EmbedCard::PageBody::present(std::optional<PagePrepared> prepared) {
    PageEditorView::Options options;
    options.pageID = m_id;
    QPointer<PageBody> self(this);
    options.height = [self](double h) {
        if (self) self->editorHeight(h);
    };
    options.prepared = std::move(prepared);
    options.collapseFirstMargin = std::numeric_limits<double>::max();
    options.inEmbed = true;
    m_editor = std::make_unique<PageEditorView>(std::move(options), pageStore()(m_library), m_column);
    PageTextView* text = m_editor->textView();
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Items the embedded page opens open where the page around it opens them.
    QPointer<PageTextView> outer;
    for (QWidget* w = parentWidget(); w && !outer; w = w->parentWidget()) outer = qobject_cast<PageTextView*>(w);
    // The outer view is held by a guarded pointer: once it is gone, or when there was none,
    // opening a mention does nothing.
    text->openMention = [outer](const Node& node, bool beside) {
        if (outer && outer->openMention) outer->openMention(node, beside);
    };
    m_ready = true;
    layoutEditor();
    // Unseen until it has measured its text (laid out all the same). The
    // column's white shows through: a viewport filling itself counts as
    // opaque, so nothing behind it is drawn, and while the fade is near 0 it
    // would leave a hole onto whatever lies under the page.
    text->viewport()->setAutoFillBackground(false);
    auto* fade = new QGraphicsOpacityEffect(text);
    fade->setOpacity(m_height > 0 ? 1 : 0);
    text->setGraphicsEffect(fade);
    text->show();
    // Takes over a height the editor already has. If the callback delivered the same one before,
    // editorHeight() drops it.
    if (m_editor->coordinator().height() > 0) editorHeight(m_editor->coordinator().height());
}

void EmbedCard::PageBody::editorHeight(double height) {
    // A repeated height ends here. Otherwise the card's answer to a measurement, which lays the
    // editor out again through set(), could go round in circles.
    if (height == m_height) return;
    m_height = height;
    layoutEditor();
    if (m_editor)
        fadeTo(qobject_cast<QGraphicsOpacityEffect*>(m_editor->textView()->graphicsEffect()), height > 0 ? 1 : 0,
               curveA());
    if (const std::optional<double> report = reported(height); report && m_onMeasure) m_onMeasure(*report);
}

void EmbedCard::PageBody::layoutEditor() {
    const double column = std::max(m_width - 70.4, 1.0);
    // Before the first measurement this is 1, so the column is 98 high (70.4 + 1 + 26.4, rounded
    // up) while the editor already has its real width to measure its text at.
    const double editorHeight = std::max(m_height - allowance, 1.0);
    m_column->resize(int(std::ceil(m_width)), int(std::ceil(top + editorHeight + bottom)));
    if (m_editor)
        m_editor->textView()->setGeometry(int(std::lround(side - overhang)), int(std::lround(top)),
                                          int(std::ceil(column + 2 * overhang)), int(std::ceil(editorHeight)));
    updateMoreBelow();
}

void EmbedCard::PageBody::resizeEvent(QResizeEvent*) {
    m_scroll->setGeometry(rect());
    m_fade->setGeometry(0, height() - 44, width(), 44);
    m_fade->raise();
    updateMoreBelow();
}

void EmbedCard::PageBody::updateMoreBelow() {
    const double below = m_column->height() - m_scroll->verticalScrollBar()->value() - m_scroll->viewport()->height();
    // The limit lies just above the bottom margin of 26.4, so empty space alone does not call up
    // the fade. With a column of 497 and a viewport of 400, 97 remain and it shows; scrolled by
    // 70, 27 remain and it goes.
    const bool more = below > 27.4;
    if (more == m_moreBelow) return;
    m_moreBelow = more;
    fadeTo(qobject_cast<QGraphicsOpacityEffect*>(m_fade->graphicsEffect()), more ? 1 : 0,
           QEasingCurve(QEasingCurve::OutCubic));
}

} // namespace corbelia
