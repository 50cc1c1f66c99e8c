#pragma once

#include "core/errors/validation_issue.h"
#include "core/json/json_schema.h"
#include "core/json/json_value.h"
#include "domain/entities/invoice_draft.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ravlo {

// The maximum trimmed text lengths (UTF-16 code units) of draft fields, by generic draft path
// ("lines.*.description"), taken from the authority's schema of a document type and version.
struct SchemaHints
{
    QHash<QString, int> maxLengths;

    // The built-in limits used when no schema is known.
    static const SchemaHints &defaults();
    // The defaults with every integer "maxLength" the schema gives for a mapped field. Odd
    // schemas (missing nodes, broken or outside references, cycles) leave the defaults.
    static SchemaHints fromSchema(const JsonObject &schema);

    // The limit of a concrete draft path, or none.
    std::optional<int> maxLength(QStringView path) const;

    // Whether a schema asks a version 0.9 document for its "signatures": read from the root
    // schema's own "required" list (after a local "$ref"), so that a nested object requiring a
    // property of that name does not count. None without text, for a root without such a list, or
    // when the root reference is broken. Text that is not a JSON object falls back to the first
    // "required": [...] list found anywhere in it.
    static std::optional<bool> requiresSignatures(const QString &schemaText);

    friend bool operator==(const SchemaHints &, const SchemaHints &) = default;
};

// Checks a finished authority document against its schema and reports each schema error as a
// schemaViolation issue at the draft path an editor can show. Errors about the signatures, which
// are added after the check, are left out.
class SchemaDocumentValidator
{
public:
    explicit SchemaDocumentValidator(CompiledSchema schema) : m_schema(std::move(schema)) {}

    // `lineIds` are the ids of the draft's lines in document order. Never throws: a document text
    // that does not parse is one issue at "document".
    std::vector<ValidationIssue> validate(const QString &documentJson, const QStringList &lineIds) const;
    // The same with the ids of the draft the document was built from.
    std::vector<ValidationIssue> validate(const QString &documentJson, const InvoiceDraft &draft) const;

    // The draft path of a schema error at `instancePath` (a JSON Pointer, possibly with a leading
    // "#") with `message`.
    static QString draftPath(const QString &instancePath, const QString &message, const QStringList &lineIds);

private:
    CompiledSchema m_schema;
};

} // namespace ravlo
