#pragma once

#include "domain/entities/document_summary.h"

#include <QCoro/QCoroTask>
#include <QList>

class QWidget;

namespace ravlo {

class AppServices;

QCoro::Task<> keepDocumentPdfs(QWidget *context, AppServices &services, QList<DocumentSummary> documents);
QCoro::Task<> printDocuments(QWidget *context, AppServices &services, QList<DocumentSummary> documents);

} // namespace ravlo
