/*
 * Turns the authority's loosely written texts into enumeration values. Every parser first passes
 * its input through normalizeEnumText, so the literals compared here must be lower case and free
 * of spaces, "_" and "-". Statuses are matched against literals, while party and item types go
 * through the codes of EnumNames.
 */
#include "domain/entities/domain_enums.h"

namespace ravlo {

namespace {

// The first value whose code, in lower case, equals the normalised text.
template<CodedEnum E>
std::optional<E> byNormalizedCode(QStringView text)
{
    const QString normalized = normalizeEnumText(text);
    for (const E value : enumValues<E>()) {
        // Codes such as "GS1" are stored in upper case, so they are lowered to meet the normalised
        // text. Separators in a code are not removed, so a code containing one could never match.
        if (code(value).toLower() == normalized)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString normalizeEnumText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text.toString().toLower()) {
        if (!c.isSpace() && c != u'_' && c != u'-')
            out += c;
    }
    return out;
}

DocumentStatus parseDocumentStatus(QStringView text)
{
    const QString t = normalizeEnumText(text);
    if (t == u"submitted")
        return DocumentStatus::submitted;
    if (t == u"valid")
        return DocumentStatus::valid;
    if (t == u"invalid")
        return DocumentStatus::invalid;
    if (t == u"rejected")
        return DocumentStatus::rejected;
    // Both spellings are accepted.
    if (t == u"cancelled" || t == u"canceled")
        return DocumentStatus::cancelled;
    return DocumentStatus::unknown;
}

SubmissionStatus parseSubmissionStatus(QStringView text)
{
    const QString t = normalizeEnumText(text);
    // "Submitted" counts as in progress here, whereas parseDocumentStatus keeps it as a status of
    // its own and parseValidationStatus reads it as unknown.
    if (t == u"inprogress" || t == u"submitted")
        return SubmissionStatus::inProgress;
    if (t == u"valid")
        return SubmissionStatus::valid;
    if (t == u"partiallyvalid")
        return SubmissionStatus::partiallyValid;
    if (t == u"invalid")
        return SubmissionStatus::invalid;
    return SubmissionStatus::unknown;
}

ValidationStatus parseValidationStatus(QStringView text)
{
    const QString t = normalizeEnumText(text);
    if (t == u"inprogress")
        return ValidationStatus::inProgress;
    if (t == u"valid")
        return ValidationStatus::valid;
    if (t == u"invalid")
        return ValidationStatus::invalid;
    return ValidationStatus::unknown;
}

std::optional<DocumentDirection> tryParseDocumentDirection(QStringView text)
{
    const QString t = normalizeEnumText(text);
    if (t == u"sent")
        return DocumentDirection::sent;
    if (t == u"received")
        return DocumentDirection::received;
    return std::nullopt;
}

std::optional<PartyType> tryParsePartyType(QStringView text)
{
    // "Person" is refused because it folds to "person", not to the code "p".
    return byNormalizedCode<PartyType>(text);
}

std::optional<ItemType> tryParseItemType(QStringView text)
{
    // The value names gs1 and egs equal the lowered codes, so they are read too.
    return byNormalizedCode<ItemType>(text);
}

} // namespace ravlo
