#include "viewers/screen/ViewerScreen.h"
#include "viewers/documents/DocFind.h"

#include "interface/Motion.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "platform/PlatformWords.h"
#include "platform/PreviewKind.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/text/SaveNote.h"
#include "viewers/text/TextEditView.h"
#include "viewers/text/TextFind.h"
#include "viewers/screen/UnsavedDialog.h"
#include "viewers/ViewerFoot.h"
#include "viewers/screen/ViewerPDFPane.h"
#include "viewers/Viewer.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTimer>

// Editing in the viewer: the save state's words and note, the unsaved-edits
// question and its keys.

namespace corbelia {

void ViewerScreen::buildEditControls()
{
    if (!m_edit) return;
    // Full-window the window's own layer asks (UnsavedDialogLayer); panes
    // and pages ask over their viewer.
    if (m_embedded) {
        m_dialog = new DialogLayer(this);
        m_dialog->onDim = [this] {
            if (m_edit) m_edit->keepEditing();
        };
    }
    connect(m_edit, &FileEdit::editingChanged, this, &ViewerScreen::syncEdit);
    connect(m_edit, &FileEdit::dirtyChanged, this, &ViewerScreen::syncEdit);
    connect(m_edit, &FileEdit::saveChanged, this, &ViewerScreen::syncEdit);
    connect(m_edit, &FileEdit::markdownSourceChanged, this, &ViewerScreen::syncEdit);
    connect(m_edit, &FileEdit::confirmChanged, this, &ViewerScreen::syncQuestion);
    connect(m_edit, &FileEdit::answered, this, [this] { m_answered = true; });
}

void ViewerScreen::syncEdit()
{
    const bool editing = m_edit && m_edit->editing();
    if (m_header && m_edit) m_header->setEditStatus(editing, m_edit->statusText(), m_edit->save().failed());
    if (m_header) {
        const std::optional<QString> status = m_sketch && sketchable() ? m_sketch->statusText() : std::nullopt;
        const bool saving = m_sketch && m_sketch->save().kind == SaveState::Kind::saving;
        m_header->setDrawingsStatus(status, saving, m_sketch && m_sketch->save().failed());
    }
    if (ViewerFoot* foot = m_pdfPane ? m_pdfPane->foot() : nullptr) {
        // The drawing tray's pod stands in the PDF's foot while it can be drawn on.
        const bool drawable = m_sketch && sketchable();
        foot->setSketch(drawable ? m_sketch.data() : nullptr);
        foot->setMarking(drawable && m_sketch->active());
    }
    if (m_dialog && m_dialog->card() && m_edit)
        if (auto* dialog = qobject_cast<UnsavedDialog*>(m_dialog->card()))
            dialog->setSaving(m_edit->save().kind == FileEdit::SaveState::Kind::saving);
    syncTools();
    syncBanner();
    refitHeader();
    // The new words take their width now, not on the next turn.
    if (m_header && m_header->layout()) m_header->layout()->activate();
}

void ViewerScreen::syncBanner()
{
    SaveNote::Situation situation;
    situation.editing = m_edit && m_edit->editing();
    if (m_edit) situation.save = m_edit->save();
    situation.linkedOutside = m_node.path && m_node.path->startsWith(QLatin1Char('/'));
    const std::optional<QString> path = url();
    // Checked on the disk itself: the picture store's facts may be old.
    situation.fileGone = situation.editing && (!path || !QFile::exists(*path));
    situation.sketchable = m_sketch && sketchable();
    if (m_sketch) situation.drawings = m_sketch->save();
    std::optional<SaveNote::Content> note = SaveNote::choose(situation);
    // The same note stays, so a stroke drawn under it neither moves nor
    // announces it again.
    auto* shown = qobject_cast<SaveNote*>(m_banner);
    if (shown && note && shown->content().titles() == note->titles() && shown->text() == note->message.value_or(note->notice))
        return;
    const bool had = m_banner != nullptr;
    // The note may be answering one of its own links: it goes on the next turn.
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
    }
    m_banner = nullptr;
    if (!note) {
        // The content takes the note's room back.
        if (had) layoutParts();
        return;
    }
    const bool editing = situation.editing;
    for (SaveNote::Action& action : note->actions) {
        if (action.title == u"Locate…") {
            const QString id = m_node.id;
            action.action = [&library = m_library, id] { library.linkSync().locate(id); };
        } else if (action.title == u"Download your edits") {
            action.action = [this] { downloadEdits(); };
        } else if (action.title == u"Save mine anyway") {
            action.action = [this, editing] { editing ? saveEdits(true) : saveDrawings(true); };
        } else if (action.title == u"Open their version") {
            action.action = [this, editing] { editing ? m_edit->reopen(false) : openTheirDrawings(); };
        } else if (action.title == u"Try again") {
            action.action = [this, editing] { editing ? saveEdits(false) : saveDrawings(false); };
        }
    }
    m_banner = new SaveNote(std::move(*note), this);
    m_banner->show();
    layoutParts();
}

void ViewerScreen::downloadEdits()
{
    const QString name = downloadName(m_node.title, url().value_or(m_node.title));
    const QString toast = Toasts::shared().show(QStringLiteral("Downloading “") + name + QStringLiteral("”…"),
                                                std::nullopt, QStringLiteral("arrow.down.circle"));
    FileEdit::Serialized out;
    try {
        out = m_edit->serialize();
    } catch (...) {
        // The session is left as it was, so the person can try again.
        Toasts::shared().show(QStringLiteral("Couldn’t download your edits"),
                              QStringLiteral("Your edits are still here, so you can try again."),
                              QStringLiteral("exclamationmark.circle"), std::nullopt, toast);
        return;
    }
    saveToDownloads(name, toast,
                    [data = out.data](const QString& target) {
                        QFile file(target);
                        return file.open(QIODevice::NewOnly) && file.write(data) == data.size();
                    });
}

void ViewerScreen::keysToFile()
{
    if (!isVisible()) return;
    QWidget* to = nullptr;
    if (m_edit && m_edit->editing()) to = m_edit->editorView ? m_edit->editorView() : nullptr;
    else if (m_header) to = m_header->tools().button(ViewerTools::Tool::edit);
    if (!to) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (to->isVisible()) {
        to->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A button of a new pill shows a moment later.
    struct Watch : QObject {
        QPointer<QWidget> target;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == target && event->type() == QEvent::Show) {
                target->setFocus(Qt::OtherFocusReason);
                deleteLater();
            }
            return false;
        }
    };
    auto* watch = new Watch;
    watch->setParent(to);
    watch->target = to;
    to->installEventFilter(watch);
}

void ViewerScreen::syncQuestion()
{
    if (!m_edit) return;
    if (!m_edit->confirm()) {
        if (m_dialog) m_dialog->hide();
        // Editing ends or goes on once this turn is over; the keyboard the
        // card had goes to what stands then, not on to the window's next
        // control.
        if (std::exchange(m_answered, false)) {
            QPointer<ViewerScreen> self(this);
            QMetaObject::invokeMethod(
                this, [self] { if (self) self->keysToFile(); }, Qt::QueuedConnection);
        }
        // Save stays off a moment longer, so the click that answered the
        // question cannot land on it.
        if (m_asking) {
            QPointer<ViewerScreen> self(this);
            QTimer::singleShot(int(std::lround(110 * slowMotion())), this, [self] {
                if (!self || (self->m_edit && self->m_edit->confirm())) return;
                self->m_asking = false;
                self->syncTools();
            });
        }
        return;
    }
    if (!m_asking) {
        m_asking = true;
        syncTools();
    }
    if (!m_dialog || m_dialog->card()) return;
    auto* card = new UnsavedDialog(m_node.title);
    card->onSave = [this] {
        if (m_edit && m_edit->confirm()) m_edit->answer(true, m_node);
    };
    card->onDiscard = [this] {
        if (m_edit && m_edit->confirm()) m_edit->answer(false, m_node);
    };
    card->onKeep = [this] {
        if (m_edit) m_edit->keepEditing();
    };
    card->setSaving(m_edit->save().kind == FileEdit::SaveState::Kind::saving);
    m_dialog->show(card);
}

} // namespace corbelia
