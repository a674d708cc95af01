#pragma once

#include "support/TestSupport.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/TextLibrary.h"
#include "viewers/text/TextFileView.h"

#include <QString>
#include <QTemporaryDir>
#include <QWidget>

namespace corbelia::test {

// A page of one slide, as a converted presentation leaves it, in `dir`.
inline QString writeSlidesPage(const QTemporaryDir& dir)
{
    const QString page = dir.filePath(QStringLiteral("Preview.html"));
    return writeFile(page, "<html><body><div class=\"slide\"></div></body></html>") ? page : QString();
}

// A new HTML file of the library, as its text viewer is given it.
inline TextFileView::Inputs newHTMLFile()
{
    const Node node = addTextFile(QStringLiteral("page.html"), "<p>hello</p>");
    return {textLibrary().root() + u'/' + *node.path,
            QStringLiteral("page.html"),
            QStringLiteral("text/html"),
            false,
            node.id,
            std::nullopt};
}

// Whether a viewer shows the panel of what it cannot show in its place.
inline bool showsUnavailablePanel(const QWidget& view)
{
    const auto* panel = view.findChild<PreviewUnavailable*>();
    return panel && panel->isVisible();
}

} // namespace corbelia::test
