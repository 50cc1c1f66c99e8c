#pragma once

#include "domain/entities/document_summary.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace ravlo {

class AppServices;

using DirectionOf = std::function<std::optional<DocumentDirection>(const DocumentSummary &)>;

// Sends one request per document, one after another, past failures, under the progress dialog
// with its Stop; then reloads the list and reports what was done and what was not.
QCoro::Task<> runEach(QPointer<QWidget> context, AppServices &services, QList<DocumentSummary> documents,
                      std::function<QCoro::Task<>(DocumentSummary)> action, std::function<QString(int)> doneMessage,
                      std::function<QString(int, int)> progressMessage);

// The selection's bulk actions: cancel the valid documents not received, reject the valid ones
// not sent (one reason for all), and copy the public links.
QCoro::Task<> cancelDocuments(QPointer<QWidget> context, AppServices &services, QList<DocumentSummary> documents,
                              DirectionOf directionOf);
QCoro::Task<> rejectDocuments(QPointer<QWidget> context, AppServices &services, QList<DocumentSummary> documents,
                              DirectionOf directionOf);
void copyPublicLinks(QWidget *context, const QList<DocumentSummary> &documents);

} // namespace ravlo
