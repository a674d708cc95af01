#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace corbelia {

// The user's defaults: one INI file under the user's config folder, keys
// spelled as the rest of the code spells them. The default of a value is
// given where it is read. The INI format keeps only text, so a Boolean that
// was set comes back as a Boolean after a restart (its type is noted beside
// it), while text that merely reads "false" stays text.
class Defaults {
public:
    static Defaults& shared();

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    QString string(const QString& key, const QString& fallback = {}) const;
    bool boolean(const QString& key, bool fallback = false) const;
    bool contains(const QString& key) const;
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

    // Where the INI file lives; tests point it into a temporary folder.
    QString fileName() const;
    void useFile(const QString& path);

private:
    Defaults();
    static QString typeKey(const QString& key);
    std::unique_ptr<QSettings> m_settings;
};

} // namespace corbelia
