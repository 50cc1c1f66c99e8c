/*
 * Pins how request status text is parsed and printed, and what a freshly built request holds
 * before any field is assigned.
 */
#include "domain/entities/item_codes.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(CodeRequestStatus, ParsesCaseInsensitivelyWithoutTrimming)
{
    // Blanks are significant and letter case is not: "REJECTED" gives rejected, while " Approved"
    // with its leading blank falls to unknown, as do an empty and a null string.
    const std::pair<QString, CodeRequestStatus> cases[] = {
        {u"Submitted"_s, CodeRequestStatus::submitted}, {u"Approved"_s, CodeRequestStatus::approved},
        {u"REJECTED"_s, CodeRequestStatus::rejected},   {u" Approved"_s, CodeRequestStatus::unknown},
        {u"approved "_s, CodeRequestStatus::unknown},   {u"Pending"_s, CodeRequestStatus::unknown},
        {u""_s, CodeRequestStatus::unknown},            {QString(), CodeRequestStatus::unknown},
    };
    for (const auto &[text, status] : cases)
        EXPECT_EQ(parseCodeRequestStatus(text), status) << text.toStdString();

    EXPECT_EQ(toString(CodeRequestStatus::approved), u"CodeRequestStatus.approved"_s);
    // Looked up by the bare name; toString gives the qualified form, so the two are not inverses.
    EXPECT_EQ(enumByName<CodeRequestStatus>(u"unknown"), CodeRequestStatus::unknown);
}

TEST(EgsCodeRequest, MissingFieldsTakeTheirDefaults)
{
    const EgsCodeRequest request;
    EXPECT_EQ(request.codeTypeName, u"EGS"_s);
    EXPECT_EQ(request.itemCode, QString());
    EXPECT_EQ(request.status, CodeRequestStatus::unknown);
    EXPECT_EQ(request.requestId, std::nullopt);
    EXPECT_EQ(request.active, std::nullopt);
}
