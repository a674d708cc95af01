#include "platform/Modules.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <mutex>

#include <dlfcn.h>

namespace corbelia {

namespace {

// The folder of the running program, read from the process itself so that it
// holds before the application object exists and in the tool server.
QByteArray modulesProgramFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2).toLocal8Bit();
}

void* openModule(const char* name, QByteArray& failure)
{
    const QByteArray file = "lib" + QByteArray(name) + ".so";
    // Beside the installed program first, so that a build tree's module on
    // the run path never stands in for the installed one.
    const QByteArray installed = modulesProgramFolder() + "/" CORBELIA_MODULE_FOLDER "/" + file;
    if (void* handle = dlopen(installed.constData(), RTLD_NOW | RTLD_LOCAL)) return handle;
    if (void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL)) return handle;
    failure = dlerror();
    return nullptr;
}

} // namespace

void* Modules::symbol(const char* name, const char* symbol)
{
    static std::mutex mutex;
    // Null for a module that could not be loaded, so that it is tried once.
    static QHash<QByteArray, void*> loaded;
    const std::lock_guard lock(mutex);
    auto found = loaded.constFind(name);
    if (found == loaded.cend()) {
        QByteArray failure;
        void* handle = openModule(name, failure);
        if (!handle)
            log(QStringLiteral("modules: %@ could not be loaded: %@"), QString::fromLatin1(name),
                QString::fromLocal8Bit(failure));
        found = loaded.insert(name, handle);
    }
    if (!*found) return nullptr;
    void* address = dlsym(*found, symbol);
    if (!address) log(QStringLiteral("modules: %@ lacks %@"), QString::fromLatin1(name), QString::fromLatin1(symbol));
    return address;
}

} // namespace corbelia
