#pragma once

#include "data/local/database/app_database.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace ravlo::test {

// A fresh database file in a temporary folder for each test.
class DatabaseTest : public ::testing::Test
{
protected:
    QString path() const { return QDir(m_dir.path()).filePath(QStringLiteral("ravlo.sqlite")); }

    AppDatabase &db()
    {
        if (!m_db)
            m_db = std::make_unique<AppDatabase>(path());
        return *m_db;
    }
    void reopen()
    {
        m_db.reset();
        db();
    }

    std::int64_t count(const QString &sql, SqlArgs args = {})
    {
        return runTask(db().selectInteger(sql, std::move(args))).value_or(-1);
    }

    // Processes events until the condition holds; false after a generous time limit.
    static bool waitUntil(const std::function<bool()> &condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_db;
};

} // namespace ravlo::test
