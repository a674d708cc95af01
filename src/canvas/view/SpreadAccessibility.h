#pragma once

#include "canvas/view/CardAccessibility.h"

#include "interface/PaintedElementsAccessible.h"

#include <QPointer>
#include <QString>

namespace corbelia {

class FanSpreadView;

// What assistive technologies see of an open fan spread: the fold-back pill
// and one button element per spread card, front to back as they are drawn
// (the backdrop is not an element). Elements are made as they are asked
// for and dropped when their card leaves the spread. Main thread only.
class FanSpreadAccessible : public PaintedElementsAccessible {
public:
    explicit FanSpreadAccessible(FanSpreadView* spread);

protected:
    // The pill under the empty key, then the cards.
    QStringList partKeys() const override;
    QAccessibleInterface* makeElement(const QString& key) const override;
    std::optional<QString> partAt(QPoint global) const override;

private:
    FanSpreadView* spread() const;
};

// The fold-back pill, or one card of the spread, as a button. The card's
// default action opens its item out of the spread once the card is out and
// not landing; its menu action opens the spread card's menu at the card's
// top-right corner once the card has a frame. The pill's folds the spread.
class SpreadElementAccessible : public PaintedButtonAccessible {
public:
    // An empty `memberID` stands for the pill.
    SpreadElementAccessible(FanSpreadView* spread, QString memberID);
    const QString& memberID() const { return m_id; }

    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    bool isPill() const { return m_id.isEmpty(); }

    QPointer<FanSpreadView> m_spread;
    QString m_id;
};

} // namespace corbelia
