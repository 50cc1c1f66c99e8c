#pragma once

#include "core/utils/date_time.h"
#include "core/utils/enum_names.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace ravlo {

// The invoice-family document types the system knows. Drafts store the value name, the
// authority uses the code.
enum class DocumentTypeCode {
    invoice,
    creditNote,
    debitNote,
    exportInvoice,
    exportCreditNote,
    exportDebitNote,
    importInvoice,
};

template<>
struct EnumNames<DocumentTypeCode>
{
    static constexpr std::u16string_view typeName = u"DocumentTypeCode";
    static constexpr std::array<std::u16string_view, 7> values = {
        u"invoice",          u"creditNote",      u"debitNote",     u"exportInvoice",
        u"exportCreditNote", u"exportDebitNote", u"importInvoice",
    };
    static constexpr std::array<std::u16string_view, 7> codes = {u"i", u"c", u"d", u"ei", u"ec", u"ed", u"ii"};
};

// The document versions offered for the type: ["1.0"] for the export and import types,
// ["0.9", "1.0"] for the others.
QStringList versions(DocumentTypeCode type);
// The export types: exportInvoice, exportCreditNote and exportDebitNote.
bool isExportType(DocumentTypeCode type);
// The credit and debit notes, export ones included.
bool isNoteType(DocumentTypeCode type);
// The code in upper case: the documentType field of a document sent to the authority ("EI").
QString submitCode(DocumentTypeCode type);
// The type whose code equals the normalised text ("EI", " ei ", "E-I"); value names are refused.
std::optional<DocumentTypeCode> tryParseDocumentTypeCode(QStringView text);

// One version of one of the authority's document types.
struct DocumentTypeVersionInfo
{
    std::int64_t id = 0;   // 0 when the authority gave none
    QString versionNumber; // such as "1.0"; empty when missing

    friend bool operator==(const DocumentTypeVersionInfo &, const DocumentTypeVersionInfo &) = default;
};

// One of the authority's document types.
struct DocumentTypeInfo
{
    std::int64_t id = 0; // 0 when the authority gave none
    QString name;        // the type's code in lower case
    QList<DocumentTypeVersionInfo> versions; // in the authority's order

    // The first version whose number equals the text exactly.
    std::optional<DocumentTypeVersionInfo> version(QStringView versionNumber) const;

    friend bool operator==(const DocumentTypeInfo &, const DocumentTypeInfo &) = default;
};

// The cached JSON schema of one version of one document type.
struct DocumentTypeSchema
{
    QString typeName;    // as DocumentTypeInfo::name
    QString versionName; // the version number
    QString schemaJson;
    DateTime fetchedAt; // UTC

    friend bool operator==(const DocumentTypeSchema &, const DocumentTypeSchema &) = default;
};

} // namespace ravlo
