#pragma once

#include "interface/PaintedElementsAccessible.h"

namespace corbelia {

class MarkdownRows;

// What assistive technology reads of a rendered Markdown file: one element
// for each text, picture and task box of its rows, and one for each link,
// which is focused while the keyboard is on it. Elements look their part up
// afresh on every question. Main thread.
class MarkdownRowsAccessible : public PaintedElementsAccessible {
public:
    explicit MarkdownRowsAccessible(MarkdownRows* rows);

    // Makes the rows answer with this; once, before they are asked.
    static void install();
    // Tells readers which link of the rows the keyboard went to.
    static void tellFocus(MarkdownRows* rows);

    QAccessibleInterface* focusChild() const override;
    // Focused only while no link holds the keyboard: one element at a time.
    QAccessible::State state() const override;

protected:
    QStringList partKeys() const override;
    QAccessibleInterface* makeElement(const QString& key) const override;
    std::optional<QString> partAt(QPoint global) const override;

private:
    MarkdownRows* rows() const;
    std::optional<QString> focusedKey() const;
};

} // namespace corbelia
