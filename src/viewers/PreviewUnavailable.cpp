#include "viewers/PreviewUnavailable.h"

#include "interface/Fonts.h"
#include "viewers/OpenWith.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corbelia {

PreviewUnavailable::PreviewUnavailable(const std::optional<QString>& title, const QString& message,
                                       const std::optional<QString>& url, std::function<void()> locate,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setFixedWidth(static_cast<int>(maximumWidth));
    auto* inner = new QVBoxLayout(column);
    inner->setSpacing(8);
    if (title) {
        auto* heading = new QLabel(*title, column);
        heading->setFont(interFont(15.4, 600));
        heading->setAlignment(Qt::AlignCenter);
        heading->setWordWrap(true);
        heading->setStyleSheet(QStringLiteral("color: #1C1C1E;"));
        inner->addWidget(heading);
    }
    auto* text = new QLabel(message, column);
    text->setFont(interFont(13.2, 400));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: #6E6E73;"));
    inner->addWidget(text);
    // Wrapped labels ask for the height of their lines at the column's width.
    for (QLabel* label : column->findChildren<QLabel*>()) {
        label->setFixedWidth(static_cast<int>(maximumWidth) - 24);
        label->setMinimumHeight(label->heightForWidth(label->width()) + 4);
    }
    QString label;
    std::function<void()> action;
    if (locate) {
        label = QStringLiteral("Locate…");
        action = std::move(locate);
    } else if (url) {
        const std::optional<OpenWith::App> app = OpenWith::defaultApp(*url);
        label = OpenWith::label(app);
        const QString path = *url;
        action = [path, app] {
            if (app) OpenWith::open(path, *app);
        };
    }
    if (!label.isEmpty()) {
        m_button = new QPushButton(label, column);
        m_button->setFont(interFont(13.2, 500));
        m_button->setCursor(Qt::PointingHandCursor);
        m_button->setFixedHeight(32);
        m_button->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background: #1C1C1E; border: none; border-radius: 16px; padding: 0 18px; }"
            "QPushButton:pressed { background: #3A3A3C; }"));
        connect(m_button, &QPushButton::clicked, this, [action] { action(); });
        inner->addSpacing(6);
        inner->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

QString PreviewUnavailable::buttonText() const
{
    return m_button ? m_button->text() : QString();
}

void PreviewUnavailable::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), palette().window());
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
