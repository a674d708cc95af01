#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class PageTextView;

// A page's text owned by someone other than the library's pages table (a
// Word or markdown file edited as a page, an item's notes): the editor loads
// its JSON and reports every edit to onEdit instead of saving.
class PageDocumentHandle {
public:
    explicit PageDocumentHandle(QString json);

    QString json;
    QPointer<PageTextView> textView; // set by the editor that shows it
    std::function<void()> onEdit = [] {};
    bool glass = false;
    bool reading = false;
    bool inEmbed = false;
    bool takesPictures = true;
    bool notes = false;
    std::optional<QString> mentionOwner;

    // The text as page JSON now, else the JSON it was given.
    QString currentJSON() const;
    // The live text as plain text, the line breaks inside code blocks as
    // line feeds; empty without a view.
    QString plainText() const;
    // Loads `json` into the text again (no undo), keeping the caret where it can.
    void reload();
    // Replaces the text by another document as one undoable change.
    void replaceAll(const QString& replacement);
    // Gives the text focus with the caret at its start, trying again while
    // the view is not in a window yet.
    void focusStart(int retries);
};

} // namespace corbelia
