#include "office/word/PackageCheck.h"

#include "office/ReadGate.h"
#include "office/XNode.h"
#include "platform/ZipArchive.h"

#include <QFile>

namespace corbelia::PackageCheck {

bool refusesBytes(const QByteArray& bytes)
{
    const std::optional<ZipArchive> zip = ZipArchive::open(bytes);
    if (!zip) return false;
    ReadBudget budget(packageBytes, packageElements);
    for (auto it = zip->entries().cbegin(); it != zip->entries().cend(); ++it) {
        const QString name = it.key().toLower();
        if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels"))) continue;
        if (it->size > partLimit) return true;
        const ReadGate::Pass pass(it->size);
        // Measured as it inflates: the first element past a bound decides,
        // and the rest of the part is never inflated.
        if (!XNode::measure(*zip, it.key(), budget)) return true;
    }
    return false;
}

bool refuses(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) return false;
    // Mapped, so that only the parts inflated are ever paged in.
    if (uchar* mapped = file.map(0, file.size()))
        return refusesBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size()));
    return refusesBytes(file.readAll());
}

} // namespace corbelia::PackageCheck
