// The viewer inside a page's embed card: the embed-bar header (a shorter
// row in the card's colours whose name opens the file beside, with the
// card's open buttons at the end of the tool pill and the card's veil
// behind it), and the card's way of making this viewer.
#include "viewers/ViewerScreen.h"

#include "library/Node.h"
#include "pages/EmbedCard.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"

#include "interface/Glass.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

namespace corbelia {

namespace {

// The file's glyph and name as one button; it dims while pressed.
class EmbedName : public QAbstractButton {
public:
    explicit EmbedName(QWidget* parent)
        : QAbstractButton(parent)
        , m_row(new QHBoxLayout(this))
    {
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(9);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(1);
        setGraphicsEffect(dim);
        connect(this, &QAbstractButton::pressed, this, [dim] { dim->setOpacity(0.6); });
        connect(this, &QAbstractButton::released, this, [dim] { dim->setOpacity(1); });
    }
    void take(QWidget* part)
    {
        // The button takes the clicks on its parts.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(part, 0, Qt::AlignVCenter);
    }
    QSize sizeHint() const override { return m_row->sizeHint(); }
    QSize minimumSizeHint() const override { return m_row->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    QHBoxLayout* m_row;
};

QString colourStyle(const QColor& colour, bool padded)
{
    return QStringLiteral("color: %1;%2")
        .arg(colour.name(QColor::HexArgb), padded ? QStringLiteral(" padding-left: 4px;") : QString());
}

} // namespace

void ViewerScreen::styleEmbedBar(QHBoxLayout* row)
{
    const EmbedBarStyle& bar = *m_embedBar;
    // 17.6 leading and 6.6 trailing, the pill centred in 57.2.
    row->setContentsMargins(18, 7, 7, 6);
    // The name opens the file beside.
    auto* name = new EmbedName(m_header);
    const int at = row->indexOf(m_glyph);
    row->removeWidget(m_glyph);
    row->removeWidget(m_title);
    name->take(m_glyph);
    name->take(m_title);
    row->insertWidget(std::max(at, 0), name, 0, Qt::AlignVCenter);
    name->setAccessibleName(QStringLiteral("Open ") + displayTitle(m_node.title) + QStringLiteral(" beside"));
    connect(name, &QAbstractButton::clicked, this, [this] {
        if (m_embedBar && m_embedBar->openBeside) m_embedBar->openBeside();
    });
    m_title->setStyleSheet(colourStyle(bar.fg, false));
    m_details->setStyleSheet(colourStyle(bar.fg3, true));
    m_editedHere->setStyleSheet(colourStyle(bar.fg3, true));
    // The card's open buttons end the tool pill (ViewerToolPill).
    m_veil = new EmbedVeil(bar.veil, 63.8, this);
    m_veil->show();
}

void ViewerScreen::installPageEmbeds()
{
    EmbedCard::fileViewer() = [](const Node& node, const EmbedBarStyle& bar, QWidget* parent) -> QWidget* {
        // Each card edits and draws on its file through its own session.
        auto* edit = new FileEdit;
        auto* sketch = new FileSketch;
        Options options{node, true, false, std::nullopt, false, bar};
        auto* screen = new ViewerScreen(options, edit, sketch, parent);
        edit->setParent(screen);
        sketch->setParent(screen);
        return screen;
    };
}

} // namespace corbelia
