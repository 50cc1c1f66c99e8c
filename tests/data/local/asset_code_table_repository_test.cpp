/*
 * Loads the code tables from JSON files and checks both the shipped data and the way that loading
 * fails. Tests of the data read the source tree's folder directly. Tests of failures work in a
 * temporary ShippedCopy, overwrite or remove one file there and load that folder, so the shipped
 * files are never changed. A failed load is recognised by the field of its JsonFormatError, which
 * is either a file path or the place of a row.
 */
#include "data/local/asset_code_table_repository.h"

#include "core/json/strict_json.h"
#include "support/run_task.h"
#include "support/source_tree.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;
using ravlo::test::sourcePath;

namespace {

QString shippedDir()
{
    return sourcePath(u"assets/eta_codes"_s);
}

// ShippedCopy copies exactly these names, so a file that the repository needs must be listed here;
// otherwise loads from a copy would fail for that file instead of the one a test broke.
const QStringList kFileNames = {u"tax_types.json"_s,     u"unit_types.json"_s,    u"activity_codes.json"_s,
                                u"country_codes.json"_s, u"currency_codes.json"_s, u"weight_unit_types.json"_s,
                                u"arabic_names.json"_s};

std::shared_ptr<const CodeTables> load(const QString &dir)
{
    return test::runTask(AssetCodeTableRepository(dir).load());
}

// A copy of the shipped files in a temporary place, so that a test can break one of them.
class ShippedCopy
{
public:
    // Each instance has its own folder, which QTemporaryDir deletes with the object, so damage
    // done in one case can't reach the next.
    ShippedCopy()
    {
        for (const QString &name : kFileNames)
            QFile::copy(QDir(shippedDir()).filePath(name), m_dir.filePath(name));
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    void write(const QString &name, const QByteArray &content) const
    {
        QFile f(file(name));
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves this function
        // alone, not the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(AssetCodeTableRepository, LoadsTheShippedFilesWithTheirRowCounts)
{
    const auto t = load(shippedDir());
    // The pointer is checked with ASSERT because the lines below would dereference null.
    ASSERT_TRUE(t);
    EXPECT_EQ(t->taxTypes().size(), 20);
    EXPECT_EQ(t->subtypes().size(), 56);
    EXPECT_EQ(t->unitTypes().size(), 148);
    EXPECT_EQ(t->activities().size(), 435);
    EXPECT_EQ(t->countries().size(), 249);
    EXPECT_EQ(t->currencies().size(), 181);
    EXPECT_EQ(t->weightUnitTypes().size(), 9);
    EXPECT_EQ(t->taxTypes().first().code, u"T1"_s);
    // T20 at the end shows number order: sorted as plain text, T20 would come before T3.
    EXPECT_EQ(t->taxTypes().last().code, u"T20"_s);
}

TEST(AssetCodeTableRepository, ShippedTablesHoldWhatTheDefaultSettingsAndEditorsNeed)
{
    const auto t = load(shippedDir());
    ASSERT_NE(t->taxType(u"T1"_s), nullptr);
    ASSERT_NE(t->subtype(u"V009"_s), nullptr);
    EXPECT_EQ(t->subtype(u"V009"_s)->parentTaxType, u"T1"_s);
    ASSERT_NE(t->unit(u"EA"_s), nullptr);
    EXPECT_EQ(t->unit(u"EA"_s)->description(u"ar"), u"قطعة"_s); // from the Arabic names
    ASSERT_NE(t->currency(u"EGP"_s), nullptr);
    ASSERT_NE(t->country(u"EG"_s), nullptr);
    EXPECT_EQ(t->country(u"EG"_s)->description(u"ar"), u"مصر"_s);
    // The answer depends on the pair, not on the tax type alone: under T7, Ent02 is a fixed amount
    // and Ent01 is not.
    EXPECT_TRUE(t->isFixedAmount(u"T3"_s, u"Tbl02"_s));
    EXPECT_FALSE(t->isFixedAmount(u"T1"_s, u"V009"_s));
    EXPECT_TRUE(t->isFixedAmount(u"T7"_s, u"Ent02"_s));
    EXPECT_FALSE(t->isFixedAmount(u"T7"_s, u"Ent01"_s));
    // Every currency has an Arabic name, from its own row or from the names file.
    for (const CodeEntry &c : t->currencies())
        EXPECT_TRUE(c.descAr.has_value()) << c.code.toStdString();
}

// A name says each of its bracketed parts once: the authority's list has "each (ST) ( ST )".
TEST(AssetCodeTableRepository, ShippedNamesSayEachBracketedPartOnce)
{
    const auto t = load(shippedDir());
    // Matches a bracket pair with no bracket inside it, so of nested brackets just the innermost
    // pair is captured.
    static const QRegularExpression bracketed(u"\\(([^()]*)\\)"_s);
    for (const QList<CodeEntry> *table : {&t->unitTypes(), &t->activities(), &t->countries(), &t->currencies(),
                                          &t->weightUnitTypes()}) {
        for (const CodeEntry &entry : *table) {
            // A missing Arabic name becomes an empty text, which has no bracketed parts and
            // passes.
            for (const QString &name : {entry.descEn, entry.descAr.value_or(QString())}) {
                QStringList parts;
                for (auto it = bracketed.globalMatch(name); it.hasNext();)
                    parts << it.next().captured(1).trimmed();
                // removeDuplicates returns how many entries it removed. For "each (ST) ( ST )" the
                // trimmed parts are ST and ST, so it would return 1 and fail; the trimming is what
                // makes the two equal.
                EXPECT_EQ(parts.removeDuplicates(), 0) << entry.code.toStdString() << ": " << name.toStdString();
            }
        }
    }
    EXPECT_EQ(t->unit(u"EA"_s)->description(u"en"), u"each (ST)"_s);
}

// Checks the link in both directions: a subtype must name a known tax type, and a tax type must
// have at least one subtype.
TEST(AssetCodeTableRepository, ShippedSubtypesAgreeWithTheirTaxTypes)
{
    const auto t = load(shippedDir());
    for (const TaxSubtypeInfo &s : t->subtypes()) {
        const TaxTypeInfo *type = t->taxType(s.parentTaxType);
        ASSERT_NE(type, nullptr) << s.code.toStdString();
        // A type that fixes its own calculation must share it with its subtypes. A bySubtype type
        // sets none, so its subtypes may differ and are checked in the second loop.
        if (type->calculation != TaxCalculation::bySubtype) {
            EXPECT_EQ(s.calculation, type->calculation) << s.code.toStdString();
        }
    }
    for (const TaxTypeInfo &type : t->taxTypes()) {
        const auto subtypes = t->subtypesOf(type.code);
        EXPECT_FALSE(subtypes.isEmpty()) << type.code.toStdString();
        if (type.calculation == TaxCalculation::bySubtype) {
            // A type left to its subtypes offers both a rate and an amount.
            const bool hasRate = std::any_of(subtypes.cbegin(), subtypes.cend(),
                                             [](const auto &s) { return s.calculation == TaxCalculation::percentage; });
            const bool hasAmount = std::any_of(subtypes.cbegin(), subtypes.cend(), [](const auto &s) {
                return s.calculation == TaxCalculation::fixedAmount;
            });
            EXPECT_TRUE(hasRate && hasAmount) << type.code.toStdString();
        }
    }
}

TEST(AssetCodeTableRepository, FailsNamingTheFileThatIsMissingOrOfTheWrongKind)
{
    // An absent content removes the file, while QByteArray() leaves it in place with zero bytes;
    // the two are separate cases. Both wrong-kind cases are valid JSON, so they fail on the
    // top-level type: the names file must be an object and the tables arrays.
    const struct
    {
        const char *what;
        QString file;
        std::optional<QByteArray> content; // none: the file is removed
    } cases[] = {
        {"missing table", u"unit_types.json"_s, std::nullopt},
        {"missing names", u"arabic_names.json"_s, std::nullopt},
        {"object instead of array", u"country_codes.json"_s, QByteArray("{}")},
        {"array instead of object", u"arabic_names.json"_s, QByteArray("[]")},
        {"not JSON", u"tax_types.json"_s, QByteArray("[{\"code\":")},
        {"empty file", u"weight_unit_types.json"_s, QByteArray()},
    };
    for (const auto &c : cases) {
        // A fresh copy per case leaves exactly one bad file, so the path in the error can only be
        // the one this case touched.
        ShippedCopy copy;
        if (c.content) {
            copy.write(c.file, *c.content);
        } else {
            ASSERT_TRUE(QFile::remove(copy.file(c.file)));
        }
        try {
            (void)load(copy.path());
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const JsonFormatError &e) {
            // For a fault of the whole file, the field is its full path in the temporary folder,
            // not the bare file name.
            EXPECT_EQ(e.field(), copy.file(c.file)) << c.what;
        }
    }
}

TEST(AssetCodeTableRepository, PassesOnTheRowThatTheTablesRefuse)
{
    ShippedCopy copy;
    // The first row is complete and the second lacks its code. Rows count from 0, so the error
    // names currency_codes[1].code, with the table's name in place of the file path.
    copy.write(u"currency_codes.json"_s, R"([{"code":"EGP","descEn":"Pound"},{"descEn":"No code"}])");
    try {
        (void)load(copy.path());
        ADD_FAILURE() << "loaded";
    } catch (const JsonFormatError &e) {
        EXPECT_EQ(e.field(), u"currency_codes[1].code"_s);
    }
}

TEST(AssetCodeTableRepository, AcceptsAFileThatStartsWithAByteOrderMark)
{
    ShippedCopy copy;
    // The three leading bytes are the UTF-8 byte order mark. The single row replaces the shipped
    // nine, so a size of 1 proves that this content was read.
    copy.write(u"weight_unit_types.json"_s, "\xEF\xBB\xBF[{\"code\":\"KGM\",\"descEn\":\"Kilogram\"}]");
    EXPECT_EQ(load(copy.path())->weightUnitTypes().size(), 1);
}
