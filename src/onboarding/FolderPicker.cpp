/*
 * Sets up a Qt dialog that takes several folders at once and shows one sentence both as its title
 * and as a label across the top of its grid.
 */
#include "onboarding/FolderPicker.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QLabel>
#include <QStandardPaths>
#include <algorithm>
#include <tuple>

namespace corbelia {

QString FolderPicker::prompt()
{
    return QStringLiteral("Pick the folders to look through. Nothing in them is moved or changed.");
}

FolderPicker::FolderPicker(QWidget* parent)
    : QFileDialog(parent, QString(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
{
    setObjectName(QStringLiteral("FolderPicker"));
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    // The platform's own dialog picks one folder; this one several.
    setOption(QFileDialog::DontUseNativeDialog);
    setLabelText(QFileDialog::Accept, QStringLiteral("Look Through"));
    setWindowTitle(prompt());
    // The views inside belong to Qt's own widget dialog, so they are looked up only after the
    // native one has been turned off. Extended selection lets Shift and Ctrl pick more than one
    // folder.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_prompt = new QLabel(prompt(), this);
    m_prompt->setObjectName(QStringLiteral("FolderPickerPrompt"));
    m_prompt->setWordWrap(true);
    // Above the folders, where the eye starts.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // The grid's rows move down one to make room at the top.
        QList<std::tuple<QLayoutItem*, int, int, int, int>> items;
        // Taking item 0 shifts the rest down, so index 0 is the next item each time. Its position
        // is read before it is taken, as the grid forgets it afterwards.
        while (grid->count() > 0) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(0, &row, &column, &rows, &columns);
            items.append({grid->takeAt(0), row, column, rows, columns});
        }
        // Ends as the grid's full width, so the label spans it: an item at column 1 spanning 2
        // makes it 3.
        int columns = 1;
        for (const auto& [item, row, column, rowSpan, columnSpan] : items) {
            grid->addItem(item, row + 1, column, rowSpan, columnSpan);
            columns = std::max(columns, column + columnSpan);
        }
        grid->addWidget(m_prompt, 0, 0, 1, columns);
    } else if (layout()) {
        layout()->addWidget(m_prompt);
    }
}

} // namespace corbelia
