/*
 * Checks what the catalog does with products once they are loaded: picking a display name,
 * offering variants, searching, building a receipt line and reading item codes. Most product tests
 * share one sample from tea(), whose values are picked so that fallbacks show. Names and item
 * codes run as parameterised suites, where each row becomes a test of its own.
 */
#include "domain/receipts/catalog.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

Decimal catalogDec(const char *text)
{
    return Decimal::fromString(text);
}

struct NameCase
{
    const char *name;
    QString english;
    QString arabic;
    QString language;
    QString expected;

    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name instead
    // of a raw dump of its bytes.
    friend void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }
};

class NamePick : public ::testing::TestWithParam<NameCase>
{
};

// Products, variants and categories are given the same two names and must all pick the same one,
// so the rule cannot drift apart between the three types.
TEST_P(NamePick, TakesTheAskedLanguageElseTheOtherAsStored)
{
    const NameCase &c = GetParam();
    Product product;
    product.nameEn = c.english;
    product.nameAr = c.arabic;
    ProductVariant variant{u"v"_s, c.english, c.arabic, std::nullopt};
    ProductCategory category;
    category.nameEn = c.english;
    category.nameAr = c.arabic;
    EXPECT_EQ(product.name(c.language), c.expected);
    EXPECT_EQ(variant.name(c.language), c.expected);
    EXPECT_EQ(category.name(c.language), c.expected);
}

// "ar" asks for Arabic, while "en" and the unrelated "fr" both ask for English. A blank name gives
// way to the other language, and spaces around the chosen text are kept. With both blank and
// Arabic asked, the result is the English " ", one space, not the two of the Arabic name.
INSTANTIATE_TEST_SUITE_P(
    Catalog, NamePick,
    ::testing::Values(NameCase{"arabic", u" Tea "_s, u" شاي "_s, u"ar"_s, u" شاي "_s},
                      NameCase{"english", u" Tea "_s, u"شاي"_s, u"en"_s, u" Tea "_s},
                      NameCase{"other code is english", u"Tea"_s, u"شاي"_s, u"fr"_s, u"Tea"_s},
                      NameCase{"english only, asked in arabic", u"Tea"_s, u"  "_s, u"ar"_s, u"Tea"_s},
                      NameCase{"arabic only, asked in english", u""_s, u"شاي"_s, u"en"_s, u"شاي"_s},
                      NameCase{"both blank", u" "_s, u"  "_s, u"ar"_s, u" "_s}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these suffixes, and they must
        // be unique. "english only, asked in arabic" becomes "english_only_asked_in_arabic".
        QString name = QString::fromUtf8(info.param.name);
        name.replace(u' ', u'_').remove(u',');
        return name.toStdString();
    });

// The Arabic name carries a vowel mark for the search test, and the small variant has no price of
// its own, so a line for it must fall back to 12.5.
Product tea()
{
    Product p;
    p.id = u"p1"_s;
    p.itemCode = u"EG-100200300-TEA"_s;
    p.itemType = ItemType::egs;
    p.internalCode = u"Tea-1"_s;
    p.nameEn = u"Tea"_s;
    p.nameAr = u"شَاي"_s;
    p.unitType = u"EA"_s;
    p.unitPrice = catalogDec("12.5");
    p.taxes = {TaxDraft{u"T1"_s, u"V009"_s, catalogDec("14"), std::nullopt}};
    p.variants = {ProductVariant{u"big"_s, u"Big"_s, u"كبير"_s, catalogDec("20")},
                  ProductVariant{u"small"_s, u"Small"_s, u"صغير"_s, std::nullopt}};
    return p;
}

TEST(Product, ChoicesLeadWithTheProductItselfUnlessTheDefaultVariantExists)
{
    Product p = tea();
    // The empty entry stands for the product sold without a variant.
    EXPECT_EQ(p.choices(), (QList<std::optional<ProductVariant>>{std::nullopt, p.variants[0], p.variants[1]}));
    p.defaultVariant = u"small"_s;
    EXPECT_EQ(p.choices(), (QList<std::optional<ProductVariant>>{p.variants[0], p.variants[1]}));
    // A default that names no existing variant counts as no default, so the plain product is
    // offered again: one empty entry plus two variants makes 3.
    p.defaultVariant = u"gone"_s;
    EXPECT_EQ(p.choices().size(), 3);
    EXPECT_EQ(p.choices().first(), std::nullopt);
}

TEST(Product, MatchesNamesAndCodesIgnoringDiacritics)
{
    const Product p = tea();
    // Blank queries match. "شاي" is typed without the vowel mark that the stored name has,
    // "100200300" sits in the middle of the item code, and the last entry works out to "TEA",
    // which tests letter case.
    for (const QString &query : {u""_s, u"  "_s, u"Tea"_s, u"شاي"_s, u"100200300"_s, u"tea-1"_s.toUpper().left(3)})
        EXPECT_TRUE(p.matches(query)) << query.toStdString();
    EXPECT_FALSE(p.matches(u"Coffee"_s));
}

// Unlike matches(), this takes no partial code and no blank text. Surrounding spaces and letter
// case are ignored, and either the item code or the internal code may match.
TEST(Product, HasCodeOnlyForTheWholeCodeInAnyLetterCase)
{
    const Product p = tea();
    EXPECT_TRUE(p.hasCode(u"  eg-100200300-tea "_s));
    EXPECT_TRUE(p.hasCode(u"TEA-1"_s));
    EXPECT_FALSE(p.hasCode(u"EG-100200300"_s));
    EXPECT_FALSE(p.hasCode(u"  "_s));
}

TEST(Product, ToLineTakesTheVariantsPriceElseTheProducts)
{
    const Product p = tea();
    // Comparing the whole line also catches fields that should have stayed unset. Taxes and codes
    // come from the product even when a variant is chosen; the variant adds its id and its name in
    // brackets.
    ReceiptLineDraft expected;
    expected.id = u"l1"_s;
    expected.productId = u"p1"_s;
    expected.variantId = u"small"_s;
    expected.internalCode = u"Tea-1"_s;
    expected.description = u"Tea (Small)"_s;
    expected.itemType = ItemType::egs;
    expected.itemCode = u"EG-100200300-TEA"_s;
    expected.unitType = u"EA"_s;
    expected.quantity = catalogDec("1");
    expected.unitPrice = catalogDec("12.5");
    expected.taxes = p.taxes;
    EXPECT_EQ(p.toLine(u"l1"_s, u"en", p.variants[1]), expected);

    const ReceiptLineDraft big = p.toLine(u"l2"_s, u"ar", p.variants[0]);
    EXPECT_EQ(big.unitPrice, catalogDec("20"));
    EXPECT_EQ(big.description, u"شَاي (كبير)"_s);

    const ReceiptLineDraft plain = p.toLine(u"l3"_s, u"en");
    EXPECT_EQ(plain.variantId, std::nullopt);
    EXPECT_EQ(plain.description, u"Tea"_s);
}

TEST(CategoryTree, PathJoinsTheMainAndTheSubcategory)
{
    ProductCategory drinks{u"d"_s, u"Drinks"_s, u"مشروبات"_s, 0, 0, std::nullopt};
    ProductCategory teas{u"t"_s, u"Tea"_s, u"شاي"_s, 0, 1, u"d"_s};
    const CategoryTree tree({drinks, teas});
    EXPECT_EQ(tree.pathOf(teas, u"en"), u"Drinks \u203A Tea"_s);
    EXPECT_EQ(tree.pathOf(teas, u"ar"), u"مشروبات \u203A شاي"_s);
    EXPECT_EQ(tree.pathOf(drinks, u"en"), u"Drinks"_s);
    // A main category's family starts with itself, followed by its subcategories. An unknown id
    // gives a list of just that id.
    EXPECT_EQ(tree.family(u"d"_s), (QStringList{u"d"_s, u"t"_s}));
    EXPECT_EQ(tree.family(u"x"_s), QStringList{u"x"_s});
}

struct CodeCase
{
    QString code;
    std::optional<ItemType> type;
    QString internalCode;

    friend void PrintTo(const CodeCase &c, std::ostream *os) { *os << '"' << c.code.toStdString() << '"'; }
};

class ItemCodes : public ::testing::TestWithParam<CodeCase>
{
};

TEST_P(ItemCodes, ReadTypeAndInternalCode)
{
    EXPECT_EQ(itemTypeOf(GetParam().code), GetParam().type);
    EXPECT_EQ(internalCodeOf(GetParam().code), GetParam().internalCode);
}

// The EG prefix gives egs in either letter case, but the internal code is cut out only for the
// upper-case form with a nine-digit number; otherwise the whole code is returned. Bare numbers of
// 8 and 14 digits read as gs1, while 7 and 15 give no type. Arabic-Indic digits do not count as
// digits here.
INSTANTIATE_TEST_SUITE_P(
    Catalog, ItemCodes,
    ::testing::Values(CodeCase{u" EG-100200300-ABC-1 "_s, ItemType::egs, u"ABC-1"_s},
                      CodeCase{u"eg-100200300-abc"_s, ItemType::egs, u"eg-100200300-abc"_s},
                      CodeCase{u"EG-12345-ABC"_s, ItemType::egs, u"EG-12345-ABC"_s},
                      CodeCase{u"1234567"_s, std::nullopt, u"1234567"_s},
                      CodeCase{u"12345678"_s, ItemType::gs1, u"12345678"_s},
                      CodeCase{u"12345678901234"_s, ItemType::gs1, u"12345678901234"_s},
                      CodeCase{u"123456789012345"_s, std::nullopt, u"123456789012345"_s},
                      CodeCase{u"١٢٣٤٥٦٧٨"_s, std::nullopt, u"١٢٣٤٥٦٧٨"_s}));

} // namespace
