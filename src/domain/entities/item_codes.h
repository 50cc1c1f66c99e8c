#pragma once

#include "core/utils/date_time.h"
#include "core/utils/enum_names.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace ravlo {

// State of one of the taxpayer's item-code requests.
enum class CodeRequestStatus {
    submitted, // awaiting the authority's approval
    approved,
    rejected,
    unknown,
};

template<>
struct EnumNames<CodeRequestStatus>
{
    static constexpr std::u16string_view typeName = u"CodeRequestStatus";
    static constexpr std::array<std::u16string_view, 4> values = {u"submitted", u"approved", u"rejected",
                                                                  u"unknown"};
};

// The text in lower case compared with the three known states; not trimmed. An absent text is
// passed as an empty one and, like any other text, gives `unknown`.
CodeRequestStatus parseCodeRequestStatus(QStringView text);

// One of the taxpayer's item-code (EGS) requests as the authority lists them.
struct EgsCodeRequest
{
    std::optional<QString> requestId;
    QString codeTypeName = QStringLiteral("EGS");
    QString itemCode;
    std::optional<QString> codeName;
    std::optional<QString> codeNameAr;
    std::optional<QString> description;
    std::optional<QString> parentItemCode;
    std::optional<QString> parentLevelName;
    CodeRequestStatus status = CodeRequestStatus::unknown;
    std::optional<bool> active;
    std::optional<DateTime> activeFrom;
    std::optional<DateTime> activeTo;
    std::optional<DateTime> requestCreationDateTimeUtc;

    friend bool operator==(const EgsCodeRequest &, const EgsCodeRequest &) = default;
};

// An item code to ask the authority for.
struct NewEgsCodeRequest
{
    QString itemCode;
    QString parentCode; // an 8-digit GS1 GPC brick
    QString codeName;
    QString codeNameAr;
    DateTime activeFrom;
    std::optional<DateTime> activeTo;
    std::optional<QString> description;
    std::optional<QString> descriptionAr;
    std::optional<QString> requestReason;

    friend bool operator==(const NewEgsCodeRequest &, const NewEgsCodeRequest &) = default;
};

// A published item code found by search.
struct PublishedCode
{
    QString itemCode; // empty when missing
    std::optional<QString> codeName;
    std::optional<QString> levelName; // the name of the code's level

    friend bool operator==(const PublishedCode &, const PublishedCode &) = default;
};

} // namespace ravlo
