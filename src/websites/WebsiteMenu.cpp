/*
 * Builds the options menu of a website item and carries out what its entries do. The address is
 * worked out once, when the entries are built, and the open, copy and retake actions each hold
 * their own copy of it. A change made in the library afterwards therefore reaches the menu only
 * when the entries are built again, as copying does.
 */
#include "websites/WebsiteMenu.h"

#include "canvas/model/CanvasMenus.h"
#include "interface/MenuCenter.h"
#include "library/Library.h"
#include "panes/ItemDetails.h"
#include "websites/LinkCapture.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace corbelia {

QString websiteAddress(const Library& library, const Node& node)
{
    if (std::optional<QString> known = linkURL(library, node.id)) return *known;
    return node.url.value_or(QString());
}

QString shownAddress(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://(www\\.)?"));
    QString shown = address;
    shown.replace(scheme, QString());
    while (shown.startsWith(u'/')) shown.remove(0, 1);
    while (shown.endsWith(u'/')) shown.chop(1);
    return shown;
}

void openInBrowser(const QString& address)
{
    // Only the web: a saved address never hands another scheme to the system.
    if (CanvasMenus::opensInBrowser(address)) QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

void copyLink(const QString& address)
{
    if (address.isEmpty()) return;
    auto* data = new QMimeData;
    const QUrl url(address, QUrl::StrictMode);
    // An address that does not parse strictly or has no scheme is still copied, as plain text
    // alone.
    if (url.isValid() && !url.scheme().isEmpty()) data->setUrls({url});
    data->setText(address);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

std::vector<MenuEntry> websiteMenuEntries(const Library& library, const Node& node, const QString& menuID, bool copied)
{
    const QString address = websiteAddress(library, node);
    std::vector<MenuEntry> entries;
    MenuItem open;
    open.id = QStringLiteral("open-browser");
    open.icon = QStringLiteral("arrow.up.right.square");
    open.title = QStringLiteral("Open in browser");
    open.action = [address] { openInBrowser(address); };
    entries.push_back(MenuEntry::makeItem(open));
    MenuItem copy;
    copy.id = QStringLiteral("copy-link");
    copy.icon = copied ? QStringLiteral("checkmark") : QStringLiteral("link");
    copy.title = copied ? QStringLiteral("Copied link") : QStringLiteral("Copy link");
    copy.keepsOpen = true;
    copy.disabled = address.isEmpty();
    // The entries may outlive the library, hence the guarded pointer: once it is gone the link is
    // still copied, but the menu is not rebuilt. The node is held by value for that rebuild.
    copy.action = [lib = QPointer<const Library>(&library), node, menuID, address] {
        copyLink(address);
        if (lib) MenuCenter::shared().refresh(menuID, websiteMenuEntries(*lib, node, menuID, true));
    };
    entries.push_back(MenuEntry::makeItem(copy));
    MenuItem retake;
    retake.id = QStringLiteral("retake");
    retake.icon = QStringLiteral("arrow.clockwise");
    retake.title = QStringLiteral("Take the picture again");
    retake.action = [id = node.id, address] {
        // Strict parsing rejects a malformed address instead of mending it, and the entry then
        // does nothing.
        const QUrl url(address, QUrl::StrictMode);
        if (url.isValid() && !address.isEmpty()) LinkCapture::shared().retake(id, url);
    };
    entries.push_back(MenuEntry::makeItem(retake));
    return entries;
}

} // namespace corbelia
