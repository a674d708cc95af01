#pragma once

#include "library/Node.h"
#include "library/Space.h"

#include <QPointer>
#include <QString>
#include <optional>

namespace corbelia {

class Library;

// What page text's converters read of the items it names: the node a
// mention stands for, the open space its address goes under, and whether an
// item lies in the Trash. Handed in by whoever asks for a conversion, so that
// a page is written against the library it belongs to. Main thread, like the
// library it reads.
class ItemLookup {
public:
    virtual ~ItemLookup();
    virtual std::optional<Node> node(const QString& id) const = 0;
    virtual std::optional<Space> space() const = 0;
    virtual bool isTrashed(const QString& id) const = 0;

    // Knows no item: a mention written with it keeps its id and label and
    // nothing more of the item.
    static const ItemLookup& none();
};

// The items of one library; none while made without one or once that library
// is gone.
class LibraryItems final : public ItemLookup {
public:
    explicit LibraryItems(const Library* library = nullptr);
    const Library* library() const;

    std::optional<Node> node(const QString& id) const override;
    std::optional<Space> space() const override;
    bool isTrashed(const QString& id) const override;

private:
    QPointer<const Library> m_library;
};

} // namespace corbelia
