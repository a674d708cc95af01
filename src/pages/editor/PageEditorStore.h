#pragma once

#include "library/PageSaving.h"

#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class Library;

// Where the page editor reads and writes a page: the library's pages table,
// or a test's stand-in.
class PageEditorStore {
public:
    virtual ~PageEditorStore();
    // The page's stored stamp, or the time of a write still in flight.
    virtual std::optional<double> updatedAt(const QString& id) = 0;
    virtual std::optional<QString> doc(const QString& id) = 0;
    // Writes the page, made from the stored version that bore `madeFrom`
    // (none: the page had no row), unless another writer stored it since;
    // `done` runs on the main thread with the result. `excerpt` is what the
    // page's card shows once the write is stored, `text` what search finds.
    // Answers the stamp of the write (in flight until done).
    using Written = PageSaving::Written;
    virtual std::optional<double> write(const QString& id, const QString& json, const PageSaving::ExcerptLines& excerpt,
                                        const QString& text, std::optional<double> madeFrom,
                                        std::function<void(Written)> done) = 0;
    // Reads the stored page and writes what `rewrite` makes of it in one
    // step that no other writer comes between, at once. None when nothing
    // was written or the write failed (reported by the store).
    virtual std::optional<PageSaving::Change> change(const QString& id, const PageSaving::Rewrite& rewrite) = 0;
    // Keeps a stored version in the page's history before it is written over.
    virtual void keepVersion(const QString& id, const QString& json) = 0;
    // The library whose items the page names (mentions, embeds); none for a
    // stand-in that keeps pages alone.
    virtual Library* library() const { return nullptr; }
};

} // namespace corbelia
