#pragma once

#include "interface/Glass.h"

#include <QColor>
#include <QString>
#include <functional>

namespace corbelia {

// The shared capsule buttons of dialogs: the accent (primary) one, filled
// with its tint and lettered white, and the secondary glass one, a light
// fill lettered in its colour. Large ones stand 44 tall, others 35.2; the
// press shrink and pointer come from the glass button.
class AccentButton : public GlassButton {
    Q_OBJECT
public:
    AccentButton(const QString& title, const QColor& tint, bool large, std::function<void()> action,
                 QWidget* parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

class GlassSecondaryButton : public GlassButton {
    Q_OBJECT
public:
    GlassSecondaryButton(const QString& title, const QColor& color, bool large, std::function<void()> action,
                         QWidget* parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

} // namespace corbelia
