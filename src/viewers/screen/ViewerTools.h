#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

// The cluster of edit and tool buttons at the trailing end of the viewer's
// header, as a plan: which buttons show, in which order, with which words
// and states. Deciding is pure, so the rules are tested as tables; the
// screen turns the plan into buttons. Any thread.
namespace ViewerTools {

enum class Tool {
    sketch,         // drawing mode on and off
    saveDrawings,   // writes the drawings into the file
    edit,           // Edit, Resume editing or Edit as page
    markdownSwitch, // Source or Rendered while a Markdown file is edited
    done,           // leaves edit mode
    save,           // saves the edits
    pictureInPicture,
    references,
    more,
    openIn,
    download,
    close,
};

enum class Look {
    text,   // a glass capsule with a title and maybe a symbol
    icon,   // a 36 x 32 glass symbol button
    accent, // the prominent blue capsule, 35.2 high
    pip,    // the capsule of the picture-in-picture glyph
    other,  // drawn by whoever provides it (the references button)
};

struct Button {
    Tool tool = Tool::more;
    Look look = Look::icon;
    QString title;                  // the title, or the label of an icon button
    std::optional<QString> symbol;  // none for titles alone
    bool enabled = true;
    bool active = false;
    std::optional<QString> tooltip; // a tooltip of its own (not the label)
    std::optional<QString> shortcut;
    bool operator==(const Button&) const = default;
};

// What the screen knows when it builds the cluster.
struct State {
    bool missing = false;  // the file is missing (not while editing)
    bool narrow = false;   // icon buttons in place of labelled ones
    bool editing = false;
    bool embedded = false; // in a pane or a page
    bool lightbox = false;
    bool tucked = false;   // the header has no room: tools go into More
    // Drawings.
    bool sketchable = false; // a PDF or a picture, not editing
    bool sketchActive = false;
    bool hasAnnotations = false;
    bool canSaveIntoFile = false;
    bool drawingsSaving = false;
    // Editing.
    int editKind = 2; // 0 text-like, 1 Word, 2 not editable
    bool tooLarge = false;
    bool hasDraft = false;
    bool markdown = false;
    bool markdownSource = false;
    bool dirty = false;
    bool saving = false;
    bool asking = false; // the unsaved-edits question is up or just went
    bool editedFileGone = false;
    // Others.
    bool video = false;
    bool pipAvailable = false;
    bool pipActive = false;
    std::optional<QString> defaultApp; // the name of the file's default application
    bool hasReferences = false;        // the application offers a references button
};

std::vector<Button> plan(const State& state);

// The words of the disabled Edit button of a file over its edit limit.
QString limitSentence(int editKind);

} // namespace ViewerTools

} // namespace corbelia
