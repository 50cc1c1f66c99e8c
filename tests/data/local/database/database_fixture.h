#pragma once

#include "data/local/database/app_database.h"
#include "support/run_task.h"
#include "support/time_scale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

    // The first column of the first row as text: "<null>" for NULL, "<no row>" without a row.
    QString text(const QString &sql, SqlArgs args = {})
    {
        const auto read = [](const SqlRow &r) { return r.optText(0).value_or(QStringLiteral("<null>")); };
        return runTask(db().selectOne(sql, std::move(args), read)).value_or(QStringLiteral("<no row>"));
    }
    // One column of the row with this id, as text() reads it.
    QString columnOf(const QString &table, const QString &id, const QString &column)
    {
        return text(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table
                        + QStringLiteral(" WHERE id = ?"),
                    {id});
    }

    // Every row of the table in the order written, each as its columns' SQL literals joined by "|".
    static QStringList rowsOf(AppDatabase &database, const QString &table)
    {
        const auto first = [](const SqlRow &r) { return r.text(0); };
        const QString columns =
            runTask(database.selectOne(QStringLiteral("SELECT group_concat('quote(' || name || ')', ' || ''|'' || ') "
                                                      "FROM pragma_table_info(?)"),
                                       {table}, first))
                .value();
        return runTask(database.select(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table
                                           + QStringLiteral(" ORDER BY rowid"),
                                       {}, first));
    }
    // From now on, a transaction that inserts into the table a row for which `when` holds (over
    // NEW) can run its statements but not commit: a deferred reference to nothing, which SQLite
    // checks only at the commit.
    void refuseCommitsInserting(const QString &table, const QString &when)
    {
        for (const QString &sql :
             {QStringLiteral("PRAGMA foreign_keys = ON"), QStringLiteral("CREATE TABLE parents (id TEXT PRIMARY KEY)"),
              QStringLiteral("CREATE TABLE children (parent TEXT REFERENCES parents(id) DEFERRABLE INITIALLY DEFERRED)"),
              QStringLiteral("CREATE TRIGGER orphan AFTER INSERT ON %1 WHEN %2 BEGIN INSERT INTO children VALUES ('none'); END")
                  .arg(table, when)})
            runTask(db().execute(sql));
    }
    // Processes events until the condition holds; false after a generous time limit.
    static bool waitUntil(const std::function<bool()> &condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > test::scaled(10000))
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // In the secret scan's runs (RAVLO_LOG_FILE set) the file is kept beside the log, so that the
    // scan also reads what the test stored.
    void TearDown() override
    {
        const QString log = qEnvironmentVariable("RAVLO_LOG_FILE");
        if (log.isEmpty() || !QFile::exists(path()))
            return;
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString kept = log + QStringLiteral(".databases");
        QDir().mkpath(kept);
        QString name = QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
        name.replace(u'/', u'_');
        QFile::copy(path(), QDir(kept).filePath(name + QStringLiteral(".sqlite")));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_db;
};

} // namespace ravlo::test
