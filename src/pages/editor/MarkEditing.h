#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// What the formatting bubble needs of a text view whose marks it changes:
// the page's own text and the editors of its table cells.
class MarkEditing {
public:
    virtual ~MarkEditing() = default;
    // Sets a mark over the whole selection, or takes it away when every run
    // there already has it.
    virtual void toggleMark(const QString& key) = 0;
    // A link over the selection; none takes it away.
    virtual void setLink(const std::optional<QString>& href) = 0;
};

} // namespace corbelia
