/*
 * Checks the counter that proposes the next free internal code, and the three readers that take an
 * item code apart. The counter starts from the codes it is built with, learns more through
 * reserve(), and remembers what next() hands out, so the order of calls matters.
 */
#include "domain/transfer/code_sequence.h"

#include "domain/receipts/catalog.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(CodeSequenceTest, CountsOnFromTheHighestNumberKeepingItsWidth)
{
    struct Case
    {
        const char *name;
        QStringList codes;
        QStringList expected;
    };
    // Up to nine digits count as a number, and the highest sets both the value and the width: 17
    // and 0042 give 0043. With no number seen, counting starts at 1001.
    const Case cases[] = {
        {"nothing seen", {}, {u"1001"_s, u"1002"_s}},
        {"a full code's internal part", {u"EG-123456789-0042"_s, u"EG-123456789-ABC"_s}, {u"0043"_s}},
        {"lower-case prefix", {u"eg-123456789-0042"_s}, {u"0043"_s}},
        {"the highest number counts", {u"1001"_s, u"1003"_s}, {u"1004"_s}},
        {"the width of the highest", {u"17"_s, u"0042"_s}, {u"0043"_s}},
        {"an equal number keeps its first width", {u"0042"_s, u"42"_s}, {u"0043"_s}},
        {"growing past the width", {u"999"_s}, {u"1000"_s}},
        {"used codes are skipped", {u"7"_s, u"8"_s, u"abc"_s, u"9"_s}, {u"10"_s}},
        {"ten digits are not numbers", {u"1234567890"_s}, {u"1001"_s}},
        {"blank codes are nothing", {u"  "_s, u""_s}, {u"1001"_s}},
    };
    for (const Case &c : cases) {
        CodeSequence sequence(c.codes);
        QStringList got;
        for (qsizetype i = 0; i < c.expected.size(); ++i)
            got.append(sequence.next());
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(CodeSequenceTest, StepsOverACodeAlreadyUsed)
{
    // Ten digits are no number for the counter, but the code is still taken.
    CodeSequence sequence({u"999999999"_s, u"EG-123456789-1000000000"_s});
    // 999999999 plus one is 1000000000, which the second code already holds, so the counter steps
    // once more.
    EXPECT_EQ(sequence.next(), u"1000000001"_s);
    // Codes handed out are remembered, also after a lower code is reserved later.
    CodeSequence handed;
    EXPECT_EQ(handed.next(), u"1001"_s);
    handed.reserve(u"5"_s);
    // 5 lies below 1001, so reserving it does not pull the counter back.
    EXPECT_EQ(handed.next(), u"1002"_s);
    EXPECT_TRUE(handed.uses(u"1001"_s));
}

// The readers of item codes differ on purpose in letter case and in what may follow the prefix.
TEST(ItemCodeShapes, EachReaderKeepsItsOwnPattern)
{
    struct Case
    {
        QString code;
        QString internalOfCatalogue;
        QString internalOfSequence;
        std::optional<ItemType> type;
    };
    // A code that does not fit a reader's pattern comes back whole. Only the sequence reader takes
    // off a lower-case eg- prefix, while the type reader accepts it as egs and does not insist on
    // nine digits after it. Codes of 8 or 14 digits are gs1, but 7 digits or Arabic-Indic digits
    // have no type.
    const Case cases[] = {
        {u" EG-123456789-ab1 "_s, u"ab1"_s, u"ab1"_s, ItemType::egs},
        {u"eg-123456789-ab1"_s, u"eg-123456789-ab1"_s, u"ab1"_s, ItemType::egs},
        {u"EG-123456789-a b"_s, u"a b"_s, u"a b"_s, ItemType::egs},
        {u"EG-12345678-1"_s, u"EG-12345678-1"_s, u"EG-12345678-1"_s, ItemType::egs},
        {u"12345678"_s, u"12345678"_s, u"12345678"_s, ItemType::gs1},
        {u"1234567"_s, u"1234567"_s, u"1234567"_s, std::nullopt},
        {u"12345678901234"_s, u"12345678901234"_s, u"12345678901234"_s, ItemType::gs1},
        {u"١٢٣٤٥٦٧٨"_s, u"١٢٣٤٥٦٧٨"_s, u"١٢٣٤٥٦٧٨"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(internalCodeOf(c.code), c.internalOfCatalogue) << c.code.toStdString();
        EXPECT_EQ(CodeSequence::internalOf(c.code), c.internalOfSequence) << c.code.toStdString();
        EXPECT_EQ(itemTypeOf(c.code), c.type) << c.code.toStdString();
    }
}
