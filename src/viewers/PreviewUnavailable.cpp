#include "viewers/PreviewUnavailable.h"

#include "interface/Buttons.h"
#include "interface/Fonts.h"
#include "viewers/OpenWith.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corbelia {

namespace {

const QColor paperGrey(244, 244, 247);
const QColor accentBlue(0, 113, 227);
constexpr double panelWidth = 462;
constexpr double panelRadius = 26.4;

} // namespace

PreviewUnavailable::PreviewUnavailable(const std::optional<QString>& title, const QString& message,
                                       const std::optional<QString>& url, std::function<void()> locate,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(26, 26, 26, 26);
    outer->addStretch(1);
    m_panel = new QWidget(this);
    m_panel->setMaximumWidth(static_cast<int>(panelWidth));
    auto* inner = new QVBoxLayout(m_panel);
    inner->setContentsMargins(26, 35, 26, 35);
    inner->setSpacing(0);
    if (title) {
        auto* heading = new QLabel(*title, m_panel);
        heading->setFont(interFont(15.4, 500));
        heading->setAlignment(Qt::AlignCenter);
        heading->setWordWrap(true);
        heading->setStyleSheet(QStringLiteral("color: #1C1C1E;"));
        inner->addWidget(heading, 0, Qt::AlignHCenter);
        inner->addSpacing(4);
    }
    auto* text = new QLabel(message, m_panel);
    text->setFont(interFont(14.3, 400));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: #6E6E73;"));
    inner->addWidget(text, 0, Qt::AlignHCenter);
    // Wrapped labels ask for the height of their lines at the message's width.
    for (QLabel* label : m_panel->findChildren<QLabel*>()) {
        label->setFixedWidth(static_cast<int>(maximumWidth));
        label->setMinimumHeight(label->heightForWidth(label->width()) + 4);
    }
    const auto addButton = [&](const QString& label, std::function<void()> action) {
        auto* button = new AccentButton(label, accentBlue, true, std::move(action), m_panel);
        button->setAccessibleName(label);
        inner->addSpacing(17);
        inner->addWidget(button, 0, Qt::AlignHCenter);
        if (!m_button) {
            m_button = button;
            m_buttonText = label;
        }
    };
    // Both can show: the locate button first.
    if (locate) addButton(QStringLiteral("Locate…"), std::move(locate));
    if (url) {
        const std::optional<OpenWith::App> app = OpenWith::defaultApp(*url);
        const QString path = *url;
        addButton(OpenWith::label(app), [path, app] { OpenWith::open(path, app); });
    }
    outer->addWidget(m_panel, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

QString PreviewUnavailable::buttonText() const
{
    return m_buttonText;
}

void PreviewUnavailable::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(m_panel->geometry());
    painter.setPen(Qt::NoPen);
    painter.setBrush(paperGrey);
    painter.drawRoundedRect(panel, panelRadius, panelRadius);
    painter.setPen(QPen(QColor(0, 0, 0, 15), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), panelRadius - 0.5, panelRadius - 0.5);
}

PreviewLoading::PreviewLoading(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PreviewLoading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(interFont(13.2, 400));
    painter.setPen(QColor(0x6E, 0x6E, 0x73));
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

} // namespace corbelia
