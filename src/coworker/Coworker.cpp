#include "coworker/Coworker.h"

#include "canvas/CanvasModel.h"

namespace corbelia {

Coworker& Coworker::shared()
{
    static Coworker* coworker = new Coworker;
    return *coworker;
}

ScreenContext& ScreenContext::shared()
{
    static ScreenContext context;
    return context;
}

CanvasModel* Coworker::model() const
{
    return m_model.data();
}

void Coworker::setModel(CanvasModel* model)
{
    m_model = model;
}

void Coworker::open()
{
    if (m_isOpen) return;
    m_isOpen = true;
    Q_EMIT isOpenChanged();
}

void Coworker::close()
{
    if (!m_isOpen) return;
    m_isOpen = false;
    Q_EMIT isOpenChanged();
}

void Coworker::stop()
{
    setRunning(false);
}

void Coworker::startObserving()
{
    m_observing = true;
}

void Coworker::setRunning(bool on)
{
    if (m_running == on) return;
    m_running = on;
    Q_EMIT runningChanged();
}

void Coworker::setWritingPage(const std::optional<QString>& id)
{
    if (m_writingPage == id) return;
    m_writingPage = id;
    Q_EMIT writingPageChanged();
}

} // namespace corbelia
