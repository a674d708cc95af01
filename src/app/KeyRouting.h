#pragma once

class QKeyEvent;
class QObject;

namespace corbelia {

// The one test every application-wide key handler makes first: is this key
// meant for the main window? Keys typed into another window, or while a
// modal window is up, are left alone.
namespace KeyRouting {
bool isMainWindowEvent(const QKeyEvent* event, const QObject* receiver = nullptr);
// Hands the test to the interface's layers.
void install();
} // namespace KeyRouting

} // namespace corbelia
