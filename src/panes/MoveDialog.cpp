#include "panes/MoveDialog.h"

namespace corbelia {

MoveDialog& MoveDialog::shared()
{
    static MoveDialog* dialog = new MoveDialog;
    return *dialog;
}

void MoveDialog::setOpen(bool open)
{
    if (m_isOpen == open) return;
    m_isOpen = open;
    Q_EMIT isOpenChanged();
}

} // namespace corbelia
