#include "pages/PageTable.h"

#include "platform/JSONWriter.h"

namespace corbelia {

QString PageTable::json() const
{
    return JSONWriter::string(m_node).value_or(QStringLiteral("{}"));
}

} // namespace corbelia
