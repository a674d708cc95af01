#include "pages/screen/PageCoverBand.h"

#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/Toasts.h"
#include "pages/document/CoverStore.h"
#include "pages/tools/MenuAnchor.h"
#include "pages/document/PageCover.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QApplication>
#include <QPropertyAnimation>

namespace corbelia {

void paintCSSGradient(QPainter& painter, const QRectF& rect, const QColor& from, const QColor& to, double degrees)
{
    const auto [start, end] = cssGradientPoints(rect.size(), degrees);
    QLinearGradient gradient(rect.left() + start.x() * rect.width(), rect.top() + start.y() * rect.height(),
                             rect.left() + end.x() * rect.width(), rect.top() + end.y() * rect.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(rect, gradient);
}

PageCoverBand::PageCoverBand(Node node, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_node(std::move(node))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("PageCoverBand"));
    setAttribute(Qt::WA_Hover);
    m_tools = new GlassPill(false, false, this);
    m_tools->setObjectName(QStringLiteral("CoverTools"));
    m_change = new GlassTextButton(QStringLiteral("Change cover"), std::nullopt, false, false, [this] { changeCover(); });
    m_change->setObjectName(QStringLiteral("changeCover"));
    m_tools->addItem(m_change);
    QWidget* remove = new GlassTextButton(QStringLiteral("Remove"), std::nullopt, false, false, [this] { removeCover(); });
    remove->setObjectName(QStringLiteral("removeCover"));
    remove->setAccessibleName(QStringLiteral("Remove cover"));
    m_tools->addItem(remove);
    m_tools->resize(m_tools->sizeHint());
    m_toolsFade = new QGraphicsOpacityEffect(m_tools);
    m_toolsFade->setOpacity(0.001);
    m_tools->setGraphicsEffect(m_toolsFade);
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, &PageCoverBand::refreshTools);
    for (QWidget* w : {m_change, remove}) w->installEventFilter(this);
}

void PageCoverBand::setCover(const QString& cover)
{
    if (cover == m_cover) return;
    m_cover = cover;
    update();
}

void PageCoverBand::setEditable(bool editable)
{
    m_editable = editable;
    m_tools->setVisible(editable);
    refreshTools();
}

bool PageCoverBand::toolsShown() const
{
    return m_editable && (m_hover || MenuCenter::shared().isOpen(menuID()) || m_tools->isAncestorOf(focusWidget()));
}

void PageCoverBand::refreshTools()
{
    const double target = toolsShown() ? 1.0 : 0.001;
    if (std::abs(m_toolsFade->opacity() - target) < 1e-6) return;
    auto* fade = new QPropertyAnimation(m_toolsFade, "opacity", this);
    fade->setDuration(150);
    fade->setEasingCurve(curveA());
    fade->setEndValue(target);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageCoverBand::changeCover()
{
    MenuCenter& menus = MenuCenter::shared();
    if (menus.isOpen(menuID())) {
        menus.close();
        return;
    }
    QPointer<PageCoverBand> self(this);
    const QString id = menuID();
    auto setCover = m_actions.setCover;
    auto folder = m_actions.coversFolder;
    auto pick = [id, setCover](const QString& value) {
        if (MenuCenter::shared().isOpen(id)) MenuCenter::shared().close();
        if (setCover) setCover(value);
    };
    std::vector<MenuEntry> entries = {
        MenuEntry::custom(QStringLiteral("covers"), [pick, folder] { return new CoverPicker(pick, folder); })};
    menus.open(id, menuAnchor(m_change), MenuPlacement::bottomEnd, 284, std::move(entries));
    refreshTools();
}

void PageCoverBand::removeCover()
{
    if (m_actions.remove) m_actions.remove();
}

void PageCoverBand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    const CoverDrawing drawing = CoverDrawing::of(m_cover);
    if (const auto* tone = std::get_if<CoverDrawing::Tone>(&drawing.kind)) {
        paintCSSGradient(p, box, tone->from, tone->to, 135);
        return;
    }
    if (const auto* picture = std::get_if<CoverDrawing::Picture>(&drawing.kind)) {
        const QString folder = m_actions.coversFolder ? m_actions.coversFolder() : QString();
        if (const auto image = CoverStore::coverImage(picture->file, folder); image && !image->isNull()) {
            // Scaled to fill, centred, clipped to the band.
            const QSizeF size = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                size.width(), size.height());
            p.setClipRect(box);
            p.drawImage(target, *image);
            return;
        }
    }
    p.fillRect(box, coverPlainFill());
}

void PageCoverBand::resizeEvent(QResizeEvent*)
{
    const QSize size = m_tools->sizeHint();
    m_tools->setGeometry(int(std::lround(width() - 17.6 - size.width())),
                         int(std::lround(height() - 13.2 - size.height())), size.width(), size.height());
}

void PageCoverBand::enterEvent(QEnterEvent*)
{
    m_hover = true;
    refreshTools();
}

void PageCoverBand::leaveEvent(QEvent*)
{
    m_hover = false;
    refreshTools();
}

// The picker -----------------------------------------------------------------

CoverPicker::CoverPicker(std::function<void(const QString&)> pick, std::function<QString()> coversFolder,
                         QWidget* parent)
    : QWidget(parent)
    , m_pick(std::move(pick))
    , m_folder(std::move(coversFolder))
{
    setObjectName(QStringLiteral("CoverPicker"));
    setMouseTracking(true);
    setFixedHeight(sizeHint().height());
}

QSize CoverPicker::sizeHint() const
{
    // Two rows of swatches and the upload button, 8.8 apart.
    return QSize(260, int(std::ceil(61.6 * 2 + 8.8 * 2 + 35.2)));
}

QRectF CoverPicker::swatchRect(int index) const
{
    const double w = (width() - 2 * 8.8) / 3;
    return QRectF((index % 3) * (w + 8.8), (index / 3) * (61.6 + 8.8), w, 61.6);
}

QRectF CoverPicker::uploadRect() const
{
    return QRectF(0, 2 * (61.6 + 8.8), width(), 35.2);
}

void CoverPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& tones = coverTones();
    for (int i = 0; i < int(tones.size()); ++i) {
        const QRectF r = swatchRect(i);
        QPainterPath shape;
        shape.addRoundedRect(r, 17.6, 17.6);
        p.save();
        p.setClipPath(shape);
        paintCSSGradient(p, r, QColor(QRgb(tones[size_t(i)].from)), QColor(QRgb(tones[size_t(i)].to)), 135);
        p.restore();
        if (m_hovered == i) {
            QPainterPath ring;
            ring.addRoundedRect(r.adjusted(1, 1, -1, -1), 16.6, 16.6);
            p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.6f), 2));
            p.drawPath(ring);
        }
    }
    const QRectF up = uploadRect();
    QPainterPath capsule = Effects::capsule(up);
    p.fillPath(capsule, QColor::fromRgbF(1, 1, 1, m_uploadHovered ? 0.18f : 0.12f));
    p.setFont(interFont(14.3, 500));
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.95f));
    p.drawText(up, Qt::AlignCenter, QStringLiteral("Upload a picture"));
}

void CoverPicker::mouseMoveEvent(QMouseEvent* e)
{
    std::optional<int> hovered;
    for (int i = 0; i < int(coverTones().size()); ++i)
        if (swatchRect(i).contains(e->position())) hovered = i;
    const bool overUpload = uploadRect().contains(e->position());
    if (hovered != m_hovered || overUpload != m_uploadHovered) {
        m_hovered = hovered;
        m_uploadHovered = overUpload;
        setCursor(hovered || overUpload ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void CoverPicker::leaveEvent(QEvent*)
{
    m_hovered.reset();
    m_uploadHovered = false;
    update();
}

void CoverPicker::mousePressEvent(QMouseEvent* e)
{
    for (int i = 0; i < int(coverTones().size()); ++i)
        if (swatchRect(i).contains(e->position())) {
            if (m_pick) m_pick(QStringLiteral("tone:") + QLatin1String(coverTones()[size_t(i)].name));
            return;
        }
    if (!uploadRect().contains(e->position())) return;
    const QString path = QFileDialog::getOpenFileName(window(), QString(), QString(),
                                                      QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp "
                                                                     "*.tif *.tiff *.svg *.heic)"));
    if (!path.isEmpty()) upload(path);
}

void CoverPicker::upload(const QString& path)
{
    const QString folder = m_folder ? m_folder() : QString();
    auto pick = m_pick;
    const QString name = QFileInfo(path).fileName();
    // The store outlives the menu: the pick still lands when the menu has
    // closed meanwhile, so it runs in the application's context.
    CoverStore::storeCover(path, folder, qApp, [pick, name](const std::optional<QString>& stored) {
        if (stored) {
            if (pick) pick(QStringLiteral("file:") + *stored);
            return;
        }
        Toasts::shared().show(QStringLiteral("Couldn\u2019t use \u201C") + name + QStringLiteral("\u201D as a cover"),
                              QStringLiteral("Choose another picture, such as a JPEG or PNG."),
                              QStringLiteral("exclamationmark.circle"));
    });
}

} // namespace corbelia
