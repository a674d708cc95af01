#pragma once

#include <QAccessibleWidget>

namespace corbelia {

class DocumentView;

// What assistive technology reads of a document view: one element for each
// text, picture and task box of the rows laid out now, named as the view
// draws them. Elements are looked up afresh on every question, so a row laid
// out anew answers with what it shows then. Main thread.
class DocumentAccessible : public QAccessibleWidget {
public:
    explicit DocumentAccessible(DocumentView* view);
    ~DocumentAccessible() override;

    // Makes document views answer with this; once, before they are asked.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    DocumentView* view() const;
    mutable std::vector<QAccessible::Id> m_children;
};

} // namespace corbelia
