#pragma once

#include <QStringList>
#include <QPointF>
#include <QUrl>
#include <optional>

class QMimeData;

namespace corbelia {

class CanvasModel;

// What a drag from another application carries, in the canvas's words:
// one kind word per item ("folder", "file", "image", "link", "text"), in
// the drag's order, and whether the canvas may take it now.
namespace FileDrop {
QString kindOf(const QUrl& url);
QStringList kinds(const QMimeData& data);
bool carriesFiles(const QMimeData& data);
// The canvas refuses drops while a page, website, file, the Trash or a fan
// spread covers it, and drags with nothing it can take.
bool accepts(const CanvasModel& model, const QMimeData& data);
// Hands the dropped items to the model at a point of the screen; `target`
// is the folder card under it, taken when the drag entered or moved.
void perform(CanvasModel& model, const QMimeData& data, QPointF viewPoint, const std::optional<QString>& target);
} // namespace FileDrop

} // namespace corbelia
