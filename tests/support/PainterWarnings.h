#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace corbelia::test {

// Whether a line of Qt's log is one of its painter warnings ("A paint device
// can only be painted by one painter at a time", "Painter not active",
// "Unbalanced save/restore"): each is a fault in our drawing, never noise.
inline bool isPainterWarning(const QString& message)
{
    return message.contains(QLatin1String("A paint device can only be painted by one painter at a time")) ||
           message.contains(QLatin1String("Painter not active")) ||
           message.contains(QLatin1String("Unbalanced save/restore"));
}

// Whether a line of the log says a screen asked for a symbol the table
// lacks: that icon is drawn as nothing.
inline bool isMissingSymbol(const QString& message)
{
    return message.contains(QLatin1String("No symbol is named \""));
}

// Collects Qt's painter warnings while it lives; every message also goes on
// to the handler that was there before. One at a time.
class PainterWarnings {
public:
    PainterWarnings()
    {
        seen().clear();
        m_previous = qInstallMessageHandler(&PainterWarnings::handle);
        previous() = m_previous;
    }
    ~PainterWarnings() { qInstallMessageHandler(m_previous); }
    PainterWarnings(const PainterWarnings&) = delete;
    PainterWarnings& operator=(const PainterWarnings&) = delete;

    // The painter warnings so far, one a line, and forgets them.
    QString take()
    {
        const QString text = seen().join(u'\n');
        seen().clear();
        return text;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (isPainterWarning(message)) seen().append(message);
        if (previous()) previous()(type, context, message);
    }
    static QStringList& seen()
    {
        static QStringList messages;
        return messages;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    QtMessageHandler m_previous;
};

} // namespace corbelia::test
