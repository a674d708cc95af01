#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>
#include <memory>
#include <mutex>
#include <optional>

namespace corbelia::test {

// The desktop's wallet service as the keychain layer finds it on a KDE
// desktop (org.kde.kwalletd5), standing in on the test's own session bus:
// one open wallet, its entries by folder and key. It answers on a thread of
// its own, so that the application's waits on it (a nested event loop, or a
// blocking call) are answered. Set XDG_CURRENT_DESKTOP to "KDE" and
// KDE_SESSION_VERSION to "5" before the process's first keychain use.
class StandInWallet {
public:
    StandInWallet();
    ~StandInWallet();
    StandInWallet(const StandInWallet&) = delete;
    StandInWallet& operator=(const StandInWallet&) = delete;

    // Whether it holds the service's name on the bus.
    bool serving() const { return m_serving; }
    // The entry's bytes, or none.
    std::optional<QByteArray> value(const QString& folder, const QString& key) const;
    // How many calls reached it, of any kind.
    int calls() const;

    class Service;

private:
    QThread m_thread;
    std::unique_ptr<Service> m_service;
    bool m_serving = false;
};

// The D-Bus face of the stand-in; its slots are the wallet's methods the
// keychain layer calls.
class StandInWallet::Service : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")
public:
    struct Entry {
        QByteArray value;
        int type = 0; // 1 a password, 2 a stream of bytes
    };
    mutable std::mutex lock;
    QHash<QString, Entry> entries; // by folder, "/" and key
    int calls = 0;

public Q_SLOTS:
    QString networkWallet();
    int open(const QString& wallet, qlonglong wId, const QString& appid);
    int close(int handle, bool force, const QString& appid);
    bool hasFolder(int handle, const QString& folder, const QString& appid);
    bool createFolder(int handle, const QString& folder, const QString& appid);
    int entryType(int handle, const QString& folder, const QString& key, const QString& appid);
    QByteArray readEntry(int handle, const QString& folder, const QString& key, const QString& appid);
    QString readPassword(int handle, const QString& folder, const QString& key, const QString& appid);
    int writeEntry(int handle, const QString& folder, const QString& key, const QByteArray& value, const QString& appid);
    int writePassword(int handle, const QString& folder, const QString& key, const QString& value, const QString& appid);
    int removeEntry(int handle, const QString& folder, const QString& key, const QString& appid);

private:
    int write(const QString& folder, const QString& key, const QByteArray& value, int type);
};

} // namespace corbelia::test
