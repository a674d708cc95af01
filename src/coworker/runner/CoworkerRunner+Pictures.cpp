/*
 * Turns a request's shots into a deferred step that renders them under a time limit and hands over
 * captions and JPEGs.
 */
#include "coworker/runner/CoworkerRunner.h"

#include "coworker/engine/CoworkerPrompt+Pictures.h"
#include "coworker/engine/Within.h"

namespace corbelia {

CoworkerRunner::Preparation CoworkerRunner::picturesOf(const QList<CoworkerPrompt::Shot>& shots)
{
    // No shots give an empty function, which Request treats as nothing to prepare.
    if (shots.isEmpty()) return {};
    return [shots](std::function<void(const QString&, const QList<QByteArray>&)> done) {
        using Rendered = QList<CoworkerPrompt::Rendered>;
        // Pictures that take longer are left out; the request goes without them.
        within<Rendered>(
            2.5, [shots](std::function<void(Rendered)> answer) { CoworkerPrompt::pictures(shots, std::move(answer)); },
            [done = std::move(done)](const std::optional<Rendered>& rendered) {
                // When time runs out there is no value, so both lists stay empty, yet done is
                // still called and the request can go on.
                QStringList lines;
                QList<QByteArray> jpegs;
                for (const CoworkerPrompt::Rendered& picture : rendered.value_or(Rendered())) {
                    // Caption and JPEG are appended in step, so both keep the order of the
                    // rendered pictures.
                    lines << picture.caption;
                    jpegs << picture.jpeg;
                }
                done(lines.join(u'\n'), jpegs);
            });
    };
}

} // namespace corbelia
