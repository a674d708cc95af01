#pragma once

#include <QString>
#include <functional>

namespace corbelia {

// Spoken announcements for assistive technologies. Qt has no announcement
// event, so the views register a way to speak (an accessible live region);
// without one, announcements are only remembered.
namespace Announcer {
void announce(const QString& text);
void setSpeaker(std::function<void(const QString&)> speaker);
// The last announcement and how many were made, for tests.
QString last();
int count();
} // namespace Announcer

} // namespace corbelia
