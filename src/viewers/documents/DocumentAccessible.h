#pragma once

#include "interface/PaintedElementsAccessible.h"
#include "viewers/documents/DocBlockView.h"

namespace corbelia {

class DocumentView;

// What assistive technology reads of a document view: one element for each
// text, picture and task box of the rows laid out now, named as the view
// draws them. Elements are looked up afresh on every question, so a row laid
// out anew answers with what it shows then. Main thread.
class DocumentAccessible : public PaintedElementsAccessible {
public:
    explicit DocumentAccessible(DocumentView* view);

    // Makes document views answer with this; once, before they are asked.
    static void install();
    // What a reader is told a block's element is.
    static QAccessible::Role roleOf(DocBlockView::Element::Kind kind);

protected:
    QStringList partKeys() const override;
    QAccessibleInterface* makeElement(const QString& key) const override;
    std::optional<QString> partAt(QPoint global) const override;

private:
    DocumentView* view() const;
};

} // namespace corbelia
