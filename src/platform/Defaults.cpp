/*
 * Keeps settings in one INI file and, for each Boolean, a note of its type under a parallel key.
 * Setting or removing a value updates the note with it, so that a later read can tell a Boolean
 * from text spelled the same. Boolean reads go through that check, while string reads take the
 * stored value as it is.
 */
#include "platform/Defaults.h"

#include <QSettings>

namespace corbelia {

Defaults::Defaults()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Corbelia"), QStringLiteral("Corbelia")))
{
}

Defaults& Defaults::shared()
{
    static Defaults instance;
    return instance;
}

QString Defaults::typeKey(const QString& key)
{
    return QStringLiteral("ValueTypes/") + key;
}

QVariant Defaults::value(const QString& key, const QVariant& fallback) const
{
    if (!m_settings->contains(key))
        return fallback;
    const QVariant v = m_settings->value(key);
    // A Boolean set in this run may still have its type; one read from the file is text and needs
    // the note.
    if (v.typeId() != QMetaType::Bool && m_settings->value(typeKey(key)).toString() == u"bool")
        return v.toString() == u"true";
    return v;
}

QString Defaults::string(const QString& key, const QString& fallback) const
{
    QVariant v = m_settings->value(key);
    return v.isValid() ? v.toString() : fallback;
}

bool Defaults::boolean(const QString& key, bool fallback) const
{
    QVariant v = value(key);
    // No fallback was passed to value(), so invalid here means the key is missing.
    if (!v.isValid()) return fallback;
    return v.toBool();
}

bool Defaults::contains(const QString& key) const
{
    return m_settings->contains(key);
}

void Defaults::set(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    // Text set over a former Boolean must drop the note, or "false" would come back as a Boolean.
    if (value.typeId() == QMetaType::Bool)
        m_settings->setValue(typeKey(key), QStringLiteral("bool"));
    else
        m_settings->remove(typeKey(key));
}

void Defaults::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->remove(typeKey(key));
}

void Defaults::sync()
{
    m_settings->sync();
}

QString Defaults::fileName() const
{
    return m_settings->fileName();
}

void Defaults::useFile(const QString& path)
{
    m_settings->sync();
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace corbelia
