#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

namespace ravlo::test {

// Whether a kept list painted what a fresh one paints. When they differ, both frames are saved
// where screenshots go ("<list>-kept-<step>.png", "<list>-fresh-<step>.png") and the failure says
// by how many pixels and where.
inline ::testing::AssertionResult sameFrames(const QImage &kept, const QImage &fresh, const QString &list,
                                             const QString &step)
{
    if (kept.size() != fresh.size())
        return ::testing::AssertionFailure() << step.toStdString() << ": sizes differ";
    int differing = 0;
    QRect where;
    for (int y = 0; y < kept.height(); ++y) {
        for (int x = 0; x < kept.width(); ++x) {
            if (kept.pixel(x, y) != fresh.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (!folder.isEmpty()) {
        const QString name = QString(step).replace(u' ', u'-');
        kept.save(folder + QStringLiteral("/%1-kept-%2.png").arg(list, name));
        fresh.save(folder + QStringLiteral("/%1-fresh-%2.png").arg(list, name));
    }
    return ::testing::AssertionFailure() << step.toStdString() << ": " << differing << " pixels differ within ("
                                         << where.x() << ", " << where.y() << ") " << where.width() << " × "
                                         << where.height();
}

} // namespace ravlo::test
