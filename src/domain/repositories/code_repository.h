#pragma once

#include "core/errors/failure.h"
#include "domain/entities/item_codes.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace ravlo {

struct MyCodesOptions
{
    // Asks the authority even when the held list is fresh.
    bool refresh = false;
};

// The refused requests of a batch, by item code, each with the failure that refused it.
using CodeRequestFailures = QMap<QString, std::shared_ptr<const Failure>>;

// The taxpayer's item-code (EGS) requests and the authority's published codes.
class CodeRepository
{
public:
    virtual ~CodeRepository() = default;

    virtual QCoro::Task<QList<EgsCodeRequest>> myCodes(MyCodesOptions options = {}) = 0;
    // Empty when every request was accepted.
    virtual QCoro::Task<CodeRequestFailures> requestCodes(QList<NewEgsCodeRequest> requests) = 0;
    virtual QCoro::Task<> requestCode(NewEgsCodeRequest request) = 0;
    // codeType: the authority's code type, such as "EGS" or "GS1".
    virtual QCoro::Task<QList<PublishedCode>> searchPublished(QString codeType, QString text) = 0;
};

} // namespace ravlo
