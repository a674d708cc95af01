/*
 * Forwards each call to the qpdf module's table, and gives an empty result when there is no table.
 */
#include "platform/PdfObjects.h"

#include "platform/Modules.h"

namespace corbelia::PdfObjects {

namespace {

const Calls* qpdf()
{
    // Initialised once, even when threads race to it; a null from a failed load is kept too, so
    // later calls do not try again.
    static const Calls* const calls = Modules::calls<Calls>("corbelia_qpdf", CORBELIA_QPDF_ENTRY);
    return calls;
}

} // namespace

std::optional<Overlays> overlays(const QString& path, int pageLimit,
                                 const std::function<Lift(const AnnotationFacts&, const QRectF& crop)>& lift)
{
    const Calls* calls = qpdf();
    return calls ? calls->lift(path, pageLimit, lift) : std::nullopt;
}

std::unique_ptr<PageContents> pageContents(const QString& path)
{
    const Calls* calls = qpdf();
    return calls ? calls->read(path) : nullptr;
}

std::unique_ptr<Stamping> stamping(const QByteArray& data)
{
    const Calls* calls = qpdf();
    return calls ? calls->stamp(data) : nullptr;
}

} // namespace corbelia::PdfObjects
