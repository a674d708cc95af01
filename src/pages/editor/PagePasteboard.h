#pragma once

#include "pages/document/AttributedText.h"

#include <QJsonObject>
#include <QStringList>

class QMimeData;

namespace corbelia {

class PageTextView;

// Copy and paste for one page text view: what a copy writes, the types a
// paste reads, and the route each pasted type takes into the text (a link
// over a selection, plain text, page fragments, HTML, RTF, Markdown, item
// links as chips, files and pictures as blocks). Owned by the view; main
// thread only.
class PagePasteboard {
public:
    explicit PagePasteboard(PageTextView& view)
        : m_view(view) {}

    // The types a copy writes, best first.
    static const QStringList& writableTypes();
    QStringList readableTypes() const;
    // The selection as the clipboard or a drag carries it.
    QMimeData* selectionData() const;
    bool canInsert(const QMimeData& source) const;
    // Inserts what the clipboard or a drop onto the text carries.
    void insert(const QMimeData& source);

    // Pastes one type of `from`; false when nothing was pasted.
    bool paste(const QMimeData& from, const QString& type);
    bool pastePlainText(const QString& text);
    bool pasteDocument(const QJsonObject& document);
    // Puts pasted text in by the paste rules (`asText`: runs into the
    // current line; `wholeLines`: as paragraphs of their own), as one step.
    bool insertPasted(AttributedText pasted, bool asText, bool wholeLines);

private:
    PageTextView& m_view;
};

} // namespace corbelia
