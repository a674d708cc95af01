/*
 * Holds the state of the link dialog and the two callbacks of whoever opened it. open stores them,
 * typing goes through setValue, and then save or dismiss closes the dialog and runs one of them.
 * Change signals are sent only when a value really differs. The callbacks serve one opening: close
 * drops them.
 */
#include "pages/document/LinkDialog.h"

#include "interface/Announcer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QUrl>

namespace corbelia {

LinkDialog& LinkDialog::shared()
{
    static LinkDialog* dialog = new LinkDialog; // lives for the process
    return *dialog;
}

QString LinkDialog::invalidMessage()
{
    return QStringLiteral("Enter a valid web, email, or telephone link.");
}

void LinkDialog::setOpen(bool open)
{
    if (m_isOpen == open) return;
    m_isOpen = open;
    Q_EMIT isOpenChanged();
}

void LinkDialog::setValue(const QString& value)
{
    if (m_value == value) return;
    m_value = value;
    Q_EMIT valueChanged();
    // An error belongs to the text that caused it, so new text clears it.
    setError(QString());
}

void LinkDialog::setError(const QString& error)
{
    if (m_error == error) return;
    m_error = error;
    Q_EMIT errorChanged();
}

void LinkDialog::open(const QString& value, std::function<void(const std::optional<QString>&)> apply,
                      std::function<void()> cancel)
{
    setValue(value);
    // Needed besides setValue, which returns early when the text is the same as last time and
    // would leave an old error showing.
    setError(QString());
    m_apply = std::move(apply);
    m_cancel = std::move(cancel);
    // Comes last, so whoever hears isOpenChanged finds the new text and callbacks in place.
    setOpen(true);
}

bool LinkDialog::takeKey(const QKeyEvent* event)
{
    if (!m_isOpen || event->key() != Qt::Key_Escape) return false;
    const bool mainWindow =
        isMainWindowEvent ? isMainWindowEvent(event) : QGuiApplication::modalWindow() == nullptr;
    if (!mainWindow) return false;
    dismiss();
    return true;
}

std::optional<QString> LinkDialog::checked(const QString& typed)
{
    // Spaces and tabs only: a line break at either end stays and is refused.
    qsizetype from = 0;
    qsizetype to = typed.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(typed[from])) ++from;
    while (to > from && blank(typed[to - 1])) --to;
    const QString trimmed = typed.mid(from, to - from);
    if (trimmed.isEmpty()) return QString();

    static const QRegularExpression known(QStringLiteral("^(https?:|mailto:|tel:)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyScheme(QStringLiteral("^[a-z][a-z0-9+.-]*:"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString candidate;
    if (known.match(trimmed).hasMatch())
        candidate = trimmed;
    else if (anyScheme.match(trimmed).hasMatch())
        return std::nullopt; // some other scheme, never made a web link
    else
        candidate = QStringLiteral("https://") + trimmed;

    for (const QChar c : trimmed)
        if (c.isSpace()) return std::nullopt;

    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http" && scheme != u"mailto" && scheme != u"tel") return std::nullopt;
    if (scheme.startsWith(u"http") && url.host().isEmpty()) return std::nullopt;
    return candidate;
}

void LinkDialog::save()
{
    const std::optional<QString> result = checked(m_value);
    if (!result) {
        setError(invalidMessage());
        Announcer::announce(m_error);
        return;
    }
    // Moved out first because close clears it. It runs after closing, so a callback that opens the
    // dialog again is not undone.
    auto apply = std::move(m_apply);
    close();
    if (apply) apply(result->isEmpty() ? std::nullopt : result);
}

void LinkDialog::dismiss()
{
    auto cancel = std::move(m_cancel);
    close();
    if (cancel) cancel();
}

void LinkDialog::close()
{
    setOpen(false);
    m_apply = nullptr;
    m_cancel = nullptr;
}

} // namespace corbelia
