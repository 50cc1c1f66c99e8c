#pragma once

#include "core/logging/log_buffer.h"
#include "core/logging/logger.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

template<typename T>
class QFuture;

namespace ravlo {

// The log ring of 500 lines that every record reaches (redacted), also written to stderr.
std::shared_ptr<LogBuffer> startLogging();

// Chains a Qt message handler that logs critical and fatal messages SEVERE on "main" before the
// previous handler prints them as usual.
void installQtMessageLogging();

// The open-source notices of the shipped fonts, each read from its file under the fonts folder
// when first asked for; a missing or unreadable file is logged, never fatal.
class NoticeRegistry
{
public:
    struct Notice
    {
        QStringList packages;
        QString text;
    };

    explicit NoticeRegistry(QString fontsFolder);
    // The three font families of the interface and of receipt PDFs.
    static NoticeRegistry shippedFonts(QString fontsFolder);

    void add(QStringList packages, QString fileName);
    // The notices whose files could be read, in the order added.
    QList<Notice> notices();

private:
    QString m_folder;
    QList<std::pair<QStringList, QString>> m_sources;
    std::optional<QList<Notice>> m_loaded;
};

namespace startup_detail {

template<typename T>
QCoro::Task<> runLogged(QCoro::Task<T> task, Logger *logger, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        logger->severe((what.isEmpty() ? QStringLiteral("Uncaught error: ") : what + QStringLiteral(": ")) +
                           QString::fromUtf8(e.what()),
                       e);
    } catch (...) {
        logger->severe(what.isEmpty() ? QStringLiteral("Uncaught error: unknown") : what);
    }
}

} // namespace startup_detail

// The one way to start work that nobody awaits: a failure is logged SEVERE on the logger, as
// "Uncaught error: " and the error, or as the caller's line and the error.
template<typename T>
void detach(QCoro::Task<T> task, Logger &logger, QString what = {})
{
    startup_detail::runLogged<T>(std::move(task), &logger, std::move(what));
}

// Follows a submission's tracking loop that nobody awaits: an error it ends with is logged as a
// warning on the logger ("Tracking failed: "), not as an uncaught error.
void watchTracking(QFuture<void> tracking, Logger &logger);

} // namespace ravlo
