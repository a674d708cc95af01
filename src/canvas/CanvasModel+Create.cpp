#include "canvas/CanvasModel.h"

#include "library/CardGeometry.h"
#include "library/Library.h"

#include <QFileDialog>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace corbelia {

void CanvasModel::newItem(NodeKind kind, const std::optional<QPointF>& at)
{
    QPointF point = at.value_or(QPointF(m_camera.x, m_camera.y));
    if (!at) {
        // Rows of three round the camera's centre, going down; a place is
        // taken when an item lies closer than 225 on both axes.
        const QList<Node> items = folderNodes();
        const QPointF centre(m_camera.x, m_camera.y);
        const double columns[] = {0, 260, -260};
        bool found = false;
        for (int i = 0; i < 60 && !found; ++i) {
            const QPointF candidate = centre + QPointF(columns[i % 3], (i / 3) * 250.0);
            const bool taken = std::any_of(items.cbegin(), items.cend(), [&](const Node& n) {
                return std::fabs(n.x - candidate.x()) < 225 && std::fabs(n.y - candidate.y()) < 225;
            });
            if (!taken) {
                point = candidate;
                found = true;
            }
        }
    }
    const std::optional<Node> made = m_library.newNode(kind, std::nullopt, m_folderID, point);
    if (!made) return; // reported by the library
    select({made->id}, false);
    setRenaming(made->id);
    // Bring the new card into view when it landed outside the inset viewport.
    const QPointF shown = viewPoint(QPointF(made->x, made->y));
    const QRectF inset(24, 72, m_viewport.width() - 48, m_viewport.height() - 144);
    if (m_viewport.width() > 0 && !inset.contains(shown))
        moveCamera({made->x, made->y, m_camera.zoom}, true, std::nullopt);
}

void CanvasModel::chooseFiles(bool folders, const std::optional<QPointF>& at)
{
    // The panel is modal to the window but runs no loop of its own: the
    // choice arrives later, and the canvas keeps drawing meanwhile.
    const QString prompt = folders ? QStringLiteral("Import") : QStringLiteral("Upload");
    auto* dialog = new QFileDialog(window(), prompt);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    QPointer<CanvasModel> self(this);
    connect(dialog, &QFileDialog::urlsSelected, this, [self, at](const QList<QUrl>& chosen) {
        if (!self) return;
        QStringList paths;
        for (const QUrl& url : chosen)
            if (url.isLocalFile()) paths.append(url.toLocalFile());
        if (!paths.isEmpty()) self->addFiles(paths, at.value_or(QPointF(self->m_camera.x, self->m_camera.y)), std::nullopt);
    });
    dialog->open();
}

void CanvasModel::addFiles(const QStringList& paths, QPointF at, const std::optional<QString>& into)
{
    if (into) {
        // Into a folder card: the canvas and the selection stay as they are.
        m_library.addFiles(paths, into, true, {}, at);
        return;
    }
    QPointer<CanvasModel> self(this);
    m_library.addFiles(paths, m_folderID, true, [self](const QStringList& ids) {
        if (!self || ids.isEmpty()) return;
        self->select(QSet<QString>(ids.cbegin(), ids.cend()), false);
        self->reveal(ids.first());
    }, at);
}

} // namespace corbelia
