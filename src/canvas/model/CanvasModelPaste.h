#pragma once

#include "canvas/model/CanvasModelScreens.h"
#include "library/LinkItem.h"

class QMimeData;
class QUrl;

namespace corbelia {

// The canvas model's adding and pasting: files and folders handed to the
// library, pictures, web addresses and text pasted or dropped as cards,
// where a block of new cards goes, and copying cards to the clipboard.
class CanvasModelPaste : public CanvasModelScreens {
public:
    // Hands files and folders to the library for the shown folder (or
    // `into`, another folder); returns the new ids, selected. `arrived`
    // hears the ids once the library has copied them in.
    QStringList addFiles(const QStringList& urls, const std::optional<QPointF>& at,
                         const std::optional<QString>& into = std::nullopt,
                         const std::optional<QString>& undoName = std::nullopt,
                         std::function<void(const QStringList&)> arrived = {});
    void filesArrived(const QStringList& ids, const std::optional<QString>& undoName, const Camera& camera);
    void showNewCards(const QStringList& ids);
    // Where the first of a block of `count` cards goes near `near`: rows of
    // four, `step` apart, the block moved to the nearest free place.
    QPointF blockOrigin(int count, QPointF near, QSizeF card, QSizeF step) const;
    // The canvas point under the mouse, or none outside the canvas view.
    std::optional<QPointF> mouseCanvasPoint() const;
    // Files, else a picture, else web addresses; false when nothing was
    // taken. Repeats of one clipboard change within 0.4 s do nothing.
    bool paste(const QMimeData& data, int changeCount);
    // Paste and Copy from a command: only while the canvas owns the keys of
    // its key window.
    bool pasteCommand();
    bool copyCommand();
    bool canPasteNow() const;
    bool canCopyNow() const;
    void pastePicture(const QByteArray& data, bool isPNG, QPointF at);
    QList<Node> addLinks(const QList<WebAddress>& addresses, QPointF at);
    // Dropped text as a page: a first line of at most 80 characters is the title.
    void addText(const QString& text, QPointF at);
    std::optional<QString> folderCard(QPointF viewPoint);
    // File URLs, web addresses and (with item links) page links of nodes.
    QList<QUrl> pasteboardWriters(const QStringList& ids, bool itemLinks) const;
    bool copySelection();

protected:
    using CanvasModelScreens::CanvasModelScreens;

private:
    bool commandReachesCanvas() const;
};

} // namespace corbelia
