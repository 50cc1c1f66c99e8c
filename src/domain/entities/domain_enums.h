#pragma once

#include "core/utils/enum_names.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace ravlo {

// Status of one authority document.
enum class DocumentStatus { submitted, valid, invalid, rejected, cancelled, unknown };
// Overall status of a submission.
enum class SubmissionStatus { inProgress, valid, partiallyValid, invalid, unknown };
// Issuer or receiver kind; codes "B", "P", "F".
enum class PartyType { business, person, foreigner };
// Item coding scheme of a line; codes "GS1", "EGS".
enum class ItemType { gs1, egs };
// Direction of a document seen from the taxpayer; codes "Sent", "Received" (the search parameter).
enum class DocumentDirection { sent, received };
// Result of the authority's validation of one document.
enum class ValidationStatus { inProgress, valid, invalid, unknown };

template<>
struct EnumNames<DocumentStatus>
{
    static constexpr std::u16string_view typeName = u"DocumentStatus";
    static constexpr std::array<std::u16string_view, 6> values = {u"submitted", u"valid",     u"invalid",
                                                                  u"rejected",  u"cancelled", u"unknown"};
};
template<>
struct EnumNames<SubmissionStatus>
{
    static constexpr std::u16string_view typeName = u"SubmissionStatus";
    static constexpr std::array<std::u16string_view, 5> values = {u"inProgress", u"valid", u"partiallyValid",
                                                                  u"invalid", u"unknown"};
};
template<>
struct EnumNames<PartyType>
{
    static constexpr std::u16string_view typeName = u"PartyType";
    static constexpr std::array<std::u16string_view, 3> values = {u"business", u"person", u"foreigner"};
    static constexpr std::array<std::u16string_view, 3> codes = {u"B", u"P", u"F"};
};
template<>
struct EnumNames<ItemType>
{
    static constexpr std::u16string_view typeName = u"ItemType";
    static constexpr std::array<std::u16string_view, 2> values = {u"gs1", u"egs"};
    static constexpr std::array<std::u16string_view, 2> codes = {u"GS1", u"EGS"};
};
template<>
struct EnumNames<DocumentDirection>
{
    static constexpr std::u16string_view typeName = u"DocumentDirection";
    static constexpr std::array<std::u16string_view, 2> values = {u"sent", u"received"};
    static constexpr std::array<std::u16string_view, 2> codes = {u"Sent", u"Received"};
};
template<>
struct EnumNames<ValidationStatus>
{
    static constexpr std::u16string_view typeName = u"ValidationStatus";
    static constexpr std::array<std::u16string_view, 4> values = {u"inProgress", u"valid", u"invalid", u"unknown"};
};

// The shared normalisation of the authority's enumeration texts: lower case, with every white
// space, "_" and "-" removed ("In Progress", "in_progress" and "IN-PROGRESS" all give
// "inprogress"). An absent text is passed as an empty one.
QString normalizeEnumText(QStringView text);

// Tolerant readings of the authority's texts. The parse functions fall back to `unknown`;
// the tryParse functions give absent for a text they do not know.
DocumentStatus parseDocumentStatus(QStringView text);
SubmissionStatus parseSubmissionStatus(QStringView text);
ValidationStatus parseValidationStatus(QStringView text);
std::optional<DocumentDirection> tryParseDocumentDirection(QStringView text);
// By code only ("b", " B ", "B-"); the value names are not accepted.
std::optional<PartyType> tryParsePartyType(QStringView text);
// By code ("EGS", "egs", "Gs_1").
std::optional<ItemType> tryParseItemType(QStringView text);

} // namespace ravlo
