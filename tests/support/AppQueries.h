#pragma once

#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRectF>

#include <chrono>

#include <optional>

namespace corbelia::test {

// The id of the item titled `title`, once the running program's library has
// exactly one.
inline std::optional<QString> idOf(const AppProcess& app, const QString& title)
{
    if (!QFile::exists(app.databasePath())) return std::nullopt;
    try {
        SQLite db(app.databasePath());
        const auto ids = db.query<QString>(QStringLiteral("SELECT id FROM nodes WHERE title = ?"), {title},
                                           [](SQLite::Statement& s) { return s.string(0); });
        return ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // still being made
    }
}

// A rectangle as the driver writes it, "(x, y, width, height)"; an empty
// one for any other text.
inline QRectF rectIn(const QString& text)
{
    QString inner = text.trimmed();
    if (!inner.startsWith(u'(') || !inner.endsWith(u')')) return {};
    const QStringList parts = inner.mid(1, inner.size() - 2).split(u',');
    if (parts.size() != 4) return {};
    return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble()};
}

// The window's picture through the driver's "shot", kept as
// build/shots/<name>.png to be looked at; a null image when none came.
inline QImage keepShot(AppProcess& app, const QString& name)
{
    const QString path = app.ask(QStringLiteral("shot ") + name, QStringLiteral("TestDriver: shot ")).section(u' ', 0, 0);
    QImage image;
    if (!waitUntil([&] { return !(image = QImage(path)).isNull(); })) return image;
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    const QString kept = buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png");
    QFile::remove(kept);
    image.save(kept);
    return image;
}

// The class of what the pointer finds at (x, y) of the window.
inline QString hitAt(AppProcess& app, int x, int y)
{
    return app.ask(QStringLiteral("cursorat %1 %2").arg(x).arg(y), QStringLiteral("TestDriver cursor at ")).section(u' ', -1);
}

// Opens the item titled `title` full-window once it is in the library, and
// tells whether the window still answers with it open.
inline bool openFullWindow(AppProcess& app, const QString& title)
{
    std::optional<QString> id;
    if (!waitUntil([&] { return (id = idOf(app, title)).has_value(); }, std::chrono::seconds(60)) ||
        !waitUntil([&] { return hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; }, std::chrono::seconds(30)))
        return false;
    app.append(QStringLiteral("openid ") + *id);
    return waitUntil([&] { return hitAt(app, 720, 500) != u"corbelia::CanvasScreen"; }, std::chrono::seconds(30)) &&
           app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith("active");
}

} // namespace corbelia::test
