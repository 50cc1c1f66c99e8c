/*
 * Fixes the mapping between document types and their short codes, and the lookup of a version
 * inside a type's description. Parsing goes through text normalisation and yields an optional,
 * while the per-type functions go the other way, from the enum value to its code, submit code and
 * versions. One table holds a row per type and is also used to check that codes and value names
 * lead back to the same type.
 */
#include "domain/entities/document_type.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(DocumentTypeCode, ParsesCodesAfterNormalisationButNotValueNames)
{
    // Case, blanks, hyphens and underscores are dropped before matching, so "E-I" and "  ei " both
    // become "ei". Letter order still counts: "ie" is no code. Full value names are refused here,
    // because they belong to enumByName.
    const std::pair<QString, std::optional<DocumentTypeCode>> cases[] = {
        {u"I"_s, DocumentTypeCode::invoice},
        {u"c"_s, DocumentTypeCode::creditNote},
        {u"D"_s, DocumentTypeCode::debitNote},
        {u"EI"_s, DocumentTypeCode::exportInvoice},
        {u"  ei "_s, DocumentTypeCode::exportInvoice},
        {u"E-I"_s, DocumentTypeCode::exportInvoice},
        {u"e_c"_s, DocumentTypeCode::exportCreditNote},
        {u"ED"_s, DocumentTypeCode::exportDebitNote},
        {u"ii"_s, DocumentTypeCode::importInvoice},
        {u"invoice"_s, std::nullopt},
        {u"exportInvoice"_s, std::nullopt},
        {u"ie"_s, std::nullopt},
        {u""_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[text, type] : cases)
        EXPECT_EQ(tryParseDocumentTypeCode(text), type) << text.toStdString();
}

TEST(DocumentTypeCode, CodesVersionsAndSubmitCodesOfEveryType)
{
    const QStringList both = {u"0.9"_s, u"1.0"_s};
    const QStringList latest = {u"1.0"_s};
    struct Case
    {
        DocumentTypeCode type;
        QString code;
        QString submitCode;
        QStringList versions;
    };
    const Case cases[] = {
        {DocumentTypeCode::invoice, u"i"_s, u"I"_s, both},
        {DocumentTypeCode::creditNote, u"c"_s, u"C"_s, both},
        {DocumentTypeCode::debitNote, u"d"_s, u"D"_s, both},
        {DocumentTypeCode::exportInvoice, u"ei"_s, u"EI"_s, latest},
        {DocumentTypeCode::exportCreditNote, u"ec"_s, u"EC"_s, latest},
        {DocumentTypeCode::exportDebitNote, u"ed"_s, u"ED"_s, latest},
        {DocumentTypeCode::importInvoice, u"ii"_s, u"II"_s, latest},
    };
    // Stops the test when an enum value has no row here, so a newly added type cannot go
    // unchecked.
    ASSERT_EQ(std::size(cases), enumValues<DocumentTypeCode>().size());
    for (const Case &c : cases) {
        const std::string name = valueName(c.type).toStdString();
        EXPECT_EQ(code(c.type), c.code) << name;
        EXPECT_EQ(submitCode(c.type), c.submitCode) << name;
        EXPECT_EQ(versions(c.type), c.versions) << name;
        // The upper-case submit code must parse back to its type, which relies on the parser
        // lowering its input.
        EXPECT_EQ(tryParseDocumentTypeCode(c.submitCode), c.type) << name;
        EXPECT_EQ(enumByName<DocumentTypeCode>(valueName(c.type)), c.type) << name;
    }
    EXPECT_EQ(toString(DocumentTypeCode::invoice), u"DocumentTypeCode.invoice"_s);
    EXPECT_EQ(valueName(DocumentTypeCode::exportCreditNote), u"exportCreditNote"_s);
}

TEST(DocumentTypeInfo, FindsTheFirstVersionWithExactlyThatNumber)
{
    // Two entries share the number 1.0, so the lookup must return id 12, the earlier one, and not
    // 13.
    const DocumentTypeInfo info{7, u"i"_s, {{11, u"0.9"_s}, {12, u"1.0"_s}, {13, u"1.0"_s}}};

    EXPECT_EQ(info.version(u"1.0"), (DocumentTypeVersionInfo{12, u"1.0"_s}));
    EXPECT_EQ(info.version(u"0.9"), (DocumentTypeVersionInfo{11, u"0.9"_s}));
    // Numbers are compared as text: "1" is not "1.0", and a leading blank is not trimmed.
    EXPECT_EQ(info.version(u"1"), std::nullopt);
    EXPECT_EQ(info.version(u" 1.0"), std::nullopt);
    EXPECT_EQ(DocumentTypeInfo{}.version(u""), std::nullopt);
}
