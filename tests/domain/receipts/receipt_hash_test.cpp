/*
 * Pins down how a receipt's JSON text becomes its canonical form, its hash and its UUID, first
 * from fixed tables and then from generated documents. The digest vectors rest on the canonical
 * forms of the first table, so a change to the form shows up in both. The last tests reach the
 * same bytes from a built document tree and hold them against the text way, with EtaJsonWriter
 * producing the text and hashedBytes the expected bytes.
 */
#include "domain/receipts/receipt_hash.h"

#include "core/json/eta_json_writer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

QString text(const char16_t *s)
{
    return QStringView(s).toString(); // fromUtf16 would drop a leading byte-order mark
}

// Serves both the canonical table and the digest vectors, so an edit here calls for a new expected
// form and a new digest. The signatures block leaves no trace in the form, 2.50 keeps its final
// zero, and the escaped quote keeps its backslash.
const char16_t kWorkedReceipt[] =
    uR"({"header":{"uuid":"","receiptNumber":"R-1"},"itemData":[{"itemCode":"A\"1","quantity":2.50},{"itemCode":"B","valueDifference":null}],"signatures":[{"value":"x"}]})";

struct CanonicalCase
{
    const char *name;
    const char16_t *json;
    const char16_t *canonical;
};

// A name is written upper-cased in quotes, and an array held by a member repeats that name before
// each item. In the worked receipt, itemData gives "ITEMDATA" once for the member and once for
// each of its two items. Items of an array inside an array get an empty name: [[1, 2], []] under a
// gives "A" for the member, "A" for the first inner array, "" "1" "" "2" for its items, then "A"
// for the empty inner array.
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

// GoogleTest takes only letters, digits and underscores in these suffixes and refuses repeated
// ones, so case names must still differ once the other characters have become underscores.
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

// The position depends on the kind of failure. An unterminated string is reported at the end of
// the text, a bad escape at its backslash, and a missing separator at the character found instead,
// after white space. 01 fails at 1 because 0 is already a whole number; in {"a":01} the same digit
// is at 6, where a closing brace was due. The row with signatures shows that content left out of
// the canonical form is still checked.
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
    // Both sides of the limit are tried. Each array but the outermost is an item of another and
    // writes an empty name, which is two quotes, so three nested arrays would give 2 * (3 - 1) = 4
    // quotes.
    const int fits = ReceiptHash::kMaxDepth;
    const QString deepest = QString(fits, u'[') + QString(fits, u']');
    EXPECT_EQ(ReceiptHash::canonical(deepest), QString(2 * (fits - 1), u'"'));

    const QString tooDeep = QString(fits + 1, u'[') + QString(fits + 1, u']');
    EXPECT_THROW(ReceiptHash::canonical(tooDeep), RawJsonFormatError);
    EXPECT_THROW(ReceiptHash::canonical(QString(200000, u'{')), RawJsonFormatError);
}

TEST(ReceiptHash, HashesTheCanonicalFormAsUtf8)
{
    // The {} row has an empty canonical form, so its UUID is the SHA-256 of no bytes at all. The
    // row with three non-ASCII characters covers UTF-8 sequences of two, three and four bytes, the
    // last from a surrogate pair.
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

    // Each variant differs from the base in one respect that the hash must notice: member order,
    // the final zero of 2.50, an A spelled as an escape, and the letter case of a value. An
    // ordinary JSON reader would see no difference in the first three, so a receipt's text cannot
    // be parsed and rewritten freely once its UUID is computed.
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

// The order matters: the hash is taken while uuid is still empty, and then the result is filled
// in. With upperCaseInText the text holds the UUID in upper case while the returned one stays
// lower case, which lets the test tell the two spellings apart.
IssuedReceipt issue(bool upperCaseInText = false)
{
    const QString pattern =
        uR"({"header":{"dateTimeIssued":"2024-01-31T09:05:00Z","receiptNumber":"R-7","uuid":"%1","previousUUID":"%2"},"itemData":[{"quantity":1.00000}]})"_s;
    // A second UUID-shaped value, part of the hashed text, which has to stay when the receipt's
    // own UUID is taken out for checking.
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

    // The receipt number is part of the hashed text, so the changed digit gives another digest.
    // The UUID of zeros below has the right shape but does not occur in the text, and the answer
    // is a plain false, not an exception.
    QString tampered = receipt.json;
    tampered.replace(u"R-7"_s, u"R-8"_s);
    EXPECT_FALSE(ReceiptHash::isValid(tampered, receipt.uuid));
    EXPECT_FALSE(ReceiptHash::isValid(receipt.json, QString(64, u'0')));
}

TEST(ReceiptHash, RejectsMisshapenUuidsWithoutReadingTheText)
{
    // Reading this text raises an error, so a plain false for a misshapen UUID shows that the
    // shape is checked first.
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
    // The 22 listed digits and 42 more make 64, with both letter cases in one UUID.
    EXPECT_TRUE(ReceiptHash::looksLikeUuid(QString(u"0123456789abcdefABCDEF"_s + QString(42, u'F'))));
    // A well-shaped UUID makes the text be read, and its errors pass through.
    EXPECT_THROW(ReceiptHash::isValid(notJson, good), RawJsonFormatError);
}

namespace {

// The bytes sha256Hex hashes for a canonical text: UTF-8 with a lone surrogate as U+FFFD.
QByteArray hashedBytes(const QString &canonical)
{
    QString text = canonical;
    // A high surrogate followed by a low one is a pair, and the extra step keeps its low half from
    // being taken as a lone one on the next turn. In the units D83D D83D DE00, the first becomes
    // U+FFFD and the other two stay.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar(0xfffd);
    }
    return text.toUtf8();
}

// Random document trees with what the writer and the walk over its text each treat apart: names
// in any case (Arabic, "ß", quotes, control characters, lone surrogates, "signatures" at any depth),
// strings with escapes and pairs, numbers of every kind, nulls, literals, empty and nested
// containers, arrays in arrays.
class TreeMaker
{
public:
    explicit TreeMaker(unsigned seed) : m_random(seed) {}

    JsonObject object(int depth)
    {
        JsonObject o;
        // Gives 0 to 6 members, and from depth 4 on 0 to 2, which holds down the size of deep
        // trees.
        for (int n = pick(depth > 3 ? 3 : 7); n > 0; --n)
            o.set(name(), value(depth + 1));
        return o;
    }

private:
    int pick(int below) { return int(m_random() % unsigned(below)); }

    QString text(const QStringList &pieces, int maxPieces)
    {
        QString out;
        for (int n = pick(maxPieces + 1); n > 0; --n)
            out += pieces[pick(int(pieces.size()))];
        return out;
    }

    QString name()
    {
        // The three spellings of signatures must stay at indexes 2 to 4, because the draw below
        // picks one of them by position.
        static const QStringList pieces = {u"item"_s,    u"Data"_s,         u"signatures"_s, u"SIGNATURES"_s,
                                           u"Signatures"_s, u"قيمة"_s,        u"\u00df"_s,     u"\""_s,
                                           u"\\"_s,      u"\n"_s,           u"\u0001"_s,     QString(QChar(0xd800)),
                                           u"\U0001F600"_s, u"\u01c5"_s,    u"x"_s};
        // A lone "signatures" most often, so that it is left out at every depth.
        if (pick(6) == 0)
            return pieces[2 + pick(3)];
        return text(pieces, 3);
    }

    JsonValue scalar()
    {
        static const QStringList pieces = {u"R1-"_s, u"\""_s, u"\\"_s, u"/"_s, u"قهوة"_s, u"\U0001F600"_s,
                                           u"\t"_s,  u"\u001f"_s, QString(QChar(0xdc01)), u"\u2028"_s, u" "_s};
        // These go into RawJsonNumber, so each has to be a valid JSON number: canonicalUtf8 gives
        // up on others such as 01, and the round would then fail.
        static const char *const numbers[] = {"0", "-0", "12", "-7", "2.50", "1E+2", "2.50e-3", "-1.5E-10", "10e5",
                                              "123456789012345678901234567890", "0.000001"};
        // Each text has to be one that Decimal::parse accepts, since the result is dereferenced
        // without a check.
        static const char *const decimals[] = {"0", "12.5", "-0.00100", "14", "1.234565", "-99999999999.99999",
                                               "123456789012345678901234567890.123456", "1E+3", "0.0"};
        switch (pick(8)) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2:
            return static_cast<long long>(m_random()) - (1LL << 31);
        case 3:
            return *Decimal::parse(QString::fromLatin1(decimals[pick(int(std::size(decimals)))]));
        case 4:
            return RawJsonNumber{QString::fromLatin1(numbers[pick(int(std::size(numbers)))])};
        default:
            return text(pieces, 5);
        }
    }

    JsonValue value(int depth)
    {
        // Beyond depth 4 the draw stays below 6, which means a scalar, and this ends the
        // recursion. Up to there, six draws in ten give a scalar, two an object and two an array.
        const int kind = pick(depth > 4 ? 6 : 10);
        if (kind < 6)
            return scalar();
        if (kind < 8)
            return object(depth);
        JsonArray a;
        for (int n = pick(4); n > 0; --n)
            a.push_back(pick(4) == 0 && depth < 6 ? JsonValue(JsonArray{scalar(), value(depth + 1)}) : value(depth + 1));
        return a;
    }

    std::mt19937 m_random;
};

} // namespace

// Issuing takes the canonical form from the built tree instead of writing the text and reading it
// back; over generated trees it gives the very bytes the text road hashes.
TEST(ReceiptHash, CanonicalOfTheTreeIsThatOfItsTextOverGeneratedTrees)
{
    TreeMaker make(37);
    for (int round = 0; round < 2000; ++round) {
        const JsonObject tree = make.object(0);
        const QString json = QString::fromUtf8(EtaJsonWriter::encode(tree));
        const std::optional<QByteArray> fromTree = ReceiptHash::canonicalUtf8(tree);
        ASSERT_TRUE(fromTree.has_value()) << round << " " << json.toStdString();
        ASSERT_EQ(*fromTree, hashedBytes(ReceiptHash::canonical(json))) << round << " " << json.toStdString();
    }
}

// What the text road would refuse or read otherwise is not made from the tree.
TEST(ReceiptHash, CanonicalOfTheTreeGivesUpWhereTheTextRoadDecides)
{
    // The object is the first level and each turn adds an array, so deep(3) gives {"a":[[1]]},
    // three levels with the number inside.
    const auto deep = [](int depth) {
        JsonValue v = 1;
        for (int i = 1; i < depth; ++i)
            v = JsonArray{v};
        return JsonObject{{u"a"_s, v}};
    };
    // Values inside signatures are listed as well: that member is left out of the hash, yet an
    // entry in it that cannot be taken still makes the whole tree give up, just as the text walk
    // refuses malformed content there.
    const struct
    {
        const char *name;
        JsonObject tree;
    } cases[] = {
        {"a double", JsonObject{{u"a"_s, 1.5}}},
        {"a value without a JSON form", JsonObject{{u"a"_s, JsonUnsupported{u"bytes"_s}}}},
        {"a double inside signatures", JsonObject{{u"signatures"_s, JsonArray{2.5}}}},
        {"a raw number with a leading zero", JsonObject{{u"a"_s, RawJsonNumber{u"01"_s}}}},
        {"a raw number with a space", JsonObject{{u"a"_s, RawJsonNumber{u"1 "_s}}}},
        {"an empty raw number", JsonObject{{u"a"_s, RawJsonNumber{QString()}}}},
        {"a raw literal", JsonObject{{u"a"_s, RawJsonNumber{u"true"_s}}}},
        {"a bad raw number inside signatures", JsonObject{{u"Signatures"_s, RawJsonNumber{u"1.e"_s}}}},
        {"nesting past the limit", deep(ReceiptHash::kMaxDepth + 1)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(ReceiptHash::canonicalUtf8(c.tree).has_value()) << c.name;

    // The deepest nesting the walk takes is made from the tree too.
    const JsonObject deepest = deep(ReceiptHash::kMaxDepth);
    const std::optional<QByteArray> bytes = ReceiptHash::canonicalUtf8(deepest);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, hashedBytes(ReceiptHash::canonical(QString::fromUtf8(EtaJsonWriter::encode(deepest)))));
}
