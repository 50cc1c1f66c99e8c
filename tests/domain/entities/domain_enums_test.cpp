/*
 * Checks the text forms of the small enums shared by the domain. Incoming text is first normalised
 * and then matched against the accepted words; the status parsers fall back to an unknown value,
 * while the direction, party and item parsers return an absent optional. Value names are a
 * separate, exact form, read by enumByName and not by the tolerant parsers. A template helper runs
 * the name round trip for each enum type listed in the last test.
 */
#include "domain/entities/domain_enums.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Every value's name reads back to the same value; names are unique and non-empty.
template<typename E>
void expectNamesRoundTrip()
{
    // Uniqueness follows from the round trip: if two values shared a name, the lookup could return
    // only one of them and the other would fail.
    for (const E value : enumValues<E>()) {
        const QString name = valueName(value);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(enumByName<E>(name), value) << name.toStdString();
    }
}

} // namespace

TEST(DomainEnums, NormalisationLowersAndDropsBlanksUnderscoresAndHyphens)
{
    // Blanks are removed inside the text as well as at its ends, including tabs, newlines and the
    // no-break space U+00A0. Input made only of separators ends up empty.
    const std::pair<QString, QString> cases[] = {
        {u"In Progress"_s, u"inprogress"_s},   {u"in_progress"_s, u"inprogress"_s},
        {u"IN-PROGRESS"_s, u"inprogress"_s},   {u"\t Partially\u00A0Valid\n"_s, u"partiallyvalid"_s},
        {QString(), QString()},                {u"_- _"_s, QString()},
    };
    // Qt treats a null and an empty string as equal here, so the rows expecting QString() accept
    // either.
    for (const auto &[text, normalized] : cases)
        EXPECT_EQ(normalizeEnumText(text), normalized) << text.toStdString();
}

TEST(DomainEnums, DocumentStatusParsesTolerantlyAndFallsBackToUnknown)
{
    // Both spellings of cancelled are accepted, but a shortened word such as "cancel" is not. No
    // input is an error: whatever is not recognised, including nothing at all, reads as unknown.
    const std::pair<QString, DocumentStatus> cases[] = {
        {u"Submitted"_s, DocumentStatus::submitted}, {u" valid "_s, DocumentStatus::valid},
        {u"INVALID"_s, DocumentStatus::invalid},     {u"Rejected"_s, DocumentStatus::rejected},
        {u"Cancelled"_s, DocumentStatus::cancelled}, {u"Canceled"_s, DocumentStatus::cancelled},
        {u""_s, DocumentStatus::unknown},            {QString(), DocumentStatus::unknown},
        {u"cancel"_s, DocumentStatus::unknown},      {u"unknown"_s, DocumentStatus::unknown},
    };
    for (const auto &[text, status] : cases)
        EXPECT_EQ(parseDocumentStatus(text), status) << text.toStdString();
}

TEST(DomainEnums, SubmissionStatusReadsSubmittedAsInProgress)
{
    // A submission has no submitted state of its own, so that word is folded into inProgress.
    // "partially" without "valid" is no match, since whole words are compared after normalisation
    // and not prefixes.
    const std::pair<QString, SubmissionStatus> cases[] = {
        {u"InProgress"_s, SubmissionStatus::inProgress},
        {u"in_progress"_s, SubmissionStatus::inProgress},
        {u"Submitted"_s, SubmissionStatus::inProgress},
        {u"Valid"_s, SubmissionStatus::valid},
        {u"Partially Valid"_s, SubmissionStatus::partiallyValid},
        {u"PARTIALLY-VALID"_s, SubmissionStatus::partiallyValid},
        {u"Invalid"_s, SubmissionStatus::invalid},
        {u"partially"_s, SubmissionStatus::unknown},
        {QString(), SubmissionStatus::unknown},
    };
    for (const auto &[text, status] : cases)
        EXPECT_EQ(parseSubmissionStatus(text), status) << text.toStdString();
}

TEST(DomainEnums, ValidationStatusKnowsOnlyItsThreeStates)
{
    // Words that other status enums accept, such as "Submitted" and "partiallyValid", are unknown
    // here; the three parsers cannot be exchanged for one another.
    const std::pair<QString, ValidationStatus> cases[] = {
        {u"In Progress"_s, ValidationStatus::inProgress}, {u"valid"_s, ValidationStatus::valid},
        {u"Invalid"_s, ValidationStatus::invalid},        {u"Submitted"_s, ValidationStatus::unknown},
        {u"partiallyValid"_s, ValidationStatus::unknown}, {QString(), ValidationStatus::unknown},
    };
    for (const auto &[text, status] : cases)
        EXPECT_EQ(parseValidationStatus(text), status) << text.toStdString();
}

TEST(DomainEnums, DocumentDirectionIsAbsentForAnyOtherWord)
{
    // There is no unknown direction to fall back to, so near misses such as "send" give an absent
    // value that the caller must check.
    const std::pair<QString, std::optional<DocumentDirection>> cases[] = {
        {u"Received"_s, DocumentDirection::received}, {u" SENT"_s, DocumentDirection::sent},
        {u"inbound"_s, std::nullopt},                 {u"send"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[text, direction] : cases)
        EXPECT_EQ(tryParseDocumentDirection(text), direction) << text.toStdString();
}

TEST(DomainEnums, PartyTypeParsesCodesButNotValueNames)
{
    // "B-" passes because the hyphen is dropped before the code is matched. The full word
    // "business" is a value name and stays absent.
    const std::pair<QString, std::optional<PartyType>> cases[] = {
        {u" b "_s, PartyType::business}, {u"B-"_s, PartyType::business}, {u"P"_s, PartyType::person},
        {u"f"_s, PartyType::foreigner},  {u"business"_s, std::nullopt},  {u"person"_s, std::nullopt},
        {u"X"_s, std::nullopt},          {QString(), std::nullopt},
    };
    for (const auto &[text, type] : cases)
        EXPECT_EQ(tryParsePartyType(text), type) << text.toStdString();
}

TEST(DomainEnums, ItemTypeParsesItsSchemeCodes)
{
    // "Gs_1" becomes "gs1" and matches, while "gs2" and other scheme names are refused.
    const std::pair<QString, std::optional<ItemType>> cases[] = {
        {u"Gs_1"_s, ItemType::gs1}, {u"GS1"_s, ItemType::gs1},  {u"EGS"_s, ItemType::egs},
        {u"egs"_s, ItemType::egs},  {u"GTIN"_s, std::nullopt}, {u"gs2"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[text, type] : cases)
        EXPECT_EQ(tryParseItemType(text), type) << text.toStdString();
}

TEST(DomainEnums, CodesValueNamesAndTextForms)
{
    EXPECT_EQ(code(PartyType::business), u"B"_s);
    EXPECT_EQ(code(PartyType::person), u"P"_s);
    EXPECT_EQ(code(PartyType::foreigner), u"F"_s);
    EXPECT_EQ(code(ItemType::gs1), u"GS1"_s);
    EXPECT_EQ(code(ItemType::egs), u"EGS"_s);
    EXPECT_EQ(code(DocumentDirection::sent), u"Sent"_s);
    EXPECT_EQ(code(DocumentDirection::received), u"Received"_s);

    EXPECT_EQ(toString(DocumentStatus::valid), u"DocumentStatus.valid"_s);
    EXPECT_EQ(toString(SubmissionStatus::partiallyValid), u"SubmissionStatus.partiallyValid"_s);
    EXPECT_EQ(toString(ValidationStatus::inProgress), u"ValidationStatus.inProgress"_s);
    EXPECT_EQ(toString(PartyType::foreigner), u"PartyType.foreigner"_s);
    EXPECT_EQ(valueName(DocumentStatus::cancelled), u"cancelled"_s);
    // enumByName does no normalisation: the capital C makes it fail, although parseDocumentStatus
    // accepts the same word.
    EXPECT_EQ(enumByName<DocumentStatus>(u"Cancelled"), std::nullopt);

    expectNamesRoundTrip<DocumentStatus>();
    expectNamesRoundTrip<SubmissionStatus>();
    expectNamesRoundTrip<PartyType>();
    expectNamesRoundTrip<ItemType>();
    expectNamesRoundTrip<DocumentDirection>();
    expectNamesRoundTrip<ValidationStatus>();
    EXPECT_EQ(enumValues<DocumentStatus>().size(), 6u);
    // Unknown is kept last in the value list, so the order of declaration matters as well as the
    // count.
    EXPECT_EQ(enumValues<DocumentStatus>().back(), DocumentStatus::unknown);
}
