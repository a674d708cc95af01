/*
 * Keeps one weak pointer per surface, indexed by the enum's value, so a destroyed view counts as
 * not mounted without any call here.
 */
#include "interface/SurfaceViews.h"

#include <QPointer>
#include <QWidget>
#include <array>

namespace corbelia::SurfaceViews {

namespace {
std::array<QPointer<QWidget>, 2>& views()
{
    // Two slots for two enumerators; another surface needs another slot.
    static std::array<QPointer<QWidget>, 2> all;
    return all;
}
} // namespace

void mount(Surface surface, QWidget* view)
{
    views()[static_cast<size_t>(surface)] = view;
}

bool mounted(Surface surface)
{
    return !views()[static_cast<size_t>(surface)].isNull();
}

QString name(Surface surface)
{
    switch (surface) {
    case Surface::palette: return QStringLiteral("search palette");
    case Surface::coworker: return QStringLiteral("coworker");
    }
    return {};
}

} // namespace corbelia::SurfaceViews
