#include "presentation/app/host/app_session.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// A backup or a restore killed midway leaves its files beside the database; the next start
// removes them before it opens the database.
TEST(AppSessionTest, OpeningRemovesWhatAKilledBackupOrRestoreLeft)
{
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("ravlo.sqlite"));
    for (const QString &suffix : {QStringLiteral(".restore"), QStringLiteral(".restore-journal"),
                                 QStringLiteral(".restore-source"), QStringLiteral(".restore-source-wal"),
                                 QStringLiteral(".restore-mj5C0FFEE5"), QStringLiteral("-mj00C0FFEE")}) {
        QFile file(live + suffix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left by a killed restore");
    }
    QFile copy(dir.filePath(QStringLiteral("backup-1740823330123000.sqlite")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("left by a killed backup");
    copy.close();
    AppSession session = test::runTask(AppSession::open(live));
    test::runTask(session.database->close());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ravlo.sqlite")});
}

} // namespace
} // namespace ravlo
