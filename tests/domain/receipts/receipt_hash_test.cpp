#include "domain/receipts/receipt_hash.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

QString text(const char16_t *s)
{
    return QStringView(s).toString(); // fromUtf16 would drop a leading byte-order mark
}

const char16_t kWorkedReceipt[] =
    uR"({"header":{"uuid":"","receiptNumber":"R-1"},"itemData":[{"itemCode":"A\"1","quantity":2.50},{"itemCode":"B","valueDifference":null}],"signatures":[{"value":"x"}]})";

struct CanonicalCase
{
    const char *name;
    const char16_t *json;
    const char16_t *canonical;
};

const CanonicalCase kCanonicalCases[] = {
    {"worked receipt", kWorkedReceipt,
     uR"("HEADER""UUID""""RECEIPTNUMBER""R-1""ITEMDATA""ITEMDATA""ITEMCODE""A\"1""QUANTITY""2.50""ITEMDATA""ITEMCODE""B""VALUEDIFFERENCE""null")"},
    {"worked nesting with white space", u" { \"a\" : [ [1, 2], [] ], \"b\": {}, \"c\": true } ",
     uR"("A""A""""1""""2""A""B""C""true")"},
    {"empty array", u"[]", u""},
    {"empty object", u"{}", u""},
    {"top-level number", u"5", uR"("5")"},
    {"top-level array items take an empty key", uR"([1,"x"])", uR"("""1""""x")"},
    {"numbers exactly as written", uR"({"n":[-0,1E+2,2.50e-3,10]})", uR"("N""N""-0""N""1E+2""N""2.50e-3""N""10")"},
    {"literals quoted", uR"({"t":true,"f":false,"z":null})", uR"("T""true""F""false""Z""null")"},
    {"string escapes kept as written", uR"({"s":"\u0041\n\/"})", uR"("S""\u0041\n\/")"},
    {"raw control characters in a value are copied", u"{\"s\":\"a\tb\"}", u"\"S\"\"a\tb\""},
    {"names decoded before upper-casing", uR"({"\u0061b":1})", uR"("AB""1")"},
    {"escaped quote in a name written unescaped", uR"({"a\"b":1})", uR"("A"B""1")"},
    {"non-ASCII names upper-cased", u"{\"\u00e4\u00df\":1}", u"\"\u00c4SS\"\"1\""},
    {"signatures dropped at every depth", uR"({"x":{"Signatures":[{"v":1}],"y":2},"SIGNATURES":"s"})", uR"("X""Y""2")"},
    {"duplicate names all written", uR"({"a":1,"a":2})", uR"("A""1""A""2")"},
    {"empty containers as member values write only the name", uR"({"a":[],"b":{}})", uR"("A""B")"},
    {"array in array in member", uR"({"a":[[[1]]]})", uR"("A""A""""""1")"},
    {"white space of all four kinds ignored", u"\t{\r\n\"a\"\n:\t[ 1 , 2 ]\r}\n", uR"("A""A""1""A""2")"},
};

class ReceiptCanonical : public testing::TestWithParam<CanonicalCase>
{
};

} // namespace

TEST_P(ReceiptCanonical, WritesTheExpectedForm)
{
    EXPECT_EQ(ReceiptHash::canonical(text(GetParam().json)), text(GetParam().canonical));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiptCanonical, testing::ValuesIn(kCanonicalCases),
                         [](const testing::TestParamInfo<CanonicalCase> &info) {
                             std::string name = info.param.name;
                             for (char &c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

namespace {

struct FailureCase
{
    const char16_t *json;
    const char16_t *message;
    qsizetype position;
};

const FailureCase kFailureCases[] = {
    {u"", u"Unexpected end of input", 0},
    {u"  ", u"Unexpected end of input", 2},
    {u"[1,", u"Unexpected end of input", 3},
    {u"+1", u"Unexpected character", 0},
    {u".5", u"Unexpected character", 0},
    {u"-", u"Unexpected character", 0},
    {u"tru", u"Unexpected character", 0},
    {u"\uFEFF{}", u"Unexpected character", 0},
    {u"01", u"Unexpected trailing data", 1},
    {uR"({"a":01})", u"Expected }", 6},
    {u"truex", u"Unexpected trailing data", 4},
    {u"{} {}", u"Unexpected trailing data", 3},
    {uR"("abc)", u"Unterminated string", 4},
    {uR"({"a":"b\")", u"Unterminated string", 9},
    {uR"({1:2})", u"Expected string", 1},
    {uR"({"a":1,})", u"Expected string", 7},
    {uR"({"a" 1})", u"Expected :", 5},
    {uR"({"a":1)", u"Expected }", 6},
    {uR"([1 2])", u"Expected ]", 3},
    {uR"({"a":[1})", u"Expected ]", 7},
    {uR"({"signatures":[1 2]})", u"Expected ]", 17},
    {uR"({"\u00G1":1})", u"Bad unicode escape", 2},
    {uR"({"\u00":1})", u"Bad unicode escape", 2},
    {uR"({"\q":1})", u"Bad escape", 2},
    {u"{\"a\nb\":1}", u"Control character in string", 3},
};

} // namespace

TEST(ReceiptHash, RefusesMalformedTextWithMessageAndPosition)
{
    for (const FailureCase &c : kFailureCases) {
        const QString json = text(c.json);
        SCOPED_TRACE(json.toStdString());
        try {
            ReceiptHash::canonical(json);
            ADD_FAILURE() << "no error";
        } catch (const RawJsonFormatError &e) {
            EXPECT_EQ(e.message(), text(c.message));
            EXPECT_EQ(e.position(), c.position);
            EXPECT_EQ(e.source(), json);
        }
    }
}

TEST(ReceiptHash, RefusesNestingDeeperThanTheLimit)
{
    const int fits = ReceiptHash::kMaxDepth;
    const QString deepest = QString(fits, u'[') + QString(fits, u']');
    EXPECT_EQ(ReceiptHash::canonical(deepest), QString(2 * (fits - 1), u'"'));

    const QString tooDeep = QString(fits + 1, u'[') + QString(fits + 1, u']');
    EXPECT_THROW(ReceiptHash::canonical(tooDeep), RawJsonFormatError);
    EXPECT_THROW(ReceiptHash::canonical(QString(200000, u'{')), RawJsonFormatError);
}

TEST(ReceiptHash, HashesTheCanonicalFormAsUtf8)
{
    struct Vector
    {
        const char16_t *json;
        const char *uuid;
    };
    // Digests computed independently from the canonical forms above.
    const Vector vectors[] = {
        {kWorkedReceipt, "74bf9b9c8c8ae8346c5869a062022cabf326aa91d9b35450d9290d7c89e84d95"},
        {u" { \"a\" : [ [1, 2], [] ], \"b\": {}, \"c\": true } ",
         "aba6abb63c0597472aa0b039b8416bb98b3b3c6ca08dba188bd934e4172c828b"},
        {u"{}", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {u"{\"k\":\"\u00e4\u20ac\U0001F600\"}", "db0fb4a28ed968e41982e89f8930133e4446f08d5f63b2743bf0829d86375fbe"},
        // A name escaping a lone surrogate: UTF-8 has no form for it, so it is hashed as U+FFFD.
        {uR"({"k\ud800":1})", "ee213217598745b6c744aa04c48277fd2f30a1af7bb9f2bd76222652bd041892"},
    };
    for (const Vector &v : vectors) {
        SCOPED_TRACE(v.uuid);
        EXPECT_EQ(ReceiptHash::uuidOf(text(v.json)), QString::fromLatin1(v.uuid));
    }
    EXPECT_EQ(ReceiptHash::sha256Hex(u"abc"), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
}

TEST(ReceiptHash, UuidFollowsSpellingButNotWhiteSpace)
{
    const QString base = uR"({"header":{"uuid":"","n":"A"},"q":2.5})"_s;
    const QString uuid = ReceiptHash::uuidOf(base);

    EXPECT_EQ(ReceiptHash::uuidOf(uR"( { "header" : { "uuid" : "" , "n" : "A" } ,
 "q" : 2.5 } )"_s),
              uuid);
    EXPECT_EQ(ReceiptHash::uuidOf(uR"({"HEADER":{"Uuid":"","n":"A"},"q":2.5})"_s), uuid); // names' case is folded
    EXPECT_EQ(ReceiptHash::uuidOf(uR"({"header":{"uuid":"","n":"A"},"q":2.5,"signatures":[]})"_s), uuid);

    for (const QString &changed : {
             uR"({"q":2.5,"header":{"uuid":"","n":"A"}})"_s,
             uR"({"header":{"uuid":"","n":"A"},"q":2.50})"_s,
             uR"({"header":{"uuid":"","n":"\u0041"},"q":2.5})"_s,
             uR"({"header":{"uuid":"","n":"a"},"q":2.5})"_s,
         }) {
        EXPECT_NE(ReceiptHash::uuidOf(changed), uuid) << changed.toStdString();
    }
}

namespace {

// A receipt with its UUID filled in the way the document builder does: computed over the text
// with an empty "uuid", then written into it.
struct IssuedReceipt
{
    QString uuid;
    QString json;
};

IssuedReceipt issue(bool upperCaseInText = false)
{
    const QString pattern =
        uR"({"header":{"dateTimeIssued":"2024-01-31T09:05:00Z","receiptNumber":"R-7","uuid":"%1","previousUUID":"%2"},"itemData":[{"quantity":1.00000}]})"_s;
    const QString previous(64, u'b');
    const QString uuid = ReceiptHash::uuidOf(pattern.arg(QString(), previous));
    return {uuid, pattern.arg(upperCaseInText ? uuid.toUpper() : uuid, previous)};
}

} // namespace

TEST(ReceiptHash, ValidatesAReceiptAgainstItsOwnUuid)
{
    const IssuedReceipt receipt = issue();
    EXPECT_EQ(receipt.uuid.size(), 64);
    EXPECT_TRUE(ReceiptHash::looksLikeUuid(receipt.uuid));
    EXPECT_EQ(receipt.uuid, receipt.uuid.toLower());
    EXPECT_TRUE(ReceiptHash::isValid(receipt.json, receipt.uuid));

    const IssuedReceipt upper = issue(true);
    EXPECT_TRUE(ReceiptHash::isValid(upper.json, upper.uuid.toUpper()));
    // The removal is exact: a UUID passed in another letter case than the text's is not found.
    EXPECT_FALSE(ReceiptHash::isValid(upper.json, upper.uuid));
    EXPECT_FALSE(ReceiptHash::isValid(receipt.json, receipt.uuid.toUpper()));

    QString tampered = receipt.json;
    tampered.replace(u"R-7"_s, u"R-8"_s);
    EXPECT_FALSE(ReceiptHash::isValid(tampered, receipt.uuid));
    EXPECT_FALSE(ReceiptHash::isValid(receipt.json, QString(64, u'0')));
}

TEST(ReceiptHash, RejectsMisshapenUuidsWithoutReadingTheText)
{
    const QString notJson = u"not json at all"_s;
    const QString good(64, u'a');
    const QString wrong[] = {
        QString(63, u'a'),
        QString(65, u'a'),
        QString(QString(63, u'a') + u'g'),
        QString(QString(63, u'a') + u'-'),
        QString(u" "_s + QString(63, u'a')),
        QString(),
    };
    for (const QString &uuid : wrong) {
        EXPECT_FALSE(ReceiptHash::looksLikeUuid(uuid)) << uuid.toStdString();
        EXPECT_FALSE(ReceiptHash::isValid(notJson, uuid)) << uuid.toStdString();
    }
    EXPECT_TRUE(ReceiptHash::looksLikeUuid(QString(u"0123456789abcdefABCDEF"_s + QString(42, u'F'))));
    // A well-shaped UUID makes the text be read, and its errors pass through.
    EXPECT_THROW(ReceiptHash::isValid(notJson, good), RawJsonFormatError);
}
