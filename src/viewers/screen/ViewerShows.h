#pragma once

#include <QString>

class QWidget;

namespace corbelia {

class PDFState;

// What a viewer's content shows, as a test waiting for a file to open reads
// it: "loading" while the file is read or converted, "failure" once a panel
// says it can't be shown, "document" once it shows. `pdf` is the state of
// the viewer's own PDF view, read when the content is that view. Main thread only.
QString viewerShows(const QWidget* content, const PDFState* pdf);

} // namespace corbelia
