#pragma once

#include "pages/document/PageSettings.h"

#include <QString>
#include <functional>

class QWidget;

namespace corbelia {

class PageMenu;

// The custom entries of the page options menu, drawn in white over the
// menu's panel: the search field at the top, the three font tiles, the
// word-count line and the line shown when the search finds nothing.
namespace PageMenuViews {
QWidget* searchField(PageMenu& menu);
QWidget* fontTiles(PageSettings::Font selected, bool enabled, std::function<void(PageSettings::Font)> pick);
QWidget* wordsLine(const QString& text);
QWidget* noResultsLine(const QString& text);
} // namespace PageMenuViews

} // namespace corbelia
