/*
 * Keeps one answering function per widget in a single table and asks the focused widget's when a
 * key comes.
 */
#include "interface/KeyClaims.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

namespace corbelia::KeyClaims {

namespace {
QHash<const QWidget*, std::function<bool(const QKeyEvent&)>>& claims()
{
    static QHash<const QWidget*, std::function<bool(const QKeyEvent&)>> all;
    return all;
}
} // namespace

void claim(QWidget* responder, std::function<bool(const QKeyEvent&)> answer)
{
    if (!responder) return;
    // A second claim replaces the answer without connecting again, as the first connection already
    // removes the entry when the widget is destroyed.
    const bool known = claims().contains(responder);
    claims().insert(responder, std::move(answer));
    if (!known)
        QObject::connect(responder, &QObject::destroyed, [responder] { claims().remove(responder); });
}

bool focusedClaims(const QKeyEvent& key)
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    const auto found = claims().constFind(focus);
    // An empty function counts as no claim.
    return found != claims().constEnd() && *found && (*found)(key);
}

} // namespace corbelia::KeyClaims
