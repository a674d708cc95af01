#include "viewers/text/TextSizeFoot.h"

#include "interface/ZoomControl.h"
#include "viewers/FileEdit.h"
#include "viewers/ViewerFoot.h"

#include <cmath>

namespace corbelia {

TextSizeFoot::TextSizeFoot(FileEdit* edit, QWidget* host) : QObject(host), m_edit(edit)
{
    ZoomControl::Config config;
    config.rolls = true;
    config.showsLevel = true;
    config.resetLabel = QStringLiteral("Default size");
    config.tipSide = TooltipSide::top;
    config.unit = QStringLiteral("pt");
    // The control starts at the size the text has: a roll from its default
    // level would show on every opening.
    const double size = edit ? edit->textSize() : standard;
    config.percent = int(std::lround(size));
    config.canZoomOut = size > smallest;
    config.canZoomIn = size < largest;
    QPointer<FileEdit> session = edit;
    config.zoomOut = [session] {
        if (session) session->setTextSize(smaller(session->textSize()));
    };
    config.reset = [session] {
        if (session) session->setTextSize(standard);
    };
    config.zoomIn = [session] {
        if (session) session->setTextSize(larger(session->textSize()));
    };
    m_control = new ZoomControl(config, host);
    m_foot = new ViewerFoot(m_control, host);
    // The size changes only by a step (or its reset), each heard by the
    // size it lands on.
    if (edit)
        connect(edit, &FileEdit::textSizeChanged, this, [this] {
            sync();
            m_control->sayLevelOnceSettled();
        });
    sync();
}

void TextSizeFoot::sync()
{
    const double size = m_edit ? m_edit->textSize() : standard;
    m_control->setLevel(int(std::lround(size)), size > smallest, size < largest);
}

void TextSizeFoot::place(const QRect& area)
{
    m_foot->place(area);
    m_control->raise();
}

} // namespace corbelia
