#pragma once

#include "domain/entities/document_type.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ravlo {

// The authority's document types and the JSON schema of each type version, for one environment.
class DocumentTypeRepository
{
public:
    virtual ~DocumentTypeRepository() = default;

    virtual QCoro::Task<QList<DocumentTypeInfo>> types() = 0;
    // None when the authority lists no such type or version, or has no schema for it.
    virtual QCoro::Task<std::optional<DocumentTypeSchema>> schema(QString typeName, QString versionName) = 0;
    // The stored schema of any age; never asks the authority.
    virtual QCoro::Task<std::optional<DocumentTypeSchema>> cachedSchema(QString typeName, QString versionName) = 0;
};

} // namespace ravlo
