#pragma once

#include "onboarding/Onboarding.h"

#include <QPointF>
#include <QString>
#include <optional>

namespace corbelia {

class Library;
struct Node;

// The page the first run leaves behind: a greeting by name, a first step
// fitted to the use, and a to-do list of first things to try.

// The page's text as markdown, in this platform's words.
QString helloPageMarkdown(const QString& name, std::optional<Onboarding::Use> use);

// Makes the welcome page once per library: the page the setting
// "onboarding.helloPage" names while it is live, else a new top-level page
// at `at` (the canvas camera; the origin without a canvas), or the nearest
// spot there where it covers no other card. None when no
// page could be made. An empty "Hello" left behind by a page whose document
// never got written is filled in rather than joined by a second one.
std::optional<Node> makeHelloPage(Library& library, const QString& name, std::optional<Onboarding::Use> use,
                                  std::optional<QPointF> at);

} // namespace corbelia
