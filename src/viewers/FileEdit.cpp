#include "viewers/FileEdit.h"

#include "platform/PreviewKind.h"

namespace corbelia {

std::function<void(bool)> FileEdit::replyToTermination;
std::function<void()> FileEdit::cancelLibrarySwitch;

FileEdit& FileEdit::shared()
{
    static FileEdit* edit = new FileEdit;
    return *edit;
}

int FileEdit::kind(const Node& node)
{
    const int preview = previewKind(node.title, node.mime);
    if (preview == PreviewKind::markdown || preview == PreviewKind::text) return 0;
    if (preview == PreviewKind::docx) return 1;
    const QString mime = previewMimeType(node.title, node.mime);
    if (mime == QLatin1String("text/csv") || mime == QLatin1String("text/tab-separated-values")) return 0;
    return 2;
}

bool FileEdit::tooLarge(const Node& node)
{
    if (!node.byteSize) return false;
    return *node.byteSize > (kind(node) == 1 ? wordLimit : textLimit);
}

void FileEdit::beginEditing()
{
    if (m_editing) return;
    m_editing = true;
    Q_EMIT editingChanged();
}

void FileEdit::end()
{
    setConfirm(std::nullopt);
    afterClose = nullptr;
    if (!m_editing) return;
    m_editing = false;
    Q_EMIT editingChanged();
}

void FileEdit::setConfirm(const std::optional<Confirm>& question)
{
    if (m_confirm == question) return;
    m_confirm = question;
    Q_EMIT confirmChanged();
}

void FileEdit::answer(bool leave)
{
    const std::optional<Confirm> question = m_confirm;
    setConfirm(std::nullopt);
    if (!leave) {
        if (question == Confirm::quit) {
            if (cancelLibrarySwitch) cancelLibrarySwitch();
            if (replyToTermination) replyToTermination(false);
        }
        return;
    }
    std::function<void()> then = std::move(afterClose);
    afterClose = nullptr;
    if (m_editing) {
        m_editing = false;
        Q_EMIT editingChanged();
    }
    if (question == Confirm::quit && replyToTermination) replyToTermination(true);
    if (then) then();
}

FileEdit::TerminateReply FileEdit::quitReply()
{
    FileEdit& edit = shared();
    if (edit.m_editing && edit.isDirty && edit.isDirty()) {
        edit.setConfirm(Confirm::quit);
        return TerminateReply::later;
    }
    return TerminateReply::now;
}

} // namespace corbelia
