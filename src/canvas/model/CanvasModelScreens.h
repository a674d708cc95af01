#pragma once

#include "canvas/model/CanvasModelPointer.h"

namespace corbelia {

// The canvas model's screens and spreads: opening an item (a page or a
// website as a screen over the canvas, a file in its viewer, a fan as a
// spread), the screen that leaves when another opens, and the fan spread
// with its cards taken out of it.
class CanvasModelScreens : public CanvasModelPointer {
public:
    const std::optional<QPointF>& openOrigin() const { return m_openOrigin; }
    const std::optional<Node>& leavingScreen() const { return m_leavingScreen; }
    bool trashLeaving() const { return m_trashLeaving; }
    // The screens over the canvas, bottom first: a leaving one, then the
    // open website, then the open page.
    QList<Node> screens() const;

    void setLeavingScreen(const std::optional<Node>& node);
    void setTrashLeaving(bool on);

    // ---- Screens over the canvas and opening items ----
    void leaveScreens(const QString& opening);
    void finishLeaving(const QString& id) override;
    void open(const Node& node, const std::optional<QPointF>& from);
    void open(const Node& node, std::optional<int> page, const std::optional<QString>& find, bool routed,
              bool ringsPage);
    void openFile(const Node& node, std::optional<int> page, const std::optional<QString>& find, bool routed,
                  bool ringsPage);
    void showBehindScreen(const std::optional<QString>& folder, const std::optional<QString>& select);
    void returnKeysAfterFile();

    // ---- Fan spreads ----
    // Written by the spread view: the card under the pointer and the frames
    // of its cards (canvas-view coordinates, by member id).
    void setSpreadFocus(int index, bool byKeys);
    void setSpreadFrame(const QString& memberID, const QRectF& frame);
    void openSpread(const QString& key);
    void closeSpread(bool animated);
    QList<Node> spreadMembers();
    bool isSpreadDoubleClick() const;
    void openFromSpread(const Node& member, const QRectF& cardRect);
    void takeOutOfSpread(const QString& memberID, QPointF viewPoint);
    void takeOutOfFan(const QString& memberID);
    void unstack(const QString& key);

protected:
    using CanvasModelPointer::CanvasModelPointer;

private:
    std::optional<QPointF> m_openOrigin;
    std::optional<Node> m_leavingScreen;
    bool m_trashLeaving = false;
    QPointer<QObject> m_keysUnderFile;
};

} // namespace corbelia
