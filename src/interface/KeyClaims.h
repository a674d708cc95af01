#pragma once

#include <functional>

class QKeyEvent;
class QWidget;

namespace corbelia {

// A widget that answers one of the window's own keys itself while it holds
// the keyboard (a page's Ctrl+K on a selection, where the window has
// Search) says so here; the window-wide key watches ask the focused widget
// first and leave it a key it claims. Main thread only.
namespace KeyClaims {
// `claims` is asked while `responder` has the keyboard; the claim goes with
// the widget.
void claim(QWidget* responder, std::function<bool(const QKeyEvent&)> claims);
// Whether the widget that has the keyboard claims `key`.
bool focusedClaims(const QKeyEvent& key);
} // namespace KeyClaims

} // namespace corbelia
