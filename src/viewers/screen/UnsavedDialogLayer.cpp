/*
 * Keeps the question on screen in step with the edit session and the viewer: their change signals
 * all lead to sync(), which hides the layer, updates the card or puts up a new one.
 */
#include "viewers/screen/UnsavedDialogLayer.h"

#include "viewers/FileEdit.h"
#include "viewers/Viewer.h"

namespace corbelia {

UnsavedDialogLayer::UnsavedDialogLayer(QWidget* window, FileEdit* edit)
    : DialogLayer(window)
    , m_edit(edit ? edit : &FileEdit::shared())
{
    setObjectName(QStringLiteral("UnsavedDialogLayer"));
    onDim = [this] {
        if (m_edit) m_edit->keepEditing();
    };
    connect(m_edit, &FileEdit::confirmChanged, this, &UnsavedDialogLayer::sync);
    connect(m_edit, &FileEdit::saveChanged, this, &UnsavedDialogLayer::sync);
    connect(&Viewer::shared(), &Viewer::nodeChanged, this, &UnsavedDialogLayer::sync);
    // Run once by hand, for a question that was already being asked before the signals were
    // connected.
    sync();
}

void UnsavedDialogLayer::sync()
{
    const std::optional<Node>& node = Viewer::shared().node();
    if (!m_edit || !m_edit->confirm() || !node) {
        hide();
        return;
    }
    const bool saving = m_edit->save().kind == FileEdit::SaveState::Kind::saving;
    // The card stays while the same item is asked about; another item gets its own.
    if (UnsavedDialog* shown = dialog(); shown && shown->property("nodeID").toString() == node->id) {
        shown->setSaving(saving);
        return;
    }
    auto* card = new UnsavedDialog(node->title);
    // The id on the card lets the next sync() see that the same item is still asked about and
    // change just the Save title, with no second pop.
    card->setProperty("nodeID", node->id);
    QPointer<UnsavedDialogLayer> self(this);
    auto answer = [self](bool save) {
        // Session and viewer are asked again at the click, since a card on its way out may outlast
        // its question.
        if (!self || !self->m_edit || !self->m_edit->confirm()) return;
        if (const std::optional<Node>& shown = Viewer::shared().node()) self->m_edit->answer(save, *shown);
    };
    card->onSave = [answer] { answer(true); };
    card->onDiscard = [answer] { answer(false); };
    card->onKeep = [self] {
        if (self && self->m_edit) self->m_edit->keepEditing();
    };
    card->setSaving(saving);
    show(card);
}

} // namespace corbelia
