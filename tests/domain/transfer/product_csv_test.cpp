/*
 * Checks reading, writing and code choices of product CSV files against expected products,
 * categories and problems. The fixture's members hold the surroundings of a read (catalogue,
 * categories, approved and requested codes, own RIN, code choices). A test sets them first and
 * then calls read(), which parses text and passes the table with those inputs to ProductCsv::read.
 * Ids come from a counter, so they are predictable and can stand in expected texts. The larger
 * tests turn a whole result into text with dump() and compare it with a stored text, with a read
 * over differently stored rows, or with a read by a kept ProductImportStart.
 */
#include "domain/transfer/product_csv.h"
#include "domain/transfer/product_transfer.h"

#include "core/json/white_space.h"
#include "domain/services/invoice_test_tables.h"
#include "support/csv_reference.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::dec;

namespace {

// Makes ids by counting up from 1 behind the prefix: n1, n2 and so on. The count sits in a
// shared_ptr, so copies of the returned generator go on with one count and do not repeat ids. A
// second call of productCounting begins again at 1.
DraftFactory::IdGenerator productCounting(const QString &prefix)
{
    auto counter = std::make_shared<int>(0);
    return [counter, prefix]() -> QString { return prefix + QString::number(++*counter); };
}

// Builds a catalogue product with unit EA and on the till, and leaves price, taxes, variants,
// category and item type at their defaults. The empty tax list matters in the dumps: a matched
// product shows "taxes=", while a new one without tax cells shows the template's T1/V009/14.
Product product(const QString &id, const QString &code, const QString &internal, const QString &nameEn,
                const QString &nameAr = {})
{
    Product p;
    p.id = id;
    p.itemCode = code;
    p.internalCode = internal;
    p.nameEn = nameEn;
    p.nameAr = nameAr;
    p.unitType = u"EA"_s;
    p.onTill = true;
    return p;
}

// The line from which new products take their unit and taxes when the file gives none. Its single
// tax of 14 percent, with no amount, is what appears as "T1/V009/14/-" in the expected texts.
ReceiptLineDraft templateLine()
{
    ReceiptLineDraft line;
    line.unitType = u"EA"_s;
    line.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
    return line;
}

// Holds the inputs of a read as plain members, which GoogleTest makes anew for each test. They are
// looked at when read() is called, so a test must set them before the call, and it may change them
// between two reads to compare the results.
class ProductCsvTest : public ::testing::Test
{
protected:
    // Parses the text first and goes on to the overload below. Tests that start from bytes or want
    // to look at the parsed table call that one with their own CsvTable.
    ProductCsvImport read(const QString &text) const { return read(Csv::parse(text)); }
    ProductCsvImport read(const CsvTable &table) const
    {
        // The designated initialisers have to stay in the order in which ProductCsvInputs declares
        // its members, or this does not compile. A new counter is made here for each read, so two
        // reads in one test both begin their ids at n1.
        return ProductCsv::read(table, ProductCsvInputs{.approvedCodes = approved,
                                                                   .categories = categories,
                                                                   .choices = choices,
                                                                   .codeTables = test::invoiceCodeTables(),
                                                                   .products = products,
                                                                   .requestedCodes = requested,
                                                                   .ownRin = ownRin,
                                                                   .templateLine = templateLine(),
                                                                   .newId = productCounting(u"n"_s)});
    }

    // Unset means that approval is not checked at all. Once a list is set, a well-formed EG code
    // outside it brings an unapprovedCode problem.
    std::optional<QStringList> approved;
    QList<ProductCategory> categories;
    ProductCodeChoices choices;
    QList<Product> products;
    QStringList requested;
    // Own codes are built from this number, as in EG-123456789-1001. Resetting it makes the reader
    // report a missing code as required, since it has nothing to build one from.
    std::optional<QString> ownRin = u"123456789"_s;
};

// Reduces the problems of a product to their kinds, in the order they were reported. Comparisons
// with this list are therefore sensitive to order and count, but say nothing about line, column or
// whether a problem is a warning.
QList<CsvProblemKind> kinds(const ImportedProduct &item)
{
    QList<CsvProblemKind> out;
    for (const CsvProblem &p : item.problems)
        out.append(p.kind);
    return out;
}

} // namespace

// Sends the template through UTF-8 bytes and Csv::decode, the way a file on disk would come, once
// with each header language. Both must give the same products, so the Arabic headers have to lead
// to the same columns as the English ones.
TEST_F(ProductCsvTest, TemplateReadsBackAsItsThreeProductsAndCategories)
{
    for (const CsvHeaders headers : {CsvHeaders::en, CsvHeaders::ar}) {
        const auto result = read(Csv::decode(ProductCsv::csvTemplate(headers).toUtf8()));
        ASSERT_TRUE(result.problems.isEmpty());
        ASSERT_EQ(result.products.size(), 3);
        for (const ImportedProduct &item : result.products)
            EXPECT_TRUE(item.ready()) << item.product.nameEn.toStdString();
        const Product &ream = result.products[0].product;
        EXPECT_EQ(ream.itemCode, u"EG-100000001-2001"_s);
        EXPECT_EQ(ream.unitPrice, dec("185"));
        const Product &burger = result.products[1].product;
        ASSERT_EQ(burger.variants.size(), 3);
        EXPECT_EQ(burger.variants[0].nameEn, u"Small"_s);
        EXPECT_EQ(burger.variants[0].unitPrice, dec("80"));
        // A variant may have no price of its own, and this one is also the default. The default is
        // stored as a variant id, not as a position, so the test compares it with the id the
        // reader has just given out.
        EXPECT_FALSE(burger.variants[1].unitPrice);
        EXPECT_EQ(burger.defaultVariant, burger.variants[1].id);
        EXPECT_EQ(burger.variants[2].unitPrice, dec("130"));
        const Product &wrap = result.products[2].product;
        EXPECT_EQ(wrap.itemType, ItemType::gs1);
        EXPECT_EQ(wrap.internalCode, u"6221234567890"_s);
        ASSERT_EQ(result.categories.size(), 3);
        // Categories come in the order in which they were made, with a parent before its child:
        // Food is entry 1 and Sandwiches, which names it as parent, is entry 2. The burger carries
        // the id of the sub-category, not of the main one.
        EXPECT_EQ(result.categories[0].nameEn, u"Paper & notebooks"_s);
        EXPECT_EQ(result.categories[1].nameEn, u"Food"_s);
        EXPECT_EQ(result.categories[2].nameEn, u"Sandwiches"_s);
        EXPECT_EQ(result.categories[2].parentId, result.categories[1].id);
        EXPECT_EQ(burger.categoryId, result.categories[2].id);
    }
}

// Writes a catalogue and reads it back over itself. Full equality of the products includes the ids
// of products, variants and categories, none of which are columns of the file, so they have to be
// found again through codes and names.
TEST_F(ProductCsvTest, ExportReadsBackUnchanged)
{
    const auto first = read(ProductCsv::csvTemplate(CsvHeaders::en));
    QList<Product> catalogue;
    for (const ImportedProduct &item : first.products)
        catalogue.append(item.product);
    // A name beginning with "=" is written with an apostrophe before it, as the next test shows.
    // Equality after the read proves that the reader takes the apostrophe off again. The second
    // tax below makes the writer add another group of tax columns.
    catalogue[0].nameEn = u"=cmd"_s;
    catalogue[0].taxes.append({u"T4"_s, u"W010"_s, dec("1"), std::nullopt});
    // The exported products and categories must be in place before the file is read back. Without
    // them the reader would treat the rows as new products and would make the categories again
    // under new ids.
    products = catalogue;
    categories = first.categories;
    const QString text = ProductCsv::write(catalogue, first.categories, CsvHeaders::ar);
    const CsvTable table = Csv::parse(text);
    // Twelve product columns, four columns for each of two taxes and four variant columns make 24.
    // The rows are one for the ream, three for the variants of the burger and one for the wrap.
    EXPECT_EQ(table.headers.size(), 12 + 8 + 4);
    EXPECT_EQ(table.rows.size(), 5);
    const auto back = read(text);
    ASSERT_EQ(back.products.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_FALSE(back.products[i].isNew);
        EXPECT_EQ(back.products[i].product, catalogue[i]) << i;
    }
    // The result lists just the categories that the read had to make, so a file whose categories
    // are already known gives an empty list.
    EXPECT_TRUE(back.categories.isEmpty());
}

// Looks at single written cells. Product a takes row 0, b takes rows 1 to 3 because it has three
// variants, and c takes row 4, so the row numbers below depend on the number of variants of b.
TEST_F(ProductCsvTest, WritesPricesCategoriesAndVariantRows)
{
    // Has no English name, so the English category column must fall back to the Arabic one. It is
    // also the parent of Sandwiches, which lets product a show both a main and a sub-category in
    // its row.
    const ProductCategory food{u"f"_s, u""_s, u"مأكولات"_s, 0, 0, std::nullopt};
    const ProductCategory sandwiches{u"s"_s, u"Sandwiches"_s, u"سندوتشات"_s, 0, 0, u"f"_s};
    Product a = product(u"a"_s, u"-5"_s, u"-5"_s, u"=A1"_s);
    a.unitPrice = dec("7.125");
    a.categoryId = u"s"_s;
    Product b = product(u"b"_s, u"X"_s, u"1"_s, u"B"_s);
    b.unitPrice = dec("7.5");
    b.categoryId = u"f"_s;
    b.variants = {{u"v1"_s, u"S"_s, u""_s, dec("7")}, {u"v2"_s, u"M"_s, u""_s, std::nullopt}, {u"v3"_s, u"L"_s, u""_s, std::nullopt}};
    b.defaultVariant = u"v2"_s;
    Product c = product(u"c"_s, u"Y"_s, u"2"_s, u"C"_s);
    // Names a category that is not in the list given to the writer. Such a link is written as a
    // blank cell, which is checked in row 4.
    c.categoryId = u"gone"_s;
    const CsvTable table = Csv::parse(ProductCsv::write({a, b, c}, {food, sandwiches}, CsvHeaders::en));
    // No product here has a tax, yet one empty group of tax columns is still written: 12 + 4 + 4 =
    // 20.
    ASSERT_EQ(table.headers.size(), 20);
    // Finds a cell by its header, which works because the file is written with the English
    // headers. An unknown key makes indexOf return -1, which is no valid cell index, so the keys
    // must be spelt exactly as in the header.
    auto cell = [&](int row, const QString &key) { return table.rows[row].cells()[table.headers.indexOf(key)]; };
    EXPECT_EQ(cell(0, u"name"_s), u"'=A1"_s);
    // The apostrophe goes before the name "=A1" but not before the code "-5", although that also
    // begins with a character a spreadsheet may take for a formula. A code changed in the file
    // would no longer be the same code to other readers of it.
    EXPECT_EQ(cell(0, u"internal_code"_s), u"-5"_s);
    // Prices are filled up to two decimals but not cut down to them: 7.125 stays as it is, while
    // 7.5 becomes 7.50 and 7 becomes 7.00.
    EXPECT_EQ(cell(0, u"price"_s), u"7.125"_s);
    EXPECT_EQ(cell(0, u"category"_s), u"مأكولات"_s);
    EXPECT_EQ(cell(0, u"category_ar"_s), u"مأكولات"_s);
    EXPECT_EQ(cell(0, u"subcategory"_s), u"Sandwiches"_s);
    EXPECT_EQ(cell(0, u"tax1_type"_s), u""_s);
    EXPECT_EQ(cell(1, u"price"_s), u"7.50"_s);
    EXPECT_EQ(cell(1, u"subcategory"_s), u""_s);
    EXPECT_EQ(cell(1, u"variant_price"_s), u"7.00"_s);
    // Later rows of a product carry its variants and leave the name blank. The item code is
    // repeated there, which ties the row to its product when the file is read.
    EXPECT_EQ(cell(2, u"name"_s), u""_s);
    EXPECT_EQ(cell(2, u"item_code"_s), u"X"_s);
    EXPECT_EQ(cell(2, u"variant_default"_s), u"yes"_s);
    EXPECT_EQ(cell(3, u"variant_default"_s), u"no"_s);
    EXPECT_EQ(cell(4, u"category"_s), u""_s);
}

// Follows one CategoryNames through a chain of look-ups that find or make categories. The ids
// count in the order of making, so Food becomes c1 before Sandwiches becomes c2, and later checks
// rest on the earlier calls.
TEST(CategoryNamesTest, FindsOrCreatesMainAndSubCategories)
{
    CategoryNames names({}, productCounting(u"c"_s));
    const auto sandwiches = names.find(u"Food"_s, u""_s, u"Sandwiches"_s);
    ASSERT_TRUE(sandwiches);
    EXPECT_EQ(sandwiches->parentId, u"c1"_s);
    EXPECT_EQ(sandwiches->color, CategoryNames::kPalette[0]);
    // Names are compared without regard to case and outer blanks. A sub-category given alone, as
    // in the next line, is found if it exists. It cannot be made alone, because there is no parent
    // to put it under, so Pizza gives nothing.
    EXPECT_EQ(names.find(u" food "_s, u""_s, u"SANDWICHES"_s), sandwiches);
    EXPECT_EQ(names.find(u""_s, u""_s, u"sandwiches"_s), sandwiches);
    EXPECT_FALSE(names.find(u""_s, u""_s, u"Pizza"_s));
    EXPECT_FALSE(names.find(u""_s, u""_s));
    const auto arabic = names.find(u"مأكولات"_s, u""_s);
    EXPECT_EQ(arabic->nameEn, u""_s);
    EXPECT_EQ(arabic->nameAr, u"مأكولات"_s);
    // The second main category gets palette entry 1 and not 2, so making the sub-category
    // Sandwiches in between did not use up a colour.
    EXPECT_EQ(arabic->color, CategoryNames::kPalette[1]);
    EXPECT_EQ(names.find(u"sandwiches"_s, u""_s), sandwiches); // a name may select a sub-category

    // Its problem is an error and not a warning, so this product is not ready. The Arabic category
    // that only it refers to must then drop out of usedBy(), or an import would create categories
    // for products it does not take.
    ImportedProduct faulty{.product = product(u"p"_s, u"X"_s, u"1"_s, u"P"_s), .problems = {{.kind = CsvProblemKind::required}}};
    faulty.product.categoryId = arabic->id;
    ImportedProduct fine{.product = product(u"q"_s, u"X"_s, u"1"_s, u"Q"_s)};
    fine.product.categoryId = sandwiches->id;
    const QList<ProductCategory> used = names.usedBy({faulty, fine});
    // The fine product refers to the sub-category alone, yet two entries come back. The parent c1
    // is added and stands first, so that a caller saving them in order has the parent before the
    // child that names it.
    ASSERT_EQ(used.size(), 2);
    EXPECT_EQ(used[0].id, u"c1"_s);
    EXPECT_EQ(used[1].id, sandwiches->id);
}

// A look-up that found nothing is not remembered past a category made by a later look-up.
TEST(CategoryNamesTest, ALookUpIsAnsweredAgainAfterACategoryIsMade)
{
    CategoryNames names({}, productCounting(u"c"_s));
    EXPECT_FALSE(names.find(u""_s, u""_s, u"Hot"_s));
    const auto hot = names.find(u"Drinks"_s, u""_s, u"Hot"_s);
    ASSERT_TRUE(hot);
    // Asks with exactly the text of the failed look-up above, which a remembered miss would answer
    // with nothing. The next line differs in case and blanks and so tests the folded name, and the
    // last one comes through the main category.
    EXPECT_EQ(names.find(u""_s, u""_s, u"Hot"_s), hot);
    EXPECT_EQ(names.find(u""_s, u""_s, u" hot "_s), hot);
    EXPECT_EQ(names.find(u"Drinks"_s, u""_s, u"Hot"_s), hot);
}

namespace {

// The fold as it was first written: trimmed, Arabic-normalised, then every run of white space
// as one blank.
QString referenceFold(const QString &text)
{
    // Trimming is done before the marks are dropped, and the order shows in the result. For a
    // vowel mark followed by " Tea", the text does not begin with a blank when trimmed, so after
    // the mark is gone the fold is " tea" with its leading blank.
    QString normalized;
    for (const QChar c : trimmedText(text)) {
        const char16_t u = c.unicode();
        // Leaves out the Arabic vowel signs and related marks, the superscript alef and the
        // stretching character. People type them or not at will, so a name has to match with and
        // without them.
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640)
            continue;
        // Brings letter forms that are often written for one another to one form: alef with madda,
        // hamza or wasla becomes bare alef, teh marbuta becomes heh, and alef maksura becomes yeh.
        normalized.append(u == 0x0622 || u == 0x0623 || u == 0x0625 || u == 0x0671 ? QChar(0x0627)
                          : u == 0x0629                                            ? QChar(0x0647)
                          : u == 0x0649                                            ? QChar(0x064A)
                                                                                   : c);
    }
    // Lower case is made over the whole text and not character by character, because the length
    // may change (U+0130 becomes two characters) and a surrogate pair has to be seen together.
    normalized = normalized.toLower();
    QString out;
    // White space is joined after the marks are gone, since dropping one may bring two blanks
    // together: "Tea", blank, mark, blank, "Cup" gives "tea cup" with one blank. Starting with
    // false lets a leading blank through once.
    bool inSpace = false;
    for (const QChar c : normalized) {
        if (isTrimmedSpace(c.unicode())) {
            if (!inSpace)
                out.append(u' ');
            inSpace = true;
        } else {
            out.append(c);
            inSpace = false;
        }
    }
    return out;
}

} // namespace

TEST(ProductCsvFold, OnePassFoldMatchesTheReference)
{
    // Covers what a fold in one pass may get wrong: empty and blank texts, a mark at the start or
    // between blanks, letters whose lower case has another length, sharp s, and white space
    // outside ASCII.
    const QString cases[] = {
        u""_s, u"   "_s, u"  Hot  Drinks\t\n"_s, u"\u064B Tea"_s, u"Tea \u064B Cup"_s, u"\u0623\u062D\u0645\u062F"_s,
        u"\u0130ZM\u0130R"_s, u"STRASSE Stra\u00DFe"_s, u"a\u00A0\u2028b"_s, u"\u0645\u0640\u062D  \u0629"_s,
    };
    for (const QString &text : cases)
        EXPECT_EQ(ProductCsv::fold(text), referenceFold(text)) << text.toStdString();

    // Twenty units that touch the rules of the fold or lie beside them. The last two are the
    // halves of a surrogate pair. Drawn in this order they form a letter that has a lower case,
    // and drawn otherwise they stand alone, so broken pairs are compared too.
    const char16_t alphabet[] = {u'A', u'q', u' ', u'\t', 0x00A0, 0x2028, 0x00DF, 0x0130, 0x03A3, 0x0622, 0x0627,
                                 0x0629, 0x0640, 0x064B, 0x0649, 0x0670, 0x0671, 0x0628, 0xD801, 0xDC00};
    // A fixed seed gives the same 2000 texts in each run, so a failure can be repeated. The
    // arithmetic is on quint32 because unsigned overflow wraps by definition, which the generator
    // relies on.
    quint32 seed = 777;
    for (int round = 0; round < 2000; ++round) {
        QString text;
        seed = seed * 1664525u + 1013904223u;
        // The top four bits give a length from 0 to 15, so empty texts occur as well. The letters
        // below are also taken from the upper half of the number, because the low bits of such a
        // generator repeat after short periods.
        const int length = int(seed >> 28);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            text.append(QChar(alphabet[(seed >> 16) % std::size(alphabet)]));
        }
        ASSERT_EQ(ProductCsv::fold(text), referenceFold(text)) << text.toStdString();
    }
}

TEST_F(ProductCsvTest, MatchesRecordsByCodeInternalCodeOrName)
{
    products = {product(u"p1"_s, u"EG-123456789-7"_s, u"7"_s, u"Tea"_s),
                product(u"p2"_s, u""_s, u"b7"_s, u"Burger"_s, u"برجر"_s),
                product(u"p3"_s, u""_s, u""_s, u"Twin"_s), product(u"p4"_s, u""_s, u""_s, u"Twin"_s)};
    const auto result = read(u"item_code,internal_code,name,price\n"
                             "eg-123456789-7,,,5\n"
                             ",,برجر,6\n"
                             ",,Twin,1\n"
                             ",,,2\n"
                             "EG-123456789-7,7,,9\n"_s);
    ASSERT_EQ(result.products.size(), 3);
    EXPECT_EQ(result.products[0].product.id, u"p1"_s);
    EXPECT_EQ(result.products[0].product.unitPrice, dec("5"));
    EXPECT_EQ(kinds(result.products[0]), QList<CsvProblemKind>{CsvProblemKind::conflict});
    EXPECT_EQ(result.products[0].problems[0].line, 6);
    EXPECT_EQ(result.products[1].product.id, u"p2"_s);
    EXPECT_EQ(result.products[1].product.unitPrice, dec("6"));
    EXPECT_TRUE(result.products[2].isNew); // two products bear the name
    EXPECT_EQ(result.products[2].product.unitPrice, dec("1"));

    const auto orphan = read(u"item_code,price\n,5\nEG-123456789-1,1\n,2\n"_s);
    ASSERT_EQ(orphan.problems.size(), 1);
    EXPECT_EQ(orphan.problems[0].kind, CsvProblemKind::required);
    EXPECT_EQ(orphan.problems[0].line, 2);
    EXPECT_EQ(orphan.products.size(), 1);
}

// Two products of the catalogue with one code and internal code: the first is the one updated.
TEST_F(ProductCsvTest, TheFirstProductOfAKeyIsTheOneMatched)
{
    // The keys of the two products differ just in case and blanks, so they count as the same. An
    // index that let later entries replace earlier ones would give p2 here.
    products = {product(u"p1"_s, u"EG-123456789-7"_s, u"7"_s, u"Tea"_s), product(u"p2"_s, u"eg-123456789-7"_s, u" 7 "_s, u"Tea b"_s)};
    const auto result = read(u"item_code,internal_code,price\nEG-123456789-7,7,9\n"_s);
    ASSERT_EQ(result.products.size(), 1);
    EXPECT_EQ(result.products[0].product.id, u"p1"_s);
    EXPECT_EQ(result.products[0].product.unitPrice, dec("9"));
}

TEST_F(ProductCsvTest, CodesFollowTheMissingCodePolicy)
{
    // Rows A and B have neither code and are numbered from 1001. Row C has an internal code, which
    // becomes the end of its item code, EG-123456789-B7, and brings no warning because nothing had
    // to be invented.
    const QString file = u"name,internal_code\nA,\nB,\nC,B7\n"_s;
    const auto made = read(file);
    ASSERT_EQ(made.products.size(), 3);
    EXPECT_EQ(made.products[0].product.itemCode, u"EG-123456789-1001"_s);
    EXPECT_EQ(made.products[0].product.internalCode, u"1001"_s);
    EXPECT_EQ(made.products[1].product.itemCode, u"EG-123456789-1002"_s);
    EXPECT_EQ(kinds(made.products[1]), QList<CsvProblemKind>{CsvProblemKind::generatedCode});
    // A generated code is reported as a warning, so the product remains ready for import. The same
    // gap without an own RIN, tested next, is an error and holds the product back.
    EXPECT_TRUE(made.products[1].ready());
    EXPECT_EQ(made.products[2].product.itemCode, u"EG-123456789-B7"_s);
    EXPECT_TRUE(made.products[2].problems.isEmpty());

    ownRin.reset();
    const auto noRin = read(u"name\nA\n"_s);
    EXPECT_EQ(kinds(noRin.products[0]), QList<CsvProblemKind>{CsvProblemKind::required});
    EXPECT_FALSE(noRin.products[0].ready());

    ownRin = u"123456789"_s;
    choices.missing = MissingCodes::shared;
    // The blanks show that the shared code is trimmed before use. Thirteen digits make it a GS1
    // code, so the item type follows the code and not the template.
    choices.shared = u" 6221234567890 "_s;
    const auto shared = read(u"name\nA\nB\nC\n"_s);
    // Products that share one item code can be told apart only by their internal codes. The set
    // must therefore hold three different ones, and none may be the shared code itself.
    QSet<QString> internals;
    for (const ImportedProduct &item : shared.products) {
        EXPECT_EQ(item.product.itemCode, u"6221234567890"_s);
        EXPECT_EQ(item.product.itemType, ItemType::gs1);
        internals.insert(item.product.internalCode);
    }
    EXPECT_EQ(internals.size(), 3);
    EXPECT_FALSE(internals.contains(u"6221234567890"_s));

    choices.missing = MissingCodes::none;
    const auto none = read(u"name\nA\n"_s);
    EXPECT_EQ(kinds(none.products[0]), QList<CsvProblemKind>{CsvProblemKind::noCode});
    EXPECT_TRUE(none.products[0].ready());
    EXPECT_EQ(none.products[0].product.itemCode, u""_s);

    choices.missing = MissingCodes::make;
    // Overrides are keyed by line in the file, so 2 is the first row below the header. An empty
    // override means the user wants no code: the typed code is removed, and none is generated in
    // its place even though the policy is to make missing ones.
    choices.overrides = {{2, u""_s}};
    const auto cleared = read(u"item_code,name\nEG-123456789-5,A\n"_s);
    EXPECT_EQ(cleared.products[0].product.itemCode, u""_s);
    EXPECT_EQ(kinds(cleared.products[0]), QList<CsvProblemKind>{CsvProblemKind::noCode});
}

TEST_F(ProductCsvTest, ChecksCodesUnitsOnTillTaxesAndVariants)
{
    // Most rows below use this one approved code, so that an unapprovedCode warning does not mix
    // with the kind a case is about.
    approved = QStringList{u"EG-123456789-1"_s};
    struct Case
    {
        const char *name;
        QString text;
        QList<CsvProblemKind> kinds;
    };
    // The expected lists are complete, so a case also shows what is not reported. "ABC" is an
    // invalid choice and is not called unapproved as well. Rows of one product may repeat its
    // taxes if they agree (14 and 14) and conflict if they do not (14 and 5). The Arabic word for
    // yes counts as a second default.
    const Case cases[] = {
        {"bad code", u"item_code,name\nABC,A\n"_s, {CsvProblemKind::invalidChoice}},
        {"unapproved", u"item_code,name\nEG-123456789-2,A\n"_s, {CsvProblemKind::unapprovedCode}},
        {"approved in any case", u"item_code,name\neg-123456789-1,A\n"_s, {}},
        {"unit", u"item_code,name,unit_type\nEG-123456789-1,A,box\n"_s, {CsvProblemKind::invalidChoice}},
        {"on till word", u"item_code,name,on_till\nEG-123456789-1,A,maybe\n"_s, {CsvProblemKind::invalidChoice}},
        {"negative price", u"item_code,name,price\nEG-123456789-1,A,-1\n"_s, {CsvProblemKind::invalidNumber}},
        {"same taxes twice", u"item_code,name,tax1_type,tax1_rate\nEG-123456789-1,A,T1,14\nEG-123456789-1,,T1,14\n"_s, {}},
        {"different taxes", u"item_code,name,tax1_type,tax1_rate\nEG-123456789-1,A,T1,14\nEG-123456789-1,,T1,5\n"_s,
         {CsvProblemKind::conflict}},
        {"unknown tax type", u"item_code,name,tax1_type,tax1_subtype\nEG-123456789-1,A,T99,X\n"_s, {CsvProblemKind::invalidChoice}},
        {"unknown subtype", u"item_code,name,tax1_type,tax1_subtype\nEG-123456789-1,A,T1,X\n"_s, {CsvProblemKind::invalidChoice}},
        {"variant without name", u"item_code,name,variant_price\nEG-123456789-1,A,5\n"_s, {CsvProblemKind::required}},
        {"variant twice", u"item_code,name,variant\nEG-123456789-1,A,S\nEG-123456789-1,,s\n"_s, {CsvProblemKind::conflict}},
        {"two defaults", u"item_code,name,variant,variant_default\nEG-123456789-1,A,S,yes\nEG-123456789-1,,M,نعم\n"_s,
         {CsvProblemKind::conflict}},
        {"sub-category alone", u"item_code,name,subcategory\nEG-123456789-1,A,Pizza\n"_s, {CsvProblemKind::required}},
        {"new without name", u"item_code\nEG-123456789-1\n"_s, {CsvProblemKind::required}},
    };
    for (const Case &c : cases) {
        const auto result = read(c.text);
        // Must stop the test when it fails, because products[0] is read right after it. The name
        // of the case goes into the message, since the loop reports the same source line for all
        // cases.
        ASSERT_EQ(result.products.size(), 1) << c.name;
        EXPECT_EQ(kinds(result.products[0]), c.kinds) << c.name;
    }
    // Takes a copy. A reference into the result of read() would dangle, because that temporary
    // ends with the statement.
    const auto bad = read(u"item_code,name\nABC,A\n"_s).products[0].problems[0];
    EXPECT_EQ(bad.hints, (QStringList{u"EG-123456789-…"_s, u"GS1"_s}));
    approved.reset();
    EXPECT_TRUE(read(u"item_code,name\nEG-123456789-2,A\n"_s).products[0].problems.isEmpty());
}

TEST_F(ProductCsvTest, BlankCellsKeepAnExistingProductAndVariantsAreReplacedByName)
{
    // Differs from the defaults on purpose: off the till, with a price, an Arabic name and a
    // default variant. If blank cells were read as values or filled from the template, the
    // comparison with the kept product would show it.
    Product tea = product(u"p1"_s, u"EG-123456789-7"_s, u"7"_s, u"Tea"_s, u"شاي"_s);
    tea.onTill = false;
    tea.unitPrice = dec("3");
    tea.variants = {{u"vs"_s, u"Small"_s, u""_s, std::nullopt}, {u"vl"_s, u"Large"_s, u""_s, dec("5")}};
    tea.defaultVariant = u"vl"_s;
    products = {tea};
    const Product kept = read(u"item_code,name,on_till,price\nEG-123456789-7,,,\n"_s).products[0].product;
    EXPECT_EQ(kept, tea);
    // As soon as the file gives variants, they replace the old list. "large" matches Large by name
    // and keeps the id vl with the new price 6, Mid gets a new id, and Small is gone.
    const Product replaced = read(u"item_code,variant,variant_price\nEG-123456789-7,large,6\nEG-123456789-7,Mid,\n"_s)
                                 .products[0]
                                 .product;
    ASSERT_EQ(replaced.variants.size(), 2);
    EXPECT_EQ(replaced.variants[0].id, u"vl"_s);
    EXPECT_EQ(replaced.variants[0].unitPrice, dec("6"));
    EXPECT_NE(replaced.variants[1].id, u"vs"_s);
    // The file marks no default, so the old one is cleared even though its variant vl is still in
    // the list.
    EXPECT_FALSE(replaced.defaultVariant);
    const Product onTill = read(u"item_code,on_till\nEG-123456789-7,نعم\n"_s).products[0].product;
    EXPECT_TRUE(onTill.onTill);
}

TEST_F(ProductCsvTest, AHeaderWithoutRowsIsEmpty)
{
    // Parsing succeeds here, so the reader itself has to say that there is nothing to import. The
    // problem is one of the file, as there is no product it could be attached to.
    const auto result = read(u"item_code,name\n"_s);
    EXPECT_TRUE(result.products.isEmpty());
    ASSERT_EQ(result.problems.size(), 1);
    EXPECT_EQ(result.problems[0].kind, CsvProblemKind::empty);
}

TEST(ProductCsvFromCodes, UpdatesAMatchingProductAndMakesNewOnes)
{
    Product old = product(u"p1"_s, u"EG-123456789-7"_s, u""_s, u"Tea"_s);
    old.unitPrice = dec("3");
    // The first code has blanks and lower case and must still find the old product. The last row
    // repeats that code to show how a second row for the same product is handled, and it has no
    // price of its own.
    const QList<RequestedProductRow> rows = {
        {.category = u"Drinks"_s, .itemCode = u" eg-123456789-7 "_s, .line = 2, .price = dec("4")},
        {.itemCode = u"EG-123456789-8"_s, .line = 3, .nameAr = u" قهوة "_s, .nameEn = u"Coffee"_s},
        {.itemCode = u"EG-123456789-7"_s, .line = 4},
    };
    const auto result = ProductCsv::fromCodes(rows, {}, {old}, templateLine(), productCounting(u"n"_s));
    // Rows are not joined here as the rows of a CSV file are: three rows give three entries, two
    // of them for the same product. Each starts from the catalogue, which is why the last one has
    // the old price 3 and not the 4 from the first row.
    ASSERT_EQ(result.products.size(), 3);
    EXPECT_FALSE(result.products[0].isNew);
    EXPECT_EQ(result.products[0].product.unitPrice, dec("4"));
    EXPECT_EQ(result.products[0].product.nameEn, u"Tea"_s);
    ASSERT_EQ(result.categories.size(), 1);
    EXPECT_EQ(result.products[0].product.categoryId, result.categories[0].id);
    const Product &coffee = result.products[1].product;
    EXPECT_TRUE(result.products[1].isNew);
    // Without an internal code in the request, the last part of the item code is used:
    // EG-123456789-8 gives 8. Taxes and the till flag come from the template and the defaults,
    // because this product is new.
    EXPECT_EQ(coffee.internalCode, u"8"_s);
    EXPECT_EQ(coffee.nameAr, u"قهوة"_s);
    EXPECT_EQ(coffee.taxes, templateLine().taxes);
    EXPECT_TRUE(coffee.onTill);
    EXPECT_EQ(result.products[2].product.unitPrice, dec("3"));
}

namespace {

// Puts quotes around a text that is present, so that an empty one ("") and a missing one (-) look
// different in a dump. The expected texts below rely on the difference.
QString optionalText(const std::optional<QString> &text)
{
    return text ? u'"' + *text + u'"' : u"-"_s;
}

QString decimalText(const std::optional<Decimal> &value)
{
    return value ? value->toString() : u"-"_s;
}

// Everything a read gives, one line per product, problem and category.
QString dump(const ProductCsvImport &result)
{
    // The format is fixed by the long expected texts, so a change in wording, order or spacing
    // here breaks them all at once. Products, their variants and problems, then categories and
    // file problems appear in the order the reader gave them.
    QStringList lines;
    const auto problem = [](const CsvProblem &p) -> QString {
        // The kind is printed as its number in the enum, so moving enumerators changes the dumps
        // although reading is unchanged. A problem without a line shows -1.
        return u"  problem "_s + QString::number(int(p.kind)) + u' ' + QString::number(p.line.value_or(-1)) + u' '
            + optionalText(p.column) + u' ' + optionalText(p.value) + u" [" + p.hints.join(u'|') + u"] "
            + optionalText(p.record) + (p.warning ? u" warning"_s : QString());
    };
    for (const ImportedProduct &item : result.products) {
        const Product &p = item.product;
        QStringList taxes;
        for (const TaxDraft &t : p.taxes)
            taxes.append(t.taxType + u'/' + t.subType + u'/' + decimalText(t.rate) + u'/' + decimalText(t.amount));
        // The line is where the product first appeared. "missing" tells that the file had no item
        // code for it, and it stays even when a code was later made or chosen, so such products
        // show both the word and a code.
        lines.append(u"product "_s + QString::number(item.line) + (item.isNew ? u" new"_s : u" old"_s)
                     + (item.codeMissing ? u" missing"_s : QString()) + u" id=" + p.id + u" code=" + p.itemCode
                     + u" type=" + QString::number(int(p.itemType)) + u" internal=" + p.internalCode + u" en=\"" + p.nameEn
                     + u"\" ar=\"" + p.nameAr + u"\" unit=" + p.unitType + u" price=" + decimalText(p.unitPrice)
                     + u" taxes=" + taxes.join(u',') + u" category=" + optionalText(p.categoryId)
                     + u" till=" + (p.onTill ? u"yes"_s : u"no"_s) + u" default=" + optionalText(p.defaultVariant));
        for (const ProductVariant &v : p.variants)
            lines.append(u"  variant "_s + v.id + u" \"" + v.nameEn + u"\" \"" + v.nameAr + u"\" " + decimalText(v.unitPrice));
        for (const CsvProblem &p : item.problems)
            lines.append(problem(p));
    }
    for (const ProductCategory &c : result.categories)
        lines.append(u"category "_s + c.id + u" \"" + c.nameEn + u"\" \"" + c.nameAr + u"\" " + QString::number(c.color, 16)
                     + u' ' + optionalText(c.parentId));
    for (const CsvProblem &p : result.problems)
        lines.append(u"file"_s + problem(p));
    // The closing line break is needed because the raw strings end with one before their closing
    // mark.
    return lines.join(u'\n') + u'\n';
}

} // namespace

// A file of many shapes reads exactly as it did before the reader looked its columns up once per
// file and remembered its choices, tax checks and category look-ups.
TEST_F(ProductCsvTest, AVariedFileReadsAsBefore)
{
    // Gives one main and one sub-category with a colour of their own. The new sub-category Cold is
    // put under Drinks and shows that colour in the dump, while the new main category Bakery gets
    // another.
    categories = {{u"k1"_s, u"Drinks"_s, u"\u0645\u0634\u0631\u0648\u0628\u0627\u062A"_s, 0xFF3B82F6, 0, std::nullopt},
                  {u"k2"_s, u"Hot"_s, u""_s, 0xFF3B82F6, 0, u"k1"_s}};
    // Each product leaves a different gap: p2 has just an internal code, p3 has no internal code
    // and receives 30 from its item code, and p4 has a bare number as its code. Generated codes go
    // on above that number, so 12345678 leads to 12345679 for the orphan row.
    products = {product(u"p1"_s, u"EG-123456789-10"_s, u"10"_s, u"Tea"_s, u"\u0634\u0627\u064A"_s),
                product(u"p2"_s, u""_s, u"77"_s, u"Bread"_s),
                product(u"p3"_s, u"EG-123456789-30"_s, u""_s, u"Coffee"_s, u"\u0642\u0647\u0648\u0629"_s),
                product(u"p4"_s, u"12345678"_s, u"K9"_s, u"Juice"_s)};
    // Shows that a variant's blank price is not kept. The file has SMALL without a price, and v1
    // comes out with its id but with the new spelling and no price instead of 5.
    products[2].variants = {{u"v1"_s, u"Small"_s, u""_s, dec("5")}, {u"v2"_s, u"Large"_s, u""_s, std::nullopt}};
    approved = QStringList{u"EG-123456789-10"_s, u"EG-123456789-30"_s, u"EG-123456789-77"_s};

    const QString file =
        u"item_code,internal_code,name,name_ar,category,category_ar,subcategory,subcategory_ar,price,unit_type,"
        "item_type,on_till,tax1_type,tax1_subtype,tax1_rate,tax1_amount,tax2_type,tax2_subtype,tax2_rate,"
        "tax2_amount,variant,variant_ar,variant_price,variant_default\n"
        ",,orphan row,,,,,,,,,,,,,,,,,,,,,\n"
        "eg-123456789-10,10,  Green   Tea ,,Drinks,,Hot,,12.50,ea,egs,Yes,T1,v009,14,,,,,,Small,,,YES\n"
        "eg-123456789-10,,,,,,,,,,,,,,,,,,,,Large,,20,no\n"
        "EG-123456789-10,,Black Tea,,,,,,,,,,T1,V009,10,,,,,,small ,,,yes\n"
        ",77,,,\u0645\u0634\u0631\u0648\u0628\u0627\u062A,,,,3,KGM,,n,,,,,,,,,,,,\n"
        ",,  Plain   Bread ,,Bakery,,,,1.5,,,,T5,,2,,T6,ST02,,0.5,,,,\n"
        "12345678,K9,,,  drinks ,,,,-3,XYZ,GS1,maybe,t9,V1,1,,,,,,,,,\n"
        "EG-123456789-30,,,\u0642\u064E\u0647\u0652\u0648\u064E\u0629,,,,,,,,,  ,  ,,,,,,,Large,,7,\n"
        "EG-123456789-30,,,,,,,,,,,,,,,,,,,,SMALL,,,1\n"
        "EG-123456789-40,40,=cmd,,,\u0641\u0626\u0629,,\u0641\u0631\u0639,abc,,,TRUE,T1,V900,,4,,,,,,,,\n"
        "EG-123456789-40,40,,,,,,,,,,,T1,V900,,5,,,,,,,,\n"
        "EG-123456789-50,,Shared A,,,,Cold,,,,,,,,,,,,,,,,,\n"
        ",,Shared B,,Drinks,,Cold,,,,,,,,,,,,,,,,,\n"
        "EG-123456789-60,,Twice,,,,,,,,,,,,,,,,,,V1,,1,yes\n"
        "EG-123456789-60,,,,,,,,,,,,,,,,,,,,V2,,2,yes\n"
        "EG-1234-BAD,,Bad code,,,,,,,,,,,,,,,,,,,,,\n"_s;
    choices.overrides.insert(17, u" eg-123456789-61 "_s);
    // Taken from the reader as it was.
    const QString expected = QString::fromUtf8(R"(product 2 new missing id=n1 code=EG-123456789-12345679 type=1 internal=12345679 en="orphan row" ar="" unit=EA price=- taxes=T1/V009/14/- category=- till=yes default=-
  problem 14 2 "item_code" "EG-123456789-12345679" [] "EG-123456789-12345679" warning
  problem 13 2 "item_code" "EG-123456789-12345679" [] "EG-123456789-12345679" warning
product 3 old id=p1 code=EG-123456789-10 type=1 internal=10 en="Green   Tea" ar="شاي" unit=EA price=12.5 taxes=T1/V009/14/- category="k2" till=yes default="n2"
  variant n2 "Small" "" -
  variant n3 "Large" "" 20
  problem 6 5 "name" "Black Tea" [] "EG-123456789-10"
  problem 6 5 "tax1_type" - [] "EG-123456789-10"
  problem 6 5 "variant" "small" [] "EG-123456789-10"
product 6 old missing id=p2 code=EG-123456789-77 type=1 internal=77 en="Bread" ar="" unit=KGM price=3 taxes= category="k1" till=no default=-
product 7 new missing id=n5 code=EG-123456789-12345680 type=1 internal=12345680 en="Plain   Bread" ar="" unit=EA price=1.5 taxes=T5/ST01/2/-,T6/ST02/-/0.5 category="n4" till=yes default=-
  problem 14 7 "item_code" "EG-123456789-12345680" [] "EG-123456789-12345680" warning
  problem 13 7 "item_code" "EG-123456789-12345680" [] "EG-123456789-12345680" warning
product 8 old id=p4 code=12345678 type=0 internal=K9 en="Juice" ar="" unit=XYZ price=- taxes=T9/V1/1/- category="k1" till=yes default=-
  problem 13 8 "item_code" "12345678" [] "12345678" warning
  problem 3 8 "price" "-3" [] "12345678"
  problem 5 8 "unit_type" "XYZ" [EA|KGM|LTR|MTR|…] "12345678"
  problem 5 8 "on_till" "maybe" [YES|NO|TRUE|FALSE|1|0|Y|N] "12345678"
  problem 5 8 "tax1_type" "T9" [T1|T2|T3|T4|T5|T6|T7|T13|T14] "12345678"
product 9 old id=p3 code=EG-123456789-30 type=1 internal=30 en="Coffee" ar="قَهْوَة" unit=EA price=- taxes= category=- till=yes default="v1"
  variant v2 "Large" "" 7
  variant v1 "SMALL" "" -
product 11 new id=n8 code=EG-123456789-40 type=1 internal=40 en="=cmd" ar="" unit=EA price=- taxes=T1/V900/-/4 category="n7" till=yes default=-
  problem 13 11 "item_code" "EG-123456789-40" [] "EG-123456789-40" warning
  problem 3 11 "price" "abc" [] "EG-123456789-40"
  problem 6 12 "tax1_type" - [] "EG-123456789-40"
product 13 new id=n9 code=EG-123456789-50 type=1 internal=50 en="Shared A" ar="" unit=EA price=- taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 13 "item_code" "EG-123456789-50" [] "EG-123456789-50" warning
  problem 2 13 "category" - [] "EG-123456789-50"
product 14 new missing id=n11 code=EG-123456789-12345681 type=1 internal=12345681 en="Shared B" ar="" unit=EA price=- taxes=T1/V009/14/- category="n10" till=yes default=-
  problem 14 14 "item_code" "EG-123456789-12345681" [] "EG-123456789-12345681" warning
  problem 13 14 "item_code" "EG-123456789-12345681" [] "EG-123456789-12345681" warning
product 15 new id=n14 code=EG-123456789-60 type=1 internal=60 en="Twice" ar="" unit=EA price=- taxes=T1/V009/14/- category=- till=yes default="n12"
  variant n12 "V1" "" 1
  variant n13 "V2" "" 2
  problem 13 15 "item_code" "EG-123456789-60" [] "EG-123456789-60" warning
  problem 6 16 "variant_default" - [] "EG-123456789-60"
product 17 new id=n15 code=EG-123456789-61 type=1 internal=61 en="Bad code" ar="" unit=EA price=- taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 17 "item_code" "EG-123456789-61" [] "EG-123456789-61" warning
category n4 "Bakery" "" ff2bd4a4 -
category n10 "Cold" "" ff3b82f6 "k1"
)");
    EXPECT_EQ(dump(read(file)), expected);
}

// The parsed rows share one buffer of cells: a read over them gives what a read over rows of a
// string per cell gives, line numbers of problems after a cell over several lines included.
TEST_F(ProductCsvTest, RowsSharingTheirCellsReadAsRowsOfTheirOwn)
{
    products = {product(u"p1"_s, u"EG-123456789-10"_s, u"10"_s, u"Tea"_s)};
    const QString header = u"item_code,internal_code,name,name_ar,category,price,unit_type,on_till,tax1_type,"
                           "tax1_subtype,tax1_rate,variant,variant_price,variant_default"_s;
    struct Case
    {
        const char *name;
        QString text;
    };
    // Each case stresses another way in which a cell can differ from a plain slice of the text:
    // doubled quotes that must be reduced, a line break inside a cell, rows shorter or longer than
    // the header, another separator, and a quote that runs to the end. The second case is used
    // again by its index below.
    const Case cases[] = {
        {"quotes, doubled quotes, a byte-order mark and CR LF",
         u"\uFEFF"_s + header + u"\r\nEG-123456789-10,10,\"Tea, \"\"green\"\"\",,\"Drinks\",12.50,EA,yes,T1,V009,14,Small,,yes\r\n"
             "EG-123456789-10,,,,,,,,,,,Large,20,\r\n"_s},
        {"a name over two lines, then a bad price",
         header + u"\nEG-123456789-20,20,\"two\nlines\",,,1,EA\nEG-123456789-21,21,x,,,abc,EA,maybe,T9,,,V,-1,\n"_s},
        {"short rows and empty trailing cells", header + u"\nEG-123456789-30,30,a,,,,\n,,b\nEG-123456789-30,,,,,,,,,,,V1,2,,,,\n"_s},
        {"semicolons and decimal commas", QString(header).replace(u',', u';') + u"\nEG-123456789-40;40;c;;;1,5;EA\n"_s},
        {"an unclosed quote", header + u"\nEG-123456789-50,50,\"open\n"_s},
    };
    for (const Case &c : cases) {
        const ProductCsvImport shared = read(Csv::parse(c.text));
        // The reference parser gives the same table with strings of its own. Its result is read
        // through the same fixture with equal inputs and a new id counter, so a difference can
        // come just from the way cells are stored.
        EXPECT_EQ(dump(shared), dump(read(test::referenceParse(c.text).toTable(c.text)))) << c.name;
        // Two reads that both found nothing would also be equal. This makes sure the case produced
        // something to compare.
        EXPECT_FALSE(shared.products.isEmpty() && shared.problems.isEmpty()) << c.name;
    }
    const ProductCsvImport twoLines = read(Csv::parse(cases[1].text));
    ASSERT_EQ(twoLines.products.size(), 2);
    EXPECT_EQ(twoLines.products[0].product.nameEn, u"two\nlines"_s);
    EXPECT_EQ(twoLines.products[1].line, 4);
    ASSERT_FALSE(twoLines.products[1].problems.isEmpty());
    EXPECT_EQ(twoLines.products[1].problems[0].line, 4);
}

namespace {

// A catalogue of twins, shared internal codes and codes a spreadsheet stripped of their zeros,
// with codes already requested; each choice of the page is read over it.
struct CatalogueCase
{
    // Names the case in failure messages. The same position in the array of expected texts belongs
    // to it, so cases and texts must be added or moved together.
    const char *name;
    ProductCodeChoices choices;
    bool withRin;
};

} // namespace

TEST_F(ProductCsvTest, ACatalogueOfTwinsAndReservedCodesReadsAsBefore)
{
    // Sets up pairs that cannot be told apart by one key: p1 and p7 share a code, p2 and p3 an
    // internal code and a name, p1 and p8 an Arabic name. A row giving just the shared key becomes
    // a new product. So does "777", which fits both 0777 and 00777, whereas "123" fits 00123 alone
    // and matches p2.
    products = {product(u"p1"_s, u"EG-123456789-0042"_s, u"0042"_s, u"Tea"_s, u"\u0634\u0627\u064A"_s),
                product(u"p2"_s, u"00123"_s, u"X1"_s, u"Twin"_s), product(u"p3"_s, u""_s, u"X1"_s, u"Twin"_s),
                product(u"p4"_s, u"0777"_s, u""_s, u"Seven"_s), product(u"p5"_s, u"00777"_s, u""_s, u"Seven b"_s),
                product(u"p6"_s, u""_s, u"z9"_s, u"Lone"_s, u"\u0648\u062D\u064A\u062F"_s),
                product(u"p7"_s, u"EG-123456789-0042"_s, u"A"_s, u"Tea copy"_s),
                product(u"p8"_s, u"EG-123456789-0900"_s, u""_s, u""_s, u"\u0634\u0627\u064A"_s),
                product(u"p9"_s, u" 6221234567890 "_s, u""_s, u"Gs1"_s)};
    // Requested codes are reserved as if they were in the catalogue. 0950 is the highest number in
    // use, so the first generated code is 0951, and it keeps the width of four digits.
    requested = {u"EG-123456789-0950"_s, u"eg-123456789-0040"_s};
    approved = QStringList{u"EG-123456789-0042"_s, u"6221234567890"_s};
    const QString file = u"item_code,internal_code,name,name_ar,price,variant\n"
                         "EG-123456789-42,,Tea again,,1,\n"
                         "123,,,,2,\n"
                         "777,,,,3,\n"
                         ",x1,,,4,\n"
                         ",Z9,,,5,\n"
                         ",,twin,,6,\n"
                         ",,,\u0634\u0627\u064A,7,\n"
                         ",,,\u0648\u062D\u064A\u062F,8,\n"
                         ",,New one,,9,\n"
                         ",,New two,,x,\n"
                         ",,New two,,,V\n"
                         ",,,,10,W\n"
                         "6221234567890,,Gs1,,11,\n"
                         "6221234567890,K,Gs1 twin,,12,\n"
                         "EG-123456789-0900,,,,13,\n"
                         "eg-123456789-0901,,Lower,,14,\n"_s;
    ProductCodeChoices shared{MissingCodes::shared, u"6221234567890"_s, {}};
    ProductCodeChoices none{MissingCodes::none, {}, {}};
    // Row 3 is still matched to p2 by the code in the file, and only then is its code cleared. Row
    // 10 is given the code 0042 that p1 already has, and its internal code becomes 0955, after the
    // codes for the other rows have used 0951 to 0954.
    ProductCodeChoices overridden{MissingCodes::make, {}, {{10, u"EG-123456789-0042"_s}, {3, u""_s}}};
    const CatalogueCase cases[] = {{"make", {}, true},     {"make without a RIN", {}, false}, {"shared", shared, true},
                                   {"none", none, true},   {"overridden", overridden, true}};
    // One text for each entry of cases, in the same order. They agree on which products are
    // matched and on the ids, because the choices act on the codes and not on the matching.
    // Without a RIN the hint shows number signs in its place.
    const QString expected[] = {
        QString::fromUtf8(R"(product 2 new id=n1 code=EG-123456789-42 type=1 internal=42 en="Tea again" ar="" unit=EA price=1 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 2 "item_code" "EG-123456789-42" [] "EG-123456789-42" warning
product 3 old id=p2 code=00123 type=1 internal=X1 en="Twin" ar="" unit=EA price=2 taxes= category=- till=yes default=-
  problem 20 3 "item_code" "00123" [] "00123" warning
  problem 5 3 "item_code" "00123" [EG-123456789-…|GS1] "00123"
product 4 new id=n2 code=777 type=1 internal=777 en="" ar="" unit=EA price=3 taxes=T1/V009/14/- category=- till=yes default=-
  problem 5 4 "item_code" "777" [EG-123456789-…|GS1] "777"
  problem 2 4 "name" - [] "777"
product 5 new missing id=n3 code=EG-123456789-x1 type=1 internal=x1 en="" ar="" unit=EA price=4 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 5 "item_code" "EG-123456789-x1" [] "EG-123456789-x1" warning
  problem 2 5 "name" - [] "EG-123456789-x1"
product 6 old missing id=p6 code=EG-123456789-Z9 type=1 internal=z9 en="Lone" ar="وحيد" unit=EA price=5 taxes= category=- till=yes default=-
  problem 13 6 "item_code" "EG-123456789-Z9" [] "EG-123456789-Z9" warning
product 7 new missing id=n4 code=EG-123456789-0951 type=1 internal=0951 en="twin" ar="" unit=EA price=6 taxes=T1/V009/14/- category=- till=yes default=-
  problem 14 7 "item_code" "EG-123456789-0951" [] "EG-123456789-0951" warning
  problem 13 7 "item_code" "EG-123456789-0951" [] "EG-123456789-0951" warning
product 8 new missing id=n5 code=EG-123456789-0952 type=1 internal=0952 en="" ar="شاي" unit=EA price=7 taxes=T1/V009/14/- category=- till=yes default=-
  problem 14 8 "item_code" "EG-123456789-0952" [] "EG-123456789-0952" warning
  problem 13 8 "item_code" "EG-123456789-0952" [] "EG-123456789-0952" warning
product 9 new missing id=n6 code=EG-123456789-0953 type=1 internal=0953 en="" ar="وحيد" unit=EA price=8 taxes=T1/V009/14/- category=- till=yes default=-
  problem 14 9 "item_code" "EG-123456789-0953" [] "EG-123456789-0953" warning
  problem 13 9 "item_code" "EG-123456789-0953" [] "EG-123456789-0953" warning
product 10 new missing id=n7 code=EG-123456789-0954 type=1 internal=0954 en="New one" ar="" unit=EA price=9 taxes=T1/V009/14/- category=- till=yes default=-
  problem 14 10 "item_code" "EG-123456789-0954" [] "EG-123456789-0954" warning
  problem 13 10 "item_code" "EG-123456789-0954" [] "EG-123456789-0954" warning
product 11 new missing id=n10 code=EG-123456789-0955 type=1 internal=0955 en="New two" ar="" unit=EA price=- taxes=T1/V009/14/- category=- till=yes default=-
  variant n8 "V" "" -
  variant n9 "W" "" -
  problem 14 11 "item_code" "EG-123456789-0955" [] "EG-123456789-0955" warning
  problem 13 11 "item_code" "EG-123456789-0955" [] "EG-123456789-0955" warning
  problem 3 11 "price" "x" [] "EG-123456789-0955"
  problem 6 13 "price" "10" [] ""
product 14 old id=p9 code=6221234567890 type=1 internal=6221234567890 en="Gs1" ar="" unit=EA price=11 taxes= category=- till=yes default=-
product 15 new id=n11 code=6221234567890 type=0 internal=K en="Gs1 twin" ar="" unit=EA price=12 taxes=T1/V009/14/- category=- till=yes default=-
product 16 old id=p8 code=EG-123456789-0900 type=1 internal=0900 en="" ar="شاي" unit=EA price=13 taxes= category=- till=yes default=-
  problem 13 16 "item_code" "EG-123456789-0900" [] "EG-123456789-0900" warning
product 17 new id=n12 code=EG-123456789-0901 type=1 internal=0901 en="Lower" ar="" unit=EA price=14 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 17 "item_code" "EG-123456789-0901" [] "EG-123456789-0901" warning
)"),
        QString::fromUtf8(R"(product 2 new id=n1 code=EG-123456789-42 type=1 internal=42 en="Tea again" ar="" unit=EA price=1 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 2 "item_code" "EG-123456789-42" [] "EG-123456789-42" warning
product 3 old id=p2 code=00123 type=1 internal=X1 en="Twin" ar="" unit=EA price=2 taxes= category=- till=yes default=-
  problem 20 3 "item_code" "00123" [] "00123" warning
  problem 5 3 "item_code" "00123" [EG-#########-…|GS1] "00123"
product 4 new id=n2 code=777 type=1 internal=777 en="" ar="" unit=EA price=3 taxes=T1/V009/14/- category=- till=yes default=-
  problem 5 4 "item_code" "777" [EG-#########-…|GS1] "777"
  problem 2 4 "name" - [] "777"
product 5 new missing id=n3 code= type=1 internal=x1 en="" ar="" unit=EA price=4 taxes=T1/V009/14/- category=- till=yes default=-
  problem 2 5 "item_code" - [] -
  problem 2 5 "name" - [] ""
product 6 old missing id=p6 code= type=1 internal=z9 en="Lone" ar="وحيد" unit=EA price=5 taxes= category=- till=yes default=-
  problem 2 6 "item_code" - [] -
product 7 new missing id=n4 code= type=1 internal= en="twin" ar="" unit=EA price=6 taxes=T1/V009/14/- category=- till=yes default=-
  problem 2 7 "item_code" - [] -
product 8 new missing id=n5 code= type=1 internal= en="" ar="شاي" unit=EA price=7 taxes=T1/V009/14/- category=- till=yes default=-
  problem 2 8 "item_code" - [] -
product 9 new missing id=n6 code= type=1 internal= en="" ar="وحيد" unit=EA price=8 taxes=T1/V009/14/- category=- till=yes default=-
  problem 2 9 "item_code" - [] -
product 10 new missing id=n7 code= type=1 internal= en="New one" ar="" unit=EA price=9 taxes=T1/V009/14/- category=- till=yes default=-
  problem 2 10 "item_code" - [] -
product 11 new missing id=n10 code= type=1 internal= en="New two" ar="" unit=EA price=- taxes=T1/V009/14/- category=- till=yes default=-
  variant n8 "V" "" -
  variant n9 "W" "" -
  problem 2 11 "item_code" - [] -
  problem 3 11 "price" "x" [] ""
  problem 6 13 "price" "10" [] ""
product 14 old id=p9 code=6221234567890 type=1 internal=6221234567890 en="Gs1" ar="" unit=EA price=11 taxes= category=- till=yes default=-
product 15 new id=n11 code=6221234567890 type=0 internal=K en="Gs1 twin" ar="" unit=EA price=12 taxes=T1/V009/14/- category=- till=yes default=-
product 16 old id=p8 code=EG-123456789-0900 type=1 internal=0900 en="" ar="شاي" unit=EA price=13 taxes= category=- till=yes default=-
  problem 13 16 "item_code" "EG-123456789-0900" [] "EG-123456789-0900" warning
product 17 new id=n12 code=EG-123456789-0901 type=1 internal=0901 en="Lower" ar="" unit=EA price=14 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 17 "item_code" "EG-123456789-0901" [] "EG-123456789-0901" warning
)"),
        QString::fromUtf8(R"(product 2 new id=n1 code=EG-123456789-42 type=1 internal=42 en="Tea again" ar="" unit=EA price=1 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 2 "item_code" "EG-123456789-42" [] "EG-123456789-42" warning
product 3 old id=p2 code=00123 type=1 internal=X1 en="Twin" ar="" unit=EA price=2 taxes= category=- till=yes default=-
  problem 20 3 "item_code" "00123" [] "00123" warning
  problem 5 3 "item_code" "00123" [EG-123456789-…|GS1] "00123"
product 4 new id=n2 code=777 type=1 internal=777 en="" ar="" unit=EA price=3 taxes=T1/V009/14/- category=- till=yes default=-
  problem 5 4 "item_code" "777" [EG-123456789-…|GS1] "777"
  problem 2 4 "name" - [] "777"
product 5 new missing id=n3 code=6221234567890 type=0 internal=x1 en="" ar="" unit=EA price=4 taxes=T1/V009/14/- category=- till=yes default=-
  problem 2 5 "name" - [] "6221234567890"
product 6 old missing id=p6 code=6221234567890 type=0 internal=z9 en="Lone" ar="وحيد" unit=EA price=5 taxes= category=- till=yes default=-
product 7 new missing id=n4 code=6221234567890 type=0 internal=0951 en="twin" ar="" unit=EA price=6 taxes=T1/V009/14/- category=- till=yes default=-
product 8 new missing id=n5 code=6221234567890 type=0 internal=0952 en="" ar="شاي" unit=EA price=7 taxes=T1/V009/14/- category=- till=yes default=-
product 9 new missing id=n6 code=6221234567890 type=0 internal=0953 en="" ar="وحيد" unit=EA price=8 taxes=T1/V009/14/- category=- till=yes default=-
product 10 new missing id=n7 code=6221234567890 type=0 internal=0954 en="New one" ar="" unit=EA price=9 taxes=T1/V009/14/- category=- till=yes default=-
product 11 new missing id=n10 code=6221234567890 type=0 internal=0955 en="New two" ar="" unit=EA price=- taxes=T1/V009/14/- category=- till=yes default=-
  variant n8 "V" "" -
  variant n9 "W" "" -
  problem 3 11 "price" "x" [] "6221234567890"
  problem 6 13 "price" "10" [] ""
product 14 old id=p9 code=6221234567890 type=1 internal=6221234567890 en="Gs1" ar="" unit=EA price=11 taxes= category=- till=yes default=-
product 15 new id=n11 code=6221234567890 type=0 internal=K en="Gs1 twin" ar="" unit=EA price=12 taxes=T1/V009/14/- category=- till=yes default=-
product 16 old id=p8 code=EG-123456789-0900 type=1 internal=0900 en="" ar="شاي" unit=EA price=13 taxes= category=- till=yes default=-
  problem 13 16 "item_code" "EG-123456789-0900" [] "EG-123456789-0900" warning
product 17 new id=n12 code=EG-123456789-0901 type=1 internal=0901 en="Lower" ar="" unit=EA price=14 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 17 "item_code" "EG-123456789-0901" [] "EG-123456789-0901" warning
)"),
        QString::fromUtf8(R"(product 2 new id=n1 code=EG-123456789-42 type=1 internal=42 en="Tea again" ar="" unit=EA price=1 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 2 "item_code" "EG-123456789-42" [] "EG-123456789-42" warning
product 3 old id=p2 code=00123 type=1 internal=X1 en="Twin" ar="" unit=EA price=2 taxes= category=- till=yes default=-
  problem 20 3 "item_code" "00123" [] "00123" warning
  problem 5 3 "item_code" "00123" [EG-123456789-…|GS1] "00123"
product 4 new id=n2 code=777 type=1 internal=777 en="" ar="" unit=EA price=3 taxes=T1/V009/14/- category=- till=yes default=-
  problem 5 4 "item_code" "777" [EG-123456789-…|GS1] "777"
  problem 2 4 "name" - [] "777"
product 5 new missing id=n3 code= type=1 internal=x1 en="" ar="" unit=EA price=4 taxes=T1/V009/14/- category=- till=yes default=-
  problem 15 5 "item_code" - [] "" warning
  problem 2 5 "name" - [] ""
product 6 old missing id=p6 code= type=1 internal=z9 en="Lone" ar="وحيد" unit=EA price=5 taxes= category=- till=yes default=-
  problem 15 6 "item_code" - [] "" warning
product 7 new missing id=n4 code= type=1 internal= en="twin" ar="" unit=EA price=6 taxes=T1/V009/14/- category=- till=yes default=-
  problem 15 7 "item_code" - [] "" warning
product 8 new missing id=n5 code= type=1 internal= en="" ar="شاي" unit=EA price=7 taxes=T1/V009/14/- category=- till=yes default=-
  problem 15 8 "item_code" - [] "" warning
product 9 new missing id=n6 code= type=1 internal= en="" ar="وحيد" unit=EA price=8 taxes=T1/V009/14/- category=- till=yes default=-
  problem 15 9 "item_code" - [] "" warning
product 10 new missing id=n7 code= type=1 internal= en="New one" ar="" unit=EA price=9 taxes=T1/V009/14/- category=- till=yes default=-
  problem 15 10 "item_code" - [] "" warning
product 11 new missing id=n10 code= type=1 internal= en="New two" ar="" unit=EA price=- taxes=T1/V009/14/- category=- till=yes default=-
  variant n8 "V" "" -
  variant n9 "W" "" -
  problem 15 11 "item_code" - [] "" warning
  problem 3 11 "price" "x" [] ""
  problem 6 13 "price" "10" [] ""
product 14 old id=p9 code=6221234567890 type=1 internal=6221234567890 en="Gs1" ar="" unit=EA price=11 taxes= category=- till=yes default=-
product 15 new id=n11 code=6221234567890 type=0 internal=K en="Gs1 twin" ar="" unit=EA price=12 taxes=T1/V009/14/- category=- till=yes default=-
product 16 old id=p8 code=EG-123456789-0900 type=1 internal=0900 en="" ar="شاي" unit=EA price=13 taxes= category=- till=yes default=-
  problem 13 16 "item_code" "EG-123456789-0900" [] "EG-123456789-0900" warning
product 17 new id=n12 code=EG-123456789-0901 type=1 internal=0901 en="Lower" ar="" unit=EA price=14 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 17 "item_code" "EG-123456789-0901" [] "EG-123456789-0901" warning
)"),
        QString::fromUtf8(R"(product 2 new id=n1 code=EG-123456789-42 type=1 internal=42 en="Tea again" ar="" unit=EA price=1 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 2 "item_code" "EG-123456789-42" [] "EG-123456789-42" warning
product 3 old id=p2 code= type=1 internal=X1 en="Twin" ar="" unit=EA price=2 taxes= category=- till=yes default=-
  problem 15 3 "item_code" - [] "" warning
product 4 new id=n2 code=777 type=1 internal=777 en="" ar="" unit=EA price=3 taxes=T1/V009/14/- category=- till=yes default=-
  problem 5 4 "item_code" "777" [EG-123456789-…|GS1] "777"
  problem 2 4 "name" - [] "777"
product 5 new missing id=n3 code=EG-123456789-x1 type=1 internal=x1 en="" ar="" unit=EA price=4 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 5 "item_code" "EG-123456789-x1" [] "EG-123456789-x1" warning
  problem 2 5 "name" - [] "EG-123456789-x1"
product 6 old missing id=p6 code=EG-123456789-Z9 type=1 internal=z9 en="Lone" ar="وحيد" unit=EA price=5 taxes= category=- till=yes default=-
  problem 13 6 "item_code" "EG-123456789-Z9" [] "EG-123456789-Z9" warning
product 7 new missing id=n4 code=EG-123456789-0951 type=1 internal=0951 en="twin" ar="" unit=EA price=6 taxes=T1/V009/14/- category=- till=yes default=-
  problem 14 7 "item_code" "EG-123456789-0951" [] "EG-123456789-0951" warning
  problem 13 7 "item_code" "EG-123456789-0951" [] "EG-123456789-0951" warning
product 8 new missing id=n5 code=EG-123456789-0952 type=1 internal=0952 en="" ar="شاي" unit=EA price=7 taxes=T1/V009/14/- category=- till=yes default=-
  problem 14 8 "item_code" "EG-123456789-0952" [] "EG-123456789-0952" warning
  problem 13 8 "item_code" "EG-123456789-0952" [] "EG-123456789-0952" warning
product 9 new missing id=n6 code=EG-123456789-0953 type=1 internal=0953 en="" ar="وحيد" unit=EA price=8 taxes=T1/V009/14/- category=- till=yes default=-
  problem 14 9 "item_code" "EG-123456789-0953" [] "EG-123456789-0953" warning
  problem 13 9 "item_code" "EG-123456789-0953" [] "EG-123456789-0953" warning
product 10 new missing id=n7 code=EG-123456789-0042 type=1 internal=0955 en="New one" ar="" unit=EA price=9 taxes=T1/V009/14/- category=- till=yes default=-
product 11 new missing id=n10 code=EG-123456789-0954 type=1 internal=0954 en="New two" ar="" unit=EA price=- taxes=T1/V009/14/- category=- till=yes default=-
  variant n8 "V" "" -
  variant n9 "W" "" -
  problem 14 11 "item_code" "EG-123456789-0954" [] "EG-123456789-0954" warning
  problem 13 11 "item_code" "EG-123456789-0954" [] "EG-123456789-0954" warning
  problem 3 11 "price" "x" [] "EG-123456789-0954"
  problem 6 13 "price" "10" [] ""
product 14 old id=p9 code=6221234567890 type=1 internal=6221234567890 en="Gs1" ar="" unit=EA price=11 taxes= category=- till=yes default=-
product 15 new id=n11 code=6221234567890 type=0 internal=K en="Gs1 twin" ar="" unit=EA price=12 taxes=T1/V009/14/- category=- till=yes default=-
product 16 old id=p8 code=EG-123456789-0900 type=1 internal=0900 en="" ar="شاي" unit=EA price=13 taxes= category=- till=yes default=-
  problem 13 16 "item_code" "EG-123456789-0900" [] "EG-123456789-0900" warning
product 17 new id=n12 code=EG-123456789-0901 type=1 internal=0901 en="Lower" ar="" unit=EA price=14 taxes=T1/V009/14/- category=- till=yes default=-
  problem 13 17 "item_code" "EG-123456789-0901" [] "EG-123456789-0901" warning
)"),
    };
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        choices = cases[i].choices;
        // Both members are picked up by the fixture's read() on the next line. The branch needs
        // the explicit optional type, because a QString and nullopt have no common type.
        ownRin = cases[i].withRin ? std::optional<QString>(u"123456789"_s) : std::nullopt;
        EXPECT_EQ(dump(read(file)), expected[i]) << cases[i].name;
    }

    // An import page's start keeps one reader for all its reads, in any order of choices.
    auto ids = std::make_shared<int>(0);
    ProductImportStart start(test::invoiceCodeTables());
    start.approvedCodes = approved;
    start.products = products;
    start.requestedCodes = requested;
    start.ownRin = u"123456789"_s;
    start.templateLine = templateLine();
    // The generator is handed over once and kept for all reads, unlike in the fixture. Its counter
    // is therefore held outside and set back to 0 before each read, or the second one would go on
    // counting and miss the expected ids.
    start.newId = [ids]() -> QString { return u"n"_s + QString::number(++*ids); };
    const CsvTable table = Csv::parse(file);
    // Leaves out case 1, which has no RIN, because the start was given one for all its reads. The
    // case with overrides comes first and last, and case 0 comes twice, so codes left over from
    // one read would show up in a later one.
    for (const qsizetype i : {4, 0, 2, 3, 0, 4}) {
        *ids = 0;
        EXPECT_EQ(dump(start.read(table, cases[i].choices)), expected[i]) << cases[i].name;
    }
}

namespace {

// A file and a catalogue the import page reads again for each of the user's code choices.
struct RereadCase
{
    // Shown in failure messages and turned into the name of the test, so it must differ between
    // cases and hold just letters, digits and blanks.
    const char *name;
    QString rows; // below the header
    QList<Product> catalogue;
};

// GoogleTest finds this by the type of its argument and uses it to show the parameter. It must
// stand in the namespace of RereadCase, or the parameter would be printed as raw bytes.
void PrintTo(const RereadCase &c, std::ostream *os)
{
    *os << c.name;
}

// Gives each case a catalogue with products found by code, by internal code alone and by name, a
// pair of twins that no name can decide, a GS1 code, and a code with leading zeros. p1 also has a
// default variant, so the replacement of variants is part of the comparison.
QList<Product> rereadCatalogue()
{
    QList<Product> products = {product(u"p1"_s, u"EG-123456789-1001"_s, u"1001"_s, u"Tea"_s, u"\u0634\u0627\u064A"_s),
                               product(u"p2"_s, u""_s, u"1002"_s, u"Bread"_s, u"\u0639\u064A\u0634"_s),
                               product(u"p3"_s, u""_s, u""_s, u"Twin"_s),
                               product(u"p4"_s, u""_s, u""_s, u"Twin"_s),
                               product(u"p5"_s, u"6221234567890"_s, u"1005"_s, u"Juice"_s, u"\u0639\u0635\u064A\u0631"_s),
                               product(u"p6"_s, u"EG-123456789-0099"_s, u"0099"_s, u"Cake"_s)};
    products[0].variants = {{u"v1"_s, u"Small"_s, u"\u0635\u063A\u064A\u0631"_s, dec("5")}};
    products[0].defaultVariant = u"v1"_s;
    return products;
}

// Carries no state of its own. The test builds its inputs as locals, because it has to hand the
// very same values to both readers.
class ProductCsvRereadTest : public ::testing::TestWithParam<RereadCase>
{
};

} // namespace

// The import page makes the catalogue's indexes and reserved codes once and reads the file again
// on every code choice: each of those reads gives what a read making them afresh gives.
TEST_P(ProductCsvRereadTest, AReaderKeptOverCodeChoicesReadsAsAFreshRead)
{
    const RereadCase &c = GetParam();
    const CsvTable table = Csv::parse(QString(u"item_code,internal_code,name,name_ar,category,category_ar,price,unit_type,"
                                              "variant,variant_ar,variant_default\n"_s
                                              + c.rows));
    const QList<ProductCategory> categories = {
        {u"k1"_s, u"Drinks"_s, u"\u0645\u0634\u0631\u0648\u0628\u0627\u062A"_s, 0xFF3B82F6, 0, std::nullopt}};
    const QStringList requested = {u"EG-123456789-1010"_s, u"eg-123456789-2000"_s};
    const QStringList approved = {u"EG-123456789-1001"_s, u"6221234567890"_s};
    const QString rin = u"123456789"_s;

    auto ids = std::make_shared<int>(0);
    // Both readers hold copies of this generator, and the copies count on the same number. Setting
    // it to 0 before each of the two reads makes both start at n1, without which equal results
    // would differ in their ids.
    const DraftFactory::IdGenerator newId = [ids]() -> QString { return u"n"_s + QString::number(++*ids); };
    // Made once, outside the loop, so that whatever it keeps is carried from choice to choice. All
    // its inputs are set before the first read.
    ProductImportStart start(test::invoiceCodeTables());
    start.approvedCodes = approved;
    start.requestedCodes = requested;
    start.categories = categories;
    start.products = c.catalogue;
    start.ownRin = rin;
    start.templateLine = templateLine();
    start.newId = newId;

    // The page's choices in the order a user may make them, the same one twice.
    const ProductCodeChoices make{MissingCodes::make, {}, {}};
    // The two shared codes are of different types, GS1 with blanks around it and an EG code, so
    // changing between them must change the item type as well as the code.
    const ProductCodeChoices shared{MissingCodes::shared, u" 6221234567890 "_s, {}};
    const ProductCodeChoices sharedTyped{MissingCodes::shared, u"EG-123456789-1"_s, {}};
    const ProductCodeChoices none{MissingCodes::none, {}, {}};
    const ProductCodeChoices changed{MissingCodes::make, {}, {{2, u"eg-123456789-1001"_s}, {4, u""_s}, {6, u"EG-123456789-3000"_s}}};
    const ProductCodeChoices changedShared{MissingCodes::shared, u"EG-123456789-1"_s, {{3, u"6221234567890"_s}}};
    // Repeats make, changed and none after other choices have been read. A code reserved or
    // overridden by an earlier read and not given back would make the later result differ from the
    // fresh one.
    const ProductCodeChoices sequence[] = {make, shared, sharedTyped, none, changed, changedShared, make, changed, none};
    for (qsizetype i = 0; i < qsizetype(std::size(sequence)); ++i) {
        const ProductCodeChoices &choices = sequence[i];
        *ids = 0;
        // Starts from nothing in each round and so serves as the measure. Its inputs must stay the
        // same as those given to the start above, or the comparison would show a difference in
        // inputs and not in reading.
        const ProductCsvImport fresh = ProductCsv::read(table, ProductCsvInputs{.approvedCodes = approved,
                                                                                .categories = categories,
                                                                                .choices = choices,
                                                                                .codeTables = test::invoiceCodeTables(),
                                                                                .products = c.catalogue,
                                                                                .requestedCodes = requested,
                                                                                .ownRin = rin,
                                                                                .templateLine = templateLine(),
                                                                                .newId = newId});
        *ids = 0;
        const ProductCsvImport kept = start.read(table, choices);
        // The dump comes first because it shows a difference line by line. The comparisons after
        // it also cover fields the dump does not print, such as the fifth value of a category.
        EXPECT_EQ(dump(kept), dump(fresh)) << "choice " << i;
        EXPECT_EQ(kept.products, fresh.products) << "choice " << i;
        EXPECT_EQ(kept.categories, fresh.categories) << "choice " << i;
        EXPECT_EQ(kept.problems, fresh.problems) << "choice " << i;
    }
}

// Five files that reach different parts of the reader: rows that return to a product made earlier
// in the file, rows that meet catalogue codes, rows with errors, names and sub-categories in
// Arabic with varying blanks and alef forms, and a catalogue with nothing in it, where no codes
// but the requested ones are taken.
INSTANTIATE_TEST_SUITE_P(
    Files, ProductCsvRereadTest,
    ::testing::Values(
        RereadCase{"duplicates within the file",
                   u"EG-123456789-5,5,Tea cup,,,,1,,,,\n"
                   ",,Plain,,,,2,,,,\n"
                   ",,New mug,,,,3,,,,\n"
                   "EG-123456789-5,5,,,,,4,,Large,,yes\n"
                   ",,plain ,,,,,,Big,,\n"
                   ",,New mug,,,,,,,,\n"
                   ",,,\u0643\u0648\u0628,,,5,,,,\n"
                   ",,,\u0643\u0648\u0628,,,,,,,\n"_s,
                   rereadCatalogue()},
        RereadCase{"codes already in the catalogue",
                   u"EG-123456789-1001,1001,,,Drinks,,7,,small,,yes\n"
                   ",1002,,,,,3,,,,\n"
                   ",,Twin,,,,4,,,,\n"
                   ",,,\u0639\u0635\u064A\u0631,,,5,,,,\n"
                   "6221234567890,K7,Juice twin,,,,6,,,,\n"
                   "EG-123456789-99,,Cake again,,,,8,,,,\n"
                   ",,Cake,,,,9,,,,\n"
                   ",,Fresh,,,,10,,,,\n"_s,
                   rereadCatalogue()},
        RereadCase{"bad rows",
                   u",,,,,,1,,,,\n"
                   "ABC,,Bad code,,,,x,XYZ,,,\n"
                   ",,No price,,,,-2,,,,maybe\n"
                   ",,No price,,,,3,,,,\n"
                   ",,,,,,,,Orphan,,\n"
                   ",,Sub only,,,\u0641\u0626\u0629,,,,,\n"
                   ",,Twice default,,,,,,A,,yes\n"
                   ",,Twice default,,,,,,B,,yes\n"
                   ",,Twice default,,,,,,a,,\n"_s,
                   rereadCatalogue()},
        RereadCase{"Arabic names",
                   u",,,\u0634\u0627\u064A,,,2,,,\u0643\u0628\u064A\u0631,\n"
                   ",,,\u0642\u0647\u0648\u0629 \u062A\u0631\u0643\u064A,\u0645\u0634\u0631\u0648\u0628\u0627\u062A,,3,,,,\n"
                   ",,,\u0642\u0647\u0648\u0629  \u062A\u0631\u0643\u064A ,,\u0633\u0627\u062E\u0646,,,,\u0635\u063A\u064A\u0631,\u0646\u0639\u0645\n"
                   ",,,\u0625\u0633\u0628\u0631\u064A\u0633\u0648,,\u0645\u0634\u0631\u0648\u0628\u0627\u062A \u0633\u0627\u062E\u0646\u0629,4,,,,\n"
                   ",,,\u0627\u0633\u0628\u0631\u064A\u0633\u0648,,,5,,,,\n"_s,
                   rereadCatalogue()},
        RereadCase{"an empty catalogue",
                   u"EG-123456789-1001,,Tea,\u0634\u0627\u064A,Drinks,,1,,,,\n"
                   ",,Coffee,,Drinks,,2,,,,\n"
                   ",77,Cocoa,,,,3,,,,\n"
                   ",,Water,,New group,,4,,,,\n"
                   ",,Coffee,,,,,,Large,,yes\n"
                   "6221234567890,,Shared,,,,5,,,,\n"_s,
                   {}}),
    [](const ::testing::TestParamInfo<RereadCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in such a name, so the blanks
        // are replaced: "bad rows" becomes bad_rows. Other punctuation in a case name would make
        // the suite fail at start.
        QString name = QString::fromUtf8(info.param.name);
        name.replace(u' ', u'_');
        return name.toStdString();
    });
