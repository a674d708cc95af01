#include "viewers/documents/QuickLookConversion.h"

namespace corbelia {

QString QuickLookConversion::converter()
{
    return DocumentConverter::program();
}

QuickLookConversion::QuickLookConversion(QObject* parent, int wait, int end)
    : QObject(parent)
    , m_endMs(end)
{
    m_wait.setSingleShot(true);
    m_wait.setInterval(wait);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        // The viewer shows its failure panel instead of loading for ever;
        // the converter runs on to its own limit.
        m_told = true;
        Q_EMIT failed();
    });
}

QuickLookConversion::~QuickLookConversion()
{
    stop();
}

void QuickLookConversion::stop()
{
    m_wait.stop();
    m_conversion.reset();
    m_pending.reset();
}

void QuickLookConversion::start(const QString& path)
{
    stop();
    m_told = false;
    // The folder of the previous conversion goes only once this one has
    // made its PDF, so that the PDF shown stays readable meanwhile.
    m_pending = std::make_unique<QTemporaryDir>();
    if (!m_pending->isValid()) {
        m_pending.reset();
        // Told on the next turn, as a conversion that fails to start is.
        QTimer::singleShot(0, this, [this] { Q_EMIT failed(); });
        return;
    }
    DocumentConverter::Job job;
    job.path = path;
    job.format = QStringLiteral("pdf");
    job.folder = m_pending->path();
    job.endMs = m_endMs;
    m_conversion = std::make_unique<DocumentConverter>(job);
    connect(m_conversion.get(), &DocumentConverter::finished, this, &QuickLookConversion::converted);
    m_conversion->start();
    m_wait.start();
}

void QuickLookConversion::converted(DocumentConverter::Outcome outcome)
{
    m_wait.stop();
    if (outcome != DocumentConverter::Outcome::made) {
        if (!m_told) Q_EMIT failed();
        m_told = true;
        return;
    }
    m_folder = std::move(m_pending);
    m_made = m_conversion->made();
    Q_EMIT madeReady(m_made);
}

} // namespace corbelia
