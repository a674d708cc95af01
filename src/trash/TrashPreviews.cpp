/*
 * Shows what a deleted item holds in two widgets: a picture file painted through the shared image
 * store, and a page built as a column of text, pictures and chips. The picture widget works out
 * its box anew at each paint and repaints itself when told of a change. The page widget loads in
 * two steps, first the excerpt lines, then the pictures if some line stands for one. Each answer
 * is stored and the whole column is built again from what is stored. Either widget may be gone
 * before an answer comes, so the callbacks hold guarded pointers.
 */
#include "trash/TrashPreviews.h"

#include "canvas/cards/PageCardView.h"
#include "canvas/cards/ShadowTiles.h"
#include "interface/Fonts.h"
#include "interface/SmallViews.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "media/ImageStore.h"
#include "trash/TrashLabel.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// U+FFFC, the object replacement character. A line whose whole text is this one character stands
// for a picture.
const QChar pictureMark(0xFFFC);

const QColor& secondary()
{
    static const QColor c = colorFromHex(0x6E6E73);
    return c;
}

// True for an empty string too, since all_of accepts an empty range. A tab is named apart because
// Unicode classes it as a control character, not as a space separator; a no-break space is covered
// by the category.
bool blank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; });
}

// One picture of a page, as wide as it may be up to 352, as tall as its
// shape makes it, rounded and edged with a hairline.
class PagePicture : public QWidget {
public:
    PagePicture(QImage image, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        setObjectName(QStringLiteral("TrashPagePicture"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The layout asks heightForWidth() only when the policy carries this flag; without it the
        // height would not follow the column's width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // A picture said to be 0 pixels high counts as 1.
    double aspect() const { return m_image.width() / double(std::max(m_image.height(), 1)); }
    bool hasHeightForWidth() const override { return true; }
    // Beyond a width of 352 the height stops growing. A 1000 by 500 picture has aspect 2, so a
    // width of 600 gives 352 / 2 = 176 and a width of 200 gives 100.
    int heightForWidth(int width) const override
    {
        return int(std::ceil(std::min(double(width), 352.0) / aspect()));
    }
    QSize sizeHint() const override { return QSize(352, heightForWidth(352)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The same bound as in heightForWidth(), so the painted box fills the height the layout
        // granted; in a wider column the room to the right stays empty.
        const double w = std::min(double(width()), 352.0);
        const QRectF box(0, 0, w, w / aspect());
        QPainterPath shape;
        shape.addRoundedRect(box, 8.8, 8.8);
        p.save();
        p.setClipPath(shape);
        p.drawImage(box, m_image);
        p.restore();
        // Half a unit inside the shape, with the radius cut by the same half (8.8 to 8.3), so the
        // 1-wide line lies wholly within the picture's edge.
        QPainterPath inner;
        inner.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8.3, 8.3);
        p.setPen(QPen(QColor(0, 0, 0, 26), 1));
        p.drawPath(inner);
    }

private:
    QImage m_image;
};

// The grey chip standing for what the preview does not draw.
class PageChip : public QWidget {
public:
    PageChip(QString symbol, QString label, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_label(std::move(label))
    {
        setObjectName(QStringLiteral("TrashPageChip"));
        setAccessibleName(m_label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    const QString& label() const { return m_label; }
    // The terms follow paintEvent(): edge, symbol, gap, text, edge. They come to 52.2 plus the
    // text, so a label 47.1 wide gives 99.3, rounded up to 100. Change both places together, or
    // the label is cut off.
    QSize sizeHint() const override
    {
        const double text = QFontMetricsF(interFont(14.3, 400)).horizontalAdvance(m_label);
        return QSize(int(std::ceil(13.2 + symbolWidth + 8.8 + text + 13.2)), int(std::ceil(39.6)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), 8.8, 8.8);
        p.fillPath(capsule, colorFromHex(0xF4F4F7));
        drawSymbolOrMark(p, QRectF(13.2, 0, symbolWidth, height()), m_symbol, secondary(), 14.3);
        p.setFont(interFont(14.3, 400));
        p.setPen(secondary());
        p.drawText(QRectF(13.2 + symbolWidth + 8.8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

private:
    static constexpr double symbolWidth = 17;
    QString m_symbol;
    QString m_label;
};

// White rising from clear over the bottom edge: the page goes on.
class BottomFade : public QWidget {
public:
    explicit BottomFade(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TrashPageFade"));
        // The fade lies over the scroll area, so wheel and mouse events have to pass through it
        // for the lower part of the page to keep scrolling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient white(0, 0, 0, height());
        white.setColorAt(0, QColor(255, 255, 255, 0));
        white.setColorAt(1, QColor(255, 255, 255));
        p.fillRect(rect(), white);
    }
};

} // namespace

// ---- TrashPicture ----

TrashPicture::TrashPicture(const QString& path, double padding, bool framed, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_padding(padding)
    , m_framed(framed)
{
    setObjectName(framed ? QStringLiteral("TrashThumbnail") : QStringLiteral("TrashPicture"));
}

// Scales the pixel size to fit the room left by the padding and centres it. A picture of 800 by
// 600 in a room of 400 by 400 becomes 400 by 300, with 50 free above and below. An unknown size,
// an empty picture or padding that eats up the room gives no box, and paintEvent() then draws
// nothing.
std::optional<QRectF> TrashPicture::pictureRect() const
{
    const QRectF room = QRectF(rect()).adjusted(m_padding, m_padding, -m_padding, -m_padding);
    const std::optional<QSizeF> pixels = ImageStore::shared().cachedPixelSize(m_path);
    if (!pixels || pixels->isEmpty() || room.isEmpty()) return std::nullopt;
    const QSizeF shown = pixels->scaled(room.size(), Qt::KeepAspectRatio);
    return QRectF(room.center().x() - shown.width() / 2, room.center().y() - shown.height() / 2, shown.width(),
                  shown.height());
}

void TrashPicture::paintEvent(QPaintEvent*)
{
    const std::optional<QRectF> box = pictureRect();
    if (!box) {
        m_drawn = false;
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    CardEnv env;
    // The change may be reported after the widget is destroyed; the guarded pointer then reads as
    // null and the repaint is skipped.
    QPointer<TrashPicture> self(this);
    env.changed = [self] {
        if (self) self->update();
    };
    DiskImage::Input input;
    input.url = m_path;
    input.pixels = 1408;
    // The box already has the picture's shape: filling it crops nothing.
    input.fill = true;
    if (!m_framed) {
        m_drawn = m_image.paint(p, *box, input, env);
        return;
    }
    // The shadow falls outside the picture, so it must be painted before the clip is set, which
    // would cut it away.
    BoxShadow{11, 4.4, 22, 0, 0.12}.paint(p, *box);
    QPainterPath rounded;
    rounded.addRoundedRect(*box, 11, 11);
    p.setClipPath(rounded);
    m_drawn = m_image.paint(p, *box, input, env);
}

// ---- TrashPageBody ----

double TrashPageBody::lineSize(Block block)
{
    if (block == Block::h1) return 24.2;
    if (block == Block::h2) return 19.8;
    return 16.5;
}

// Everything but Block::p is set in 600, raw text included, although lineSize() gives raw text the
// same 16.5 as a paragraph.
int TrashPageBody::lineWeight(Block block)
{
    return block == Block::p ? 400 : 600;
}

// Builds the empty column first and asks for the lines last, because rebuild() needs the layout
// and the fade to exist when an answer comes.
TrashPageBody::TrashPageBody(Library& library, const QString& pageID, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TrashPageBody"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_content->setPalette(palette);
    m_content->setAutoFillBackground(true);
    m_scroll->viewport()->setPalette(palette);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(35.2, 26.4, 35.2, 26.4);
    m_column->setSpacing(6.6);
    // The scroll area takes ownership of the content widget here, and its layout is already in
    // place, as QScrollArea expects.
    m_scroll->setWidget(m_content);
    // A child of the body and not of the scrolled content, so it stays at the bottom edge while
    // the page moves beneath it.
    m_fade = new BottomFade(this);
    m_fade->setObjectName(QStringLiteral("BottomFade"));
    m_fade->hide();

    Library* shared = &library;
    QPointer<TrashPageBody> self(this);
    PageCardView::lines(library, pageID, [self, shared, pageID](const PageCardView::Excerpt& lines) {
        if (!self) return;
        // Stored before the pictures are asked for, so their later rebuild() has lines to place
        // them in. Until then each picture line shows as a chip.
        self->m_lines = lines;
        self->rebuild();
        if (std::none_of(lines.begin(), lines.end(), [](const ExcerptLine& l) { return l.text == pictureMark; }))
            return;
        PageCardView::pictures(*shared, pageID, [self](const PageCardView::Pictures& pictures) {
            if (!self) return;
            self->m_pictures = pictures;
            self->rebuild();
        });
    });
}

// Reads the rows back from the layout, so it reports what was really built, the "This page is
// empty." label included. The closing stretch has no widget and is passed over.
QStringList TrashPageBody::rows() const
{
    QStringList out;
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget* w = m_column->itemAt(i)->widget();
        if (!w) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) out.push_back(label->text());
        else if (auto* chip = dynamic_cast<PageChip*>(w)) out.push_back(chip->label());
        else if (dynamic_cast<PagePicture*>(w)) out.push_back(QStringLiteral("[picture]"));
    }
    return out;
}

// Throws the column away and builds it again from m_lines and m_pictures, so it can run once for
// the lines and again for the pictures without tracking what changed.
void TrashPageBody::rebuild()
{
    // takeAt() hands the layout item to the caller, who must delete it; the widget in it is
    // separate and is deleted later, from the event loop.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    const QList<ExcerptLine> lines = m_lines.value_or(QList<ExcerptLine>{});
    int shown = 0;
    // Counts picture lines, not pictures that came, so the places stay matched. With three such
    // lines and the results A, none, C, the second shows a chip and the third still gets C.
    int picture = 0;
    for (const ExcerptLine& line : lines) {
        // Blank lines are left out, but a raw line stands for something.
        if (blank(line.text) && line.block != Block::raw) continue;
        ++shown;
        if (line.text == pictureMark) {
            const qsizetype k = picture++;
            if (k < m_pictures.size() && m_pictures[k])
                m_column->addWidget(new PagePicture(*m_pictures[k], m_content));
            else
                m_column->addWidget(new PageChip(QStringLiteral("photo"), QStringLiteral("Picture"), m_content), 0,
                                    Qt::AlignLeft);
            continue;
        }
        // Only raw lines can still be blank here, the other blank ones having been skipped above.
        // A raw line with text goes on to become a label.
        if (line.block == Block::raw && blank(line.text)) {
            m_column->addWidget(
                new PageChip(QStringLiteral("square.on.square"), QStringLiteral("Embedded item"), m_content), 0,
                Qt::AlignLeft);
            continue;
        }
        QLabel* text = trashLabel(line.text, lineSize(line.block), lineWeight(line.block), colorFromHex(0x1C1C1E),
                                  m_content);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        m_column->addWidget(text);
    }
    // Lines that have not come yet leave the column bare; lines that came but were all left out
    // give the message.
    if (m_lines && shown == 0)
        m_column->addWidget(trashLabel(QStringLiteral("This page is empty."), 14.3, 400, secondary(), m_content));
    m_column->addStretch(1);
    // The count is of the excerpt's own lines, blank ones included.
    m_fade->setVisible(m_lines && m_lines->size() >= fullExcerpt);
    m_fade->raise();
}

void TrashPageBody::resizeEvent(QResizeEvent*)
{
    m_scroll->setGeometry(rect());
    // Top and height are rounded separately but still meet the bottom edge: at a height of 500 the
    // fade starts at 438 and is 62 high.
    m_fade->setGeometry(0, int(std::lround(height() - 61.6)), width(), int(std::lround(61.6)));
}

} // namespace corbelia
