/*
 * Builds the folder trail as one glass pill and keeps it until the folder, the whole points of
 * room or the library's revision change. A rebuild measures the titles, lets the fit decide which
 * middle levels fold, and fills a new pill with buttons for the upper levels and an editable title
 * for the last. Crumb keys tie the parts together: the same string names the button, its reported
 * frame and the drop target that lights it. Frames are reported separately, after the owner has
 * placed the trail.
 */
#include "canvas/view/Breadcrumb.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/ChromeFrames.h"
#include "chrome/CrumbTitle.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/Library.h"

#include <QPainter>
#include <cmath>

namespace corbelia {

namespace {

QFont crumbFont()
{
    return interFont(14.3, 500);
}

// The top of a chain may have an empty title; this gives such a level a word to show and click.
QString shown(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Corbelia") : title;
}

// The chevron between two crumbs; it tucks into their padding.
class CrumbSeparator : public QWidget {
public:
    // Takes no mouse events, so a press between two crumbs goes to what lies beneath.
    explicit CrumbSeparator(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return QSize(9, 35); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Symbols::draw(p, QRectF(rect()).adjusted(-2.2, 0, 2.2, 0), QStringLiteral("chevron.right"),
                      QColor::fromRgbF(1, 1, 1, 0.62f), 12.1);
    }
};

// A capsule button with one line of crumb text, dimmed until hovered or lit.
GlassButton* crumbButton(const QString& text, const std::function<bool()>& lit, QWidget* parent)
{
    // The width follows the text between two bounds: text 20 wide gives the minimum 52.8, 60 gives
    // 77.6, and 300 is cut at 198 and gives 215.6. The accessible name keeps the full text even
    // when the drawn one is elided.
    auto* button = new GlassButton(false, [](const QRectF& r) { return Effects::capsule(r); }, false, parent);
    const QFontMetricsF metrics(crumbFont());
    const double textW = std::min(198.0, std::ceil(metrics.horizontalAdvance(text)));
    button->setDesignSize(QSizeF(std::max(52.8, textW + 17.6), 35.2));
    button->setAccessibleName(text);
    QPointer<GlassButton> self(button);
    button->setLabelPainter([text, lit, self](QPainter& p, const QRectF& r) {
        // The lit function is asked at each paint, so a change of its answer shows only after the
        // button is repainted; CanvasChrome repaints the trail when the targets change.
        const bool bright = (self && self->hovered()) || (lit && lit());
        p.setFont(crumbFont());
        p.setPen(QColor::fromRgbF(1, 1, 1, bright ? 0.96f : 0.62f));
        const QRectF box = r.adjusted(8.8, 0, -8.8, 0);
        p.drawText(box, Qt::AlignCenter, QFontMetricsF(crumbFont()).elidedText(text, Qt::ElideRight, box.width()));
    });
    return button;
}

} // namespace

double Breadcrumb::crumbTextWidth(const QString& text)
{
    return std::ceil(QFontMetricsF(crumbFont()).horizontalAdvance(text));
}

// Adds 8.8 for each gap between crumbs: widths 100, 52.8 and 100 make 252.8 plus 17.6, which is
// 270.4. A single crumb has no gap.
double Breadcrumb::crumbRowWidth(const QList<double>& widths)
{
    double sum = 0;
    for (double w : widths) sum += w;
    if (widths.size() > 1) sum += 8.8 * double(widths.size() - 1);
    return sum;
}

// Tries to hide as few levels as possible, starting with the second, so the top and the shown
// folder stay longest. Take four crumbs of 100 and an ellipsis of 52.8: the full row needs 426.4,
// one hidden level 379.2, two 270.4. A width of 300 therefore hides positions 1 to 2, counted from
// 0 at the top. Chains under three levels have no middle and come back with nothing hidden.
Breadcrumb::Fit Breadcrumb::fit(const QStringList& titles, double width)
{
    const qsizetype n = titles.size();
    if (width <= 0 || n < 3) return {};
    QList<double> w;
    for (qsizetype i = 0; i < n; ++i)
        w.append(std::clamp(crumbTextWidth(titles[i]) + 21.6, 52.8, i == n - 1 ? 352.0 : 198.0));
    const double ellipsis = std::max(52.8, crumbTextWidth(QStringLiteral("…")) + 21.6);
    const double shortW = crumbTextWidth(QString(12, QLatin1Char('0')));
    // Here k is the number of hidden levels; the last try, n - 2, leaves the top, the ellipsis and
    // the shown folder.
    for (qsizetype k = 0; k <= n - 2; ++k) {
        QList<double> row;
        if (k == 0) {
            row = w;
        } else {
            row = {w[0], ellipsis};
            for (qsizetype i = k + 1; i < n; ++i) row.append(w[i]);
        }
        if (crumbRowWidth(row) <= width) {
            if (k == 0) return {};
            return {std::pair(1, int(k)), false};
        }
    }
    // Before giving up the upper levels, the last title may be counted at the width of twelve
    // digits, or at its own width when that is smaller.
    if (crumbRowWidth({w[0], ellipsis, std::min(shortW + 21.6, w[n - 1])}) <= width)
        return {std::pair(1, int(n - 2)), false};
    return {std::nullopt, true};
}

Breadcrumb::Breadcrumb(CanvasModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_alive(&model)
{
    setObjectName(QStringLiteral("Breadcrumb"));
}

Breadcrumb::~Breadcrumb()
{
    // The model may be destroyed before this widget, and then there is nothing left to take the
    // frames from.
    if (m_alive) forgetFrames();
}

// Takes back exactly the keys reported from here; with the list cleared, a second call does
// nothing.
void Breadcrumb::forgetFrames()
{
    for (const QString& key : std::as_const(m_reported)) m_model.removeChromeFrame(key);
    m_reported.clear();
}

void Breadcrumb::rebuild(const std::optional<QString>& folder, double room)
{
    const std::optional<QString> id = folder ? folder : m_model.folderID();
    // Room is compared in whole points, so 300.2 and 300.9 count as the same and keep the pill.
    // The revision makes a renamed or moved folder show.
    const auto inputs = std::tuple(id, int(std::floor(room)), m_model.library().revision());
    if (m_built == inputs) return;
    // An open title edit survives a rebuild of the same folder.
    if (m_title && m_title->editing() && id && *id == m_title->property("folderID").toString()) return;
    m_built = inputs;
    forgetFrames();
    if (m_pill) {
        m_pill->hide();
        // A rebuild can run while the old pill is handling its own layout event, through
        // sizeChanged and the owner's layout, so it is deleted later, from the event loop. Hiding
        // it at once keeps it from showing with the new one.
        m_pill->deleteLater();
        m_pill = nullptr;
    }
    m_title = nullptr;
    m_titles.clear();
    // An empty trail has no width but keeps the height of the row.
    m_size = QSize(0, 44);
    if (!id || room < 70.4) {
        updateGeometry();
        return;
    }
    const QList<Node> chain = m_model.library().ancestors(*id);
    if (chain.isEmpty()) {
        updateGeometry();
        return;
    }
    QStringList titles;
    for (const Node& n : chain) titles.append(n.title);
    // The chain ends with the folder itself, so a chain of one is a folder with nothing above it
    // and needs no fitting.
    const Fit fitted = chain.size() == 1 ? Fit{std::nullopt, true} : fit(titles, room - 8.8);
    const bool single = chain.size() == 1 || fitted.onlyCurrent;
    m_pill = new GlassPill(single, false, this);
    const Node& current = chain.last();
    if (single) {
        m_title = new CrumbTitle(m_model, current, 12, 40);
        // The edit check at the start of a rebuild reads this property to tell whose title is
        // open.
        m_title->setProperty("folderID", current.id);
        m_pill->addItem(m_title);
        m_titles = {shown(current.title)};
    } else {
        for (qsizetype i = 0; i < chain.size(); ++i) {
            // With five levels and 1 to 2 hidden, the loop makes crumb 0, one ellipsis at 1,
            // nothing at 2, crumb 3 and the title at 4. Skipping comes before the separator, so a
            // fold gets a single chevron.
            const bool hidden = fitted.hidden && i >= fitted.hidden->first && i <= fitted.hidden->second;
            if (hidden && i != fitted.hidden->first) continue;
            if (i >= 1) m_pill->addItem(new CrumbSeparator);
            if (hidden) {
                QList<Node> levels = chain.mid(fitted.hidden->first, fitted.hidden->second - fitted.hidden->first + 1);
                GlassButton* more = crumbButton(QStringLiteral("…"), [] { return MenuCenter::shared().isOpen(QStringLiteral("crumbs")); }, nullptr);
                more->setAccessibleName(QStringLiteral("Hidden folders"));
                CanvasModel* model = &m_model;
                QPointer<GlassButton> anchor(more);
                // The entries are made at the click from a copy of the hidden levels. Their
                // actions hold the model and an id rather than the button, since a rebuild may
                // delete the button while the menu is open.
                connect(more, &QAbstractButton::clicked, more, [model, levels, anchor] {
                    std::vector<MenuEntry> entries;
                    for (const Node& level : levels) {
                        MenuItem item;
                        item.id = freshMenuID();
                        item.icon = QStringLiteral("folder");
                        item.title = shown(level.title);
                        const QString target = level.id;
                        item.action = [model, target] { model->show(target); };
                        entries.push_back(MenuEntry::makeItem(item));
                    }
                    MenuCenter::shared().toggle(QStringLiteral("crumbs"), anchor ? windowRect(anchor) : QRectF(),
                                                MenuPlacement::bottomStart, 240, entries);
                });
                m_pill->addItem(more);
                m_titles.append(QStringLiteral("…"));
                continue;
            }
            const Node& n = chain[i];
            if (i == chain.size() - 1) {
                m_title = new CrumbTitle(m_model, n, 8, 32);
                m_title->setProperty("folderID", n.id);
                m_pill->addItem(m_title);
            } else {
                // This key is also the object name, by which reportFrames finds the crumb among
                // the pill's children.
                const QString key = QStringLiteral("crumb:") + n.id;
                CanvasModel* model = &m_model;
                GlassButton* crumb = crumbButton(shown(n.title), [model, key] {
                    return model->upTarget() && model->upTarget()->key == key;
                }, nullptr);
                crumb->setObjectName(key);
                const QString target = n.id;
                connect(crumb, &QAbstractButton::clicked, crumb, [model, target] { model->show(target); });
                m_pill->addItem(crumb);
            }
            m_titles.append(shown(n.title));
        }
    }
    m_room = room;
    m_pill->installEventFilter(this);
    QSize hint = m_pill->sizeHint();
    // The pill never gets wider than the room, even when its contents ask for more.
    hint.setWidth(std::min(hint.width(), int(room)));
    m_pill->setGeometry(QRect(QPoint(0, 0), hint));
    m_pill->show();
    m_size = hint;
    updateGeometry();
}

// Follows the pill as its contents change size between rebuilds, such as while a title is typed.
// The signal goes out only when the capped size differs, which keeps the owner's new layout from
// causing another round. The event itself is passed on.
bool Breadcrumb::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pill && event->type() == QEvent::LayoutRequest) {
        QSize hint = m_pill->sizeHint();
        hint.setWidth(std::min(hint.width(), int(m_room)));
        if (hint != m_size) {
            m_size = hint;
            m_pill->resize(hint);
            Q_EMIT sizeChanged();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Breadcrumb::reportFrames()
{
    // Hidden means hidden explicitly: a trail whose window is not on screen yet still reports.
    if (!m_pill || isHidden()) {
        forgetFrames();
        return;
    }
    QStringList keys{QStringLiteral("trail")};
    reportChromeFrame(m_model, QStringLiteral("trail"), m_pill);
    for (QObject* child : m_pill->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || !w->objectName().startsWith(QLatin1String("crumb:"))) continue;
        reportChromeFrame(m_model, w->objectName(), w);
        keys.append(w->objectName());
    }
    // Keys from the last report that are missing now are withdrawn: after "crumb:a" and "crumb:b",
    // a report with just "crumb:b" removes "crumb:a", so no card can be dropped on a crumb that is
    // gone.
    for (const QString& key : std::as_const(m_reported))
        if (!keys.contains(key)) m_model.removeChromeFrame(key);
    m_reported = keys;
}

} // namespace corbelia
