// The fuzzer loads no modules: it reads pages through the module's own code,
// linked in.
#include "platform/PdfObjects.h"

extern "C" const corbelia::PdfObjects::Calls* corbelia_qpdf_calls();

namespace corbelia::PdfObjects {

std::unique_ptr<PageContents> pageContents(const QString& path)
{
    return corbelia_qpdf_calls()->read(path);
}

} // namespace corbelia::PdfObjects
