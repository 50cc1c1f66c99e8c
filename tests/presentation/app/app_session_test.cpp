#include "presentation/app/host/app_session.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// A restore killed midway leaves its files beside the database; the next start removes them
// before it opens the database.
TEST(AppSessionTest, OpeningRemovesWhatAKilledRestoreLeft)
{
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("ravlo.sqlite"));
    for (const QString &suffix : {QStringLiteral(".restore"), QStringLiteral(".restore-journal"),
                                 QStringLiteral(".restore-source"), QStringLiteral(".restore-source-wal")}) {
        QFile file(live + suffix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left by a killed restore");
    }
    AppSession session = test::runTask(AppSession::open(live));
    test::runTask(session.database->close());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ravlo.sqlite")});
}

} // namespace
} // namespace ravlo
