/*
 * Answers questions about invoice-family type codes and reads them back from text. Both directions
 * rest on the codes in EnumNames: submitCode raises one to upper case, while
 * tryParseDocumentTypeCode folds its input down to the same form.
 */
#include "domain/entities/document_type.h"

#include "domain/entities/domain_enums.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

bool isExportType(DocumentTypeCode type)
{
    return type == DocumentTypeCode::exportInvoice || type == DocumentTypeCode::exportCreditNote
        || type == DocumentTypeCode::exportDebitNote;
}

bool isNoteType(DocumentTypeCode type)
{
    return type == DocumentTypeCode::creditNote || type == DocumentTypeCode::debitNote
        || type == DocumentTypeCode::exportCreditNote || type == DocumentTypeCode::exportDebitNote;
}

QStringList versions(DocumentTypeCode type)
{
    switch (type) {
    case DocumentTypeCode::exportInvoice:
    case DocumentTypeCode::exportCreditNote:
    case DocumentTypeCode::exportDebitNote:
    case DocumentTypeCode::importInvoice:
        return {u"1.0"_s};
    case DocumentTypeCode::invoice:
    case DocumentTypeCode::creditNote:
    case DocumentTypeCode::debitNote:
        break;
    }
    // Domestic types break out of the switch to get here, as does a value outside the enumeration.
    return {u"0.9"_s, u"1.0"_s};
}

QString submitCode(DocumentTypeCode type)
{
    return code(type).toUpper();
}

std::optional<DocumentTypeCode> tryParseDocumentTypeCode(QStringView text)
{
    const QString normalized = normalizeEnumText(text);
    for (const DocumentTypeCode type : enumValues<DocumentTypeCode>()) {
        // The code is compared unchanged, so the codes table must stay lower case without
        // separators: "E-I" folds to "ei" and matches, but a code stored as "EI" never would.
        if (code(type) == normalized)
            return type;
    }
    return std::nullopt;
}

std::optional<DocumentTypeVersionInfo> DocumentTypeInfo::version(QStringView versionNumber) const
{
    for (const DocumentTypeVersionInfo &v : versions) {
        // Empty text matches an entry whose number is missing.
        if (v.versionNumber == versionNumber)
            return v;
    }
    return std::nullopt;
}

} // namespace ravlo
