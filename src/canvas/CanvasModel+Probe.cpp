/*
 * Times canvas passes in a driver run and logs the slow ones. startProbe() registers an observer
 * that hands the start and end of a pass to probePass(), which measures the time between them and
 * logs it with the gathered notes when it exceeds the threshold.
 */
#include "canvas/CanvasModel.h"

#include "canvas/CanvasServices.h"
#include "platform/Log.h"

namespace corbelia {

// Missing or unreadable text gives 25; " 40 " is trimmed and gives 40.
double CanvasModel::probeThreshold(const std::optional<QString>& text)
{
    bool ok = false;
    const double value = text ? text->trimmed().toDouble(&ok) : 0;
    return ok ? value : 25;
}

std::optional<QString> CanvasModel::slowPassLine(double elapsed, double threshold, double zoom, int cards,
                                                 bool overview, const QStringList& notes)
{
    // A time equal to the threshold is not slow, and a NaN threshold logs nothing.
    if (!(elapsed > threshold)) return std::nullopt;
    return QString::asprintf("canvas slow pass %.0f ms (zoom %.2f, cards %d, overview %s): ", elapsed, zoom, cards,
                             overview ? "on" : "off") +
           notes.join(QStringLiteral("; "));
}

void CanvasModel::startProbe()
{
    const CanvasServices& services = CanvasServices::shared();
    if (m_probing || !qEnvironmentVariableIsSet("CORBELIA_DRIVER") || !services.observePasses || !services.threadCPU)
        return;
    m_probing = true;
    m_probeStart = services.threadCPU();
    // The observer stays for the life of the process; it outlives the model
    // harmlessly.
    QPointer<CanvasModel> self(this);
    services.observePasses([self](bool begins) {
        if (self) self->probePass(begins);
    });
}

void CanvasModel::probePass(bool begins)
{
    const auto& clock = CanvasServices::shared().threadCPU;
    if (!m_probing || !clock) return;
    const double now = clock();
    if (!begins) {
        // Read at the end of the first timed pass, then fixed for the process.
        static const double threshold = probeThreshold(qEnvironmentVariableIsSet("CORBELIA_PROBE_MS")
                                                           ? std::optional(qEnvironmentVariable("CORBELIA_PROBE_MS"))
                                                           : std::nullopt);
        if (const std::optional<QString> line = slowPassLine(now - m_probeStart, threshold, m_camera.zoom,
                                                             int(m_cards.size()), m_overview, m_probeNotes))
            log(*line);
    }
    // Runs at both ends of a pass, so notes and time from between two passes are not charged to
    // the next.
    m_probeNotes.clear();
    m_probeStart = now;
}

} // namespace corbelia
