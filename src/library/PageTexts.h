#pragma once

#include "library/Block.h"
#include "library/Provided.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

class Library;
class UndoManager;

// The open pages, which the page editor provides: each page's own undo
// history and the icon changes it hears of. Without a provider a page's icon
// changes go only into the library. Main thread.
class PageHistories {
public:
    virtual ~PageHistories() = default;
    // The page's own undo manager, made on first use; none when the page has none.
    virtual UndoManager* history(const QString& pageID) = 0;
    // Tells the open page that its icon changed from `from` to `to`.
    virtual void noteIconChange(const QString& pageID, const std::optional<QString>& from,
                                const std::optional<QString>& to) = 0;

    static PageHistories* current() { return Provided<PageHistories>::get(); }
};

// The page documents' converters, which the page layer provides: excerpts of
// stored page documents and the notes documents of items. Without a provider
// there are no excerpts, and notes have no document and no text.
class PageTexts {
public:
    virtual ~PageTexts() = default;
    // The excerpt lines of a page document, at most `limit`; any thread.
    virtual QList<ExcerptLine> excerpt(const QString& json, int limit) = 0;
    // A notes document from plain text and the template documents in
    // `keeping`, with mentions looked up in `library`; main thread.
    virtual QString notesDocument(const QString& text, const QStringList& keeping, const Library& library) = 0;
    // The plain text of a notes document, or the coworker's text of it; any thread.
    virtual QString notesText(const QString& doc, bool coworker) = 0;

    static PageTexts* current() { return Provided<PageTexts>::get(); }
};

} // namespace corbelia
