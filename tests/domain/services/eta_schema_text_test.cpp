/*
 * Checks decodeEtaSchema with two parameterized suites and a plain test: accepted text, raw or
 * Base64, must give the exact expected string, and refused text must throw EtaSchemaFormatError,
 * which callers can also catch as std::runtime_error.
 */
#include "domain/services/eta_schema_text.h"

#include <QByteArray>

#include "support/printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

// The Arabic title lies outside Latin-1, so reading the decoded bytes as anything but UTF-8 fails
// the comparison.
const QString kSchema = u"{\"type\":\"object\",\"title\":\"فاتورة\"}"_s;

QString base64Of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

struct DecodeCase
{
    const char *name;
    QString text;
    QString expected;
};

class SchemaDecoding : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(SchemaDecoding, GivesTheSchemaJson)
{
    EXPECT_EQ(decodeEtaSchema(GetParam().text), GetParam().expected);
}

// Trimming applies to the input only: the Base64 of " {}" must come back with its leading blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaDecoding,
    testing::Values(DecodeCase{"JsonAsItIs", kSchema, kSchema},
                    DecodeCase{"JsonTrimmed", u"\n  "_s + kSchema + u" \r\n"_s, kSchema},
                    DecodeCase{"Base64OfUtf8", base64Of(kSchema.toUtf8()), kSchema},
                    DecodeCase{"Base64Trimmed", u"  "_s + base64Of(kSchema.toUtf8()) + u"\n"_s, kSchema},
                    DecodeCase{"Base64OfTextNotStartingWithBrace", base64Of(QByteArray(" {}")), u" {}"_s},
                    DecodeCase{"EmptyText", QString(), QString()}),
    [](const testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

class RefusedSchema : public testing::TestWithParam<QString>
{
};

TEST_P(RefusedSchema, FailsWithTheFormatError)
{
    EXPECT_THROW(decodeEtaSchema(GetParam()), EtaSchemaFormatError);
}

// Padding in the middle, as in e30=e30=, and an inner blank are refused, and so is well-formed
// Base64 whose bytes are not UTF-8, such as a lone 0xFF.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedSchema,
                         testing::Values(u"not base64!"_s, u"[1,2]"_s, u"e30=e30="_s, u"ab c="_s, u"فاتورة"_s,
                                         base64Of(QByteArray("{\"a\":\"\xff\"}")),
                                         base64Of(QByteArray("\xe2\x82")) /* a cut sequence */));

TEST(SchemaDecoding, TheFormatErrorIsARuntimeError)
{
    try {
        decodeEtaSchema(u"%%%"_s);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STRNE(e.what(), "");
    }
}

} // namespace
} // namespace ravlo
