#pragma once

#include "canvas/cards/CardSlot.h"
#include "interface/PaintedElementsAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

namespace corbelia {

class CanvasScreen;

// What assistive technologies see of the canvas: the screen, named by the
// folder it shows and described by that folder's count, with its
// widgets (the chrome, the rename field while a title is edited) and one
// button element per drawn card, read by its label and value (the value
// is its description too, which readers show where a button has no
// value), selected when the card is and focused while the keyboard is on
// it (the model's keyboard card), with two actions: open (as a click on
// the card) and show its menu (at the card's top-right corner). The card
// elements are made as they are asked for and dropped when their card is
// no longer drawn. Main thread only.
class CanvasScreenAccessible : public PaintedElementsAccessible {
public:
    explicit CanvasScreenAccessible(CanvasScreen* screen);

    // Makes the screens of the canvas answer with this (once per process).
    static void install();
    // Tells assistive technologies that the card of `key` took the focus;
    // false while that card is not drawn (it has no element yet).
    static bool tellFocus(CanvasScreen* screen, const QString& key);
    // Tells them where the keyboard is on a canvas that just showed: the
    // keyboard's card when it is drawn, else the canvas itself.
    static void tellArrival(CanvasScreen* screen);
    // Tells them of drawn cards whose words changed since they were last
    // drawn (a folder's count as items come and go, a new title); a card
    // drawn for the first time is new to them and needs no telling.
    static void tellChangedWords(CanvasScreen* screen);

    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

protected:
    QStringList partKeys() const override;
    QAccessibleInterface* makeElement(const QString& key) const override;
    std::optional<QString> partAt(QPoint global) const override;

private:
    struct Words {
        QString name;
        QString description;
    };
    CanvasScreen* screen() const;
    void tellChangedWords();
    // The canvas's own words (the folder shown, its count) are cached by
    // readers like a card's: they hear of each change before anything else.
    void tellOwnWords();

    QList<CardSlot> m_toldSlots; // the slots last compared, shared while none changed
    QHash<QString, Words> m_words; // what each drawn card said then
    std::optional<Words> m_own;    // what the canvas itself said last
};

// A painted button with no children of its own: what every element that
// stands for a drawn card (or a drawn control) shares.
class PaintedButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Button; }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// One card of the canvas as an element: a button.
class CardAccessible : public PaintedButtonAccessible {
public:
    CardAccessible(CanvasScreen* screen, QString key);

    const QString& key() const { return m_key; }

    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    const CardSlot* slot() const;

    QPointer<CanvasScreen> m_screen;
    QString m_key;
};

} // namespace corbelia
