/*
 * Holds one open flag for the whole program and signals only when it really changes.
 */
#include "pages/LinkDialog.h"

namespace corbelia {

LinkDialog& LinkDialog::shared()
{
    static LinkDialog* dialog = new LinkDialog;
    return *dialog;
}

void LinkDialog::setOpen(bool open)
{
    if (m_isOpen == open) return;
    m_isOpen = open;
    Q_EMIT isOpenChanged();
}

} // namespace corbelia
