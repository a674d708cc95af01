#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace corbelia {

class GlassButton;

// A capsule button titled in Inter 14.3 medium, white on the dark glass,
// 35.2 high and as wide as its title with 13.2 on each side; drawn at 0.4
// while disabled.
GlassButton* glassTextButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

} // namespace corbelia
