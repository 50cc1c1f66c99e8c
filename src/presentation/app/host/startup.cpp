/*
 * Sets up process-wide logging and loads the font notices. startLogging creates the ring that
 * configureLogging feeds, and installQtMessageLogging then routes Qt's serious messages into that
 * logging as well. NoticeRegistry collects file names and reads them at the first call of notices,
 * keeping the result until another source is added. watchTracking runs a future to its end in a
 * detached coroutine.
 */
#include "presentation/app/host/startup.h"

#include "core/logging/logging_setup.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace ravlo {

std::shared_ptr<LogBuffer> startLogging()
{
    auto ring = std::make_shared<LogBuffer>(500);
    configureLogging(ring, [](const QString &line) {
        // Straight to stderr: Qt's own debug output would come back through the message handler.
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    });
    return ring;
}

namespace {

QtMessageHandler previousHandler = nullptr;

void logQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        Logger::get(u"main").severe(QStringLiteral("Qt error: ") + message);
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void installQtMessageLogging()
{
    const auto previous = qInstallMessageHandler(logQtMessage);
    // A second install gets logQtMessage itself back; storing that would make the handler call
    // itself without end.
    if (previous != logQtMessage)
        previousHandler = previous;
}

NoticeRegistry::NoticeRegistry(QString fontsFolder) : m_folder(std::move(fontsFolder)) {}

NoticeRegistry NoticeRegistry::shippedFonts(QString fontsFolder)
{
    NoticeRegistry registry(std::move(fontsFolder));
    registry.add({QStringLiteral("Poppins")}, QStringLiteral("OFL-Poppins.txt"));
    registry.add({QStringLiteral("IBM Plex Sans Arabic"), QStringLiteral("IBM Plex Mono")}, QStringLiteral("OFL-IBMPlex.txt"));
    registry.add({QStringLiteral("Noto Sans (receipt PDFs)")}, QStringLiteral("OFL.txt"));
    return registry;
}

void NoticeRegistry::add(QStringList packages, QString fileName)
{
    m_sources.append({std::move(packages), std::move(fileName)});
    // Drops the kept list, so the next notices call reads the files again, the new one included.
    m_loaded.reset();
}

QList<NoticeRegistry::Notice> NoticeRegistry::notices()
{
    if (m_loaded)
        return *m_loaded;
    QList<Notice> loaded;
    for (const auto &[packages, fileName] : m_sources) {
        QFile file(QDir(m_folder).filePath(fileName));
        if (!file.open(QIODevice::ReadOnly)) {
            Logger::get(u"main").warning(QStringLiteral("The notice ") + fileName +
                                         QStringLiteral(" could not be read: ") + file.errorString());
            continue;
        }
        loaded.append({packages, QString::fromUtf8(file.readAll())});
    }
    // The result is kept even when a file was skipped, so that file is not tried again until add
    // is called.
    m_loaded = loaded;
    return loaded;
}

namespace {

// The future is taken by value and lives in the coroutine, but the logger is a reference and must
// outlive the tracking.
QCoro::Task<> awaitTracking(QFuture<void> tracking, Logger &logger)
{
    try {
        co_await tracking;
        tracking.waitForFinished(); // rethrows what the loop ended with
    } catch (const std::exception &e) {
        logger.warning(QStringLiteral("Tracking failed: ") + QString::fromUtf8(e.what()), e);
    }
}

} // namespace

void watchTracking(QFuture<void> tracking, Logger &logger)
{
    detach(awaitTracking(std::move(tracking), logger), logger);
}

} // namespace ravlo
