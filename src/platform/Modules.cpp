#include "platform/Modules.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <cstddef>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace corbelia {

namespace {

// The folder of the running program, read from the process itself so that it
// holds before the application object exists and in the tool server.
QByteArray modulesProgramFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2).toLocal8Bit();
}

// The folders the object that holds this code finds its own libraries in:
// its run path (a build tree's module folder), then the system's. Asked of
// the loader for this object, since a dlopen by bare name searches the run
// path of its caller, which under AddressSanitizer is the sanitizer's own
// library.
QList<QByteArray> searchFolders()
{
    QList<QByteArray> folders;
    Dl_info info{};
    void* self = nullptr;
    if (dladdr(reinterpret_cast<void*>(&Modules::symbol), &info) && info.dli_fname)
        self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    // The program itself has no name the loader opens it by.
    if (!self) self = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size{};
    if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* paths = reinterpret_cast<Dl_serinfo*>(storage.data());
    *paths = size;
    if (dlinfo(self, RTLD_DI_SERINFO, paths) == 0)
        for (unsigned i = 0; i < paths->dls_cnt; ++i) folders << QByteArray(paths->dls_serpath[i].dls_name);
    dlclose(self);
    return folders;
}

void* openModule(const char* name, QByteArray& failure)
{
    // A computer where some modules are missing, named with commas; for
    // the tests of the features that then answer as for a file they cannot
    // read.
    if (qgetenv("CORBELIA_MISSING_MODULES").split(',').contains(name)) {
        failure = "named missing";
        return nullptr;
    }
    const QByteArray file = "lib" + QByteArray(name) + ".so";
    // Beside the installed program first, so that a build tree's module on
    // the run path never stands in for the installed one.
    QList<QByteArray> folders{modulesProgramFolder() + "/" CORBELIA_MODULE_FOLDER};
    folders << searchFolders();
    for (const QByteArray& folder : folders) {
        const QByteArray path = folder + "/" + file;
        if (access(path.constData(), F_OK) != 0) continue;
        if (void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)) return handle;
        // One that is there but cannot be loaded is the one to tell of.
        failure = dlerror();
        return nullptr;
    }
    failure = "not found in " + folders.join(':');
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
