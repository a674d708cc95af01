#include "interface/WebView.h"

#include "platform/Modules.h"

#include <QFile>

namespace corbelia {

std::unique_ptr<WebView> WebView::make(const Setup& setup)
{
    static const auto maker = reinterpret_cast<WebViewMaker>(Modules::symbol("corbelia_web", CORBELIA_WEB_ENTRY));
    return std::unique_ptr<WebView>(maker ? maker(setup) : nullptr);
}

QString WebView::channelScript()
{
    // The engine's channel library carries it, so it is there only once the
    // module has been loaded.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace corbelia
