/*
 * Turns a locate request into a single modal file dialog and hands back the first path chosen, or
 * nothing.
 */
#include "app/LocatePanel.h"

#include "library/AppControl.h"

#include <QApplication>
#include <QFileDialog>

namespace corbelia {

std::optional<QString> LocatePanel::run(const LocateRequest& request)
{
    QFileDialog panel(QApplication::activeWindow(), request.message, request.directory);
    panel.setLabelText(QFileDialog::Accept, request.prompt);
    // Both modes take one entry that already exists. Directory mode by itself may still list
    // files, so ShowDirsOnly is added for folders.
    panel.setFileMode(request.folders ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (request.folders) panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = panel.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front();
}

} // namespace corbelia
