#pragma once

#include <QString>
#include <optional>

namespace corbelia {

class PageTextView;
struct SlashCommand;

// The slash menu of one page text view: where the typed "/" (or the
// gutter's bare opening) began, the rows its query lists through the shared
// popover, and what a picked row does to the text. Owned by the view; main
// thread only.
class PageSlashMenu {
public:
    explicit PageSlashMenu(PageTextView& view) : m_view(view) {}

    // Where the menu's "/" was typed, or the caret it was opened at.
    std::optional<int> at;
    bool bare = false; // opened without a typed "/"
    int matched = 0;   // the query's length when it last matched a row

    // The lower-cased text after the "/" up to the caret; none once the
    // caret left the line or went before it.
    std::optional<QString> query() const;
    void open();
    void close();
    // Follows the typed query: new rows, or closes once nothing has matched
    // for three characters or after a space.
    void update();
    void pick(const QString& id);
    void apply(const SlashCommand& command);
    // The popover went away by itself.
    void closed();

private:
    PageTextView& m_view;
    std::optional<int> m_matchedFor;
};

} // namespace corbelia
