#pragma once

#include "library/Node.h"
#include "library/NodeKind.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <optional>

namespace corbelia {

class Library;

// The state of the window's one canvas as the shell reads and steers it:
// the folder shown, the page, website or trash screen over it, an open fan
// spread, the zoom aimed at, the selection and the chrome frames. Each field
// notifies only when its value changes. Main thread only.
class CanvasModel : public QObject {
    Q_OBJECT
public:
    explicit CanvasModel(Library& library, QObject* parent = nullptr);

    Library& library() const { return m_library; }

    const std::optional<QString>& folderID() const { return m_folderID; }
    const std::optional<Node>& openPage() const { return m_openPage; }
    const std::optional<Node>& openLink() const { return m_openLink; }
    bool showTrash() const { return m_showTrash; }
    bool trashLeaving() const { return m_trashLeaving; }
    const std::optional<QString>& spreadFan() const { return m_spreadFan; }
    const std::optional<QString>& leavingScreen() const { return m_leavingScreen; }
    const std::optional<QPointF>& openOrigin() const { return m_openOrigin; }
    const QHash<QString, QRectF>& chromeFrames() const { return m_chromeFrames; }
    double targetZoom() const { return m_targetZoom; }
    const QStringList& selection() const { return m_selection; }
    // The screens over the canvas, back to front: a leaving one, then the
    // open link, then the open page.
    QList<Node> screens() const;

    void setOpenPage(const std::optional<Node>& page);
    void setOpenLink(const std::optional<Node>& link);
    void setShowTrash(bool on);
    void setChromeFrames(const QHash<QString, QRectF>& frames);
    void setSpreadFan(const std::optional<QString>& fan);

    // Shows a folder (none: the top level of the space).
    void show(const std::optional<QString>& folder);
    // Opens an item by its kind: a folder on the canvas, a page or website
    // full-window, a file in the viewer.
    void open(const Node& node, std::optional<int> page, const std::optional<QString>& find, bool routed,
              bool ringsPage);
    // Opens a file in the viewer over whatever is shown.
    void openFile(const Node& node, std::optional<int> page, const std::optional<QString>& find, bool routed,
                  bool ringsPage);
    void closeSpread(bool animated);
    void refreshCards();
    void zoom(double to, const std::optional<QPointF>& around);
    void zoomToFit();
    // The live items of the shown folder.
    QList<Node> folderNodes() const;
    void select(const QStringList& keys, bool deliberate);
    void reveal(const QString& id);

    static constexpr double minZoom = 0.2;
    static constexpr double maxZoom = 2.5;

Q_SIGNALS:
    void folderChanged();
    void screensChanged();
    void showTrashChanged();
    void spreadChanged();
    void chromeFramesChanged();
    void zoomChanged();
    void selectionChanged();
    void cardsRefreshed();
    void revealRequested(const QString& id);

private:
    Library& m_library;
    std::optional<QString> m_folderID;
    std::optional<Node> m_openPage;
    std::optional<Node> m_openLink;
    bool m_showTrash = false;
    bool m_trashLeaving = false;
    std::optional<QString> m_spreadFan;
    std::optional<QString> m_leavingScreen;
    std::optional<QPointF> m_openOrigin;
    QHash<QString, QRectF> m_chromeFrames;
    double m_targetZoom = 1.0;
    QStringList m_selection;
    bool m_deliberate = false;
};

} // namespace corbelia
