/*
 * Runs ProductTransfer against a real database and a fake authority, along its two paths:
 * importing products from CSV, and requesting item codes for products. An import goes from
 * startImport, through reading the rows with that start, to save, which also tells which codes
 * could be requested. A code request goes from startCodeRequest, through the edited sheet rows, to
 * finishCodeRequest, while requestCodeRows sends rows directly. The fixture's listed, refused and
 * failFromCall steer what the authority answers, and list() has to follow a change to listed in
 * these tests.
 */
#include "data/transfer/code_request_fixture.h"

#include "core/errors/failure.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kProductHeader = u"item_code,internal_code,name,name_ar,category,price\n"_s;

class ProductTransferTest : public CodeRequestTest
{
protected:
    ProductCsvImport readFile(const ProductImportStart &start, const QString &rows)
    {
        // The start carries the codes known when the import began, so the same rows can yield
        // different problems with a different start.
        return start.read(Csv::parse(QString(kProductHeader + rows)), ProductCodeChoices{});
    }

    static bool has(const ProductCsvImport &import, CsvProblemKind kind)
    {
        for (const ImportedProduct &p : import.products)
            for (const CsvProblem &problem : p.problems)
                if (problem.kind == kind)
                    return true;
        return false;
    }

    QStringList ids(const QList<Product> &products)
    {
        QStringList out;
        for (const Product &p : products)
            out.append(p.id);
        return out;
    }
};

TEST_F(ProductTransferTest, AnImportCountsNewAndUpdatedProductsAndTheCategoryItCreated)
{
    runTask(catalog()->saveProducts({product(u"p1"_s, code(1)), product(u"p2"_s, code(2))}));
    ProductTransfer::Inputs in = inputs();
    // Switched off so that the outcome depends on the catalogue alone.
    in.erpConnected = false;
    const ProductTransfer transfer(in, clock);

    const ProductImportStart start = runTask(transfer.startImport());
    QString rows;
    // Codes 1 and 2 already belong to p1 and p2, so five rows give 2 updates and 3 additions. All
    // five name the category Drinks, which must be created once and not per row.
    for (int n = 1; n <= 5; ++n)
        rows += code(n) + u","_s + QString::number(n) + u",Tea "_s + QString::number(n) + u",شاي,Drinks,10\n"_s;
    const ProductImportOutcome outcome = runTask(transfer.save(start, readFile(start, rows)));

    EXPECT_EQ(outcome.saved.added, 3);
    EXPECT_EQ(outcome.saved.updated, 2);
    EXPECT_EQ(outcome.saved.categories, 1);
    EXPECT_EQ(runTask(catalog()->products()).size(), 5);
    EXPECT_EQ(runTask(catalog()->categories()).size(), 1);
    // Without a connection nothing is offered for request.
    EXPECT_TRUE(outcome.toRequest.isEmpty());
}

TEST_F(ProductTransferTest, TheCodeChecksNeedCompleteCredentialsAndARequestListThatLoads)
{
    listed = {{code(1), u"Approved"_s}};
    list();
    // The authority lists just the first code as approved, so the second row is the one that can
    // be found unapproved.
    const QString rows = code(1) + u",,Tea,شاي,,\n"_s + code(2) + u",,Coffee,قهوة,,\n"_s;

    ProductTransfer::Inputs offline = inputs();
    offline.erpConnected = false;
    const ProductImportStart without = runTask(ProductTransfer(offline, clock).startImport());
    // No value means that the check is off, which differs from a list without entries: the
    // unlisted second code raises no problem here.
    EXPECT_FALSE(without.approvedCodes);
    EXPECT_FALSE(has(readFile(without, rows), CsvProblemKind::unapprovedCode));
    EXPECT_TRUE(runTask(ProductTransfer(offline, clock).save(without, readFile(without, rows))).toRequest.isEmpty());

    const ProductTransfer connected(inputs(), clock);
    const ProductImportStart with = runTask(connected.startImport());
    ASSERT_TRUE(with.approvedCodes);
    EXPECT_EQ(*with.approvedCodes, QStringList{code(1)});
    EXPECT_TRUE(has(readFile(with, rows), CsvProblemKind::unapprovedCode));
    // The unapproved code does not keep its product from being saved: the same save offers it for
    // request, while the approved one is left out.
    const ProductImportOutcome outcome = runTask(connected.save(with, readFile(with, rows)));
    ASSERT_EQ(outcome.toRequest.size(), 1);
    EXPECT_EQ(outcome.toRequest[0].itemCode, code(2));

    // A list that cannot be read turns the checks off.
    api.setReply(Endpoint::myCodeRequests, FakeReply::json(500, Json::object()));
    // Uses a repository created after the failing reply was set, so its start has to manage
    // without the list; the import still starts instead of throwing.
    ProductTransfer::Inputs failing = inputs();
    failing.codes = std::make_shared<CodeRepositoryImpl>(db(), client, u"other"_s, clock);
    const ProductImportStart off = runTask(ProductTransfer(failing, clock).startImport());
    EXPECT_FALSE(off.approvedCodes);
    EXPECT_TRUE(off.requestedCodes.isEmpty());
}

TEST_F(ProductTransferTest, OnlyOwnCodesNeverRequestedAreOfferedEachOnce)
{
    const QList<Product> products = {
        product(u"own"_s, code(1)),         product(u"gs1"_s, u"6221234567890"_s),
        product(u"other"_s, u"EG-999999999-1"_s), product(u"twin"_s, code(1).toLower()),
        product(u"asked"_s, code(2)),       product(u"blank"_s, QString()),
    };
    // Just own remains. The twin has the same code in lower case and counts as a repeat, and asked
    // is dropped although its code is passed in lower case, so both comparisons ignore case. The
    // codes of gs1 and other are not of this RIN, and blank has none.
    EXPECT_EQ(ids(ProductTransfer::unrequested(products, kRin, {code(2).toLower()})), QStringList{u"own"_s});
}

TEST_F(ProductTransferTest, ARequestNeedsARinFromSomeSource)
{
    runTask(catalog()->saveProducts({product(u"p1"_s, code(1))}));
    ProductTransfer::Inputs in = inputs();
    // With the direct RIN gone, the profile of this device is the one source left, and it has no
    // RIN yet.
    in.ownRin.reset();
    in.pos = pos();
    PosProfile here;
    here.serial = u"POS-1"_s;
    here.thisDevice = true;
    runTask(pos()->save(here));

    const ProductCodeRequestStart none = runTask(ProductTransfer(in, clock).startCodeRequest());
    EXPECT_EQ(none.outcome, ProductCodeRequestStart::Outcome::noRin);
    // The missing RIN ends the start before the authority is asked for its list of requests.
    EXPECT_TRUE(authority.requests(u"/api/v1.0/codetypes/requests/my"_s).isEmpty());

    // Padded with spaces on purpose: the rules below must hold the trimmed RIN.
    here.rin = u" "_s + kRin + u" "_s;
    runTask(pos()->save(here));
    const ProductCodeRequestStart sheet = runTask(ProductTransfer(in, clock).startCodeRequest());
    EXPECT_EQ(sheet.outcome, ProductCodeRequestStart::Outcome::sheet);
    ASSERT_EQ(sheet.rows.size(), 1);
    EXPECT_EQ(sheet.rows[0].key, u"p1"_s);
    EXPECT_EQ(sheet.rows[0].parentCode, u"10000043"_s);
    EXPECT_EQ(sheet.rules.rin, kRin);
    // The counter stands at one after both starts together, the refused one and the one that gave
    // a sheet.
    EXPECT_EQ(codesChanged, 1);

    // Once the only product's code is in the list, even as merely submitted, there is no row left
    // to offer, which is reported as its own outcome and not as an empty sheet.
    listed = {{code(1), u"Submitted"_s}};
    list();
    EXPECT_EQ(runTask(ProductTransfer(in, clock).startCodeRequest()).outcome,
              ProductCodeRequestStart::Outcome::allRequested);
}

TEST_F(ProductTransferTest, BlankNamesAreTakenFromTheRequestedRows)
{
    // The Arabic name of p1 is a single space, which has to count as blank; p2 has a real one.
    const QList<Product> products = {product(u"p1"_s, code(1), u"Tea"_s, u" "_s),
                                     product(u"p2"_s, code(2), u"Coffee"_s, u"قهوة"_s)};
    runTask(catalog()->saveProducts(products));
    const ProductTransfer transfer(inputs(), clock);
    const ProductCodeRequestStart start = runTask(transfer.startCodeRequest());
    ASSERT_EQ(start.rows.size(), 2);

    // The sheet lists the catalogue by English name: Coffee, then Tea.
    QList<CodeSheetRow> requested = start.rows;
    ASSERT_EQ(requested[1].key, u"p1"_s);
    requested[1].nameAr = u" شاي أخضر "_s;
    // A different name for p2, which already has one, so that overwriting would show.
    requested[0].nameAr = u"بن"_s;
    // The result is 2 although only one name gets filled in, so it does not count changed names.
    EXPECT_EQ(runTask(transfer.finishCodeRequest(start.products, requested)), 2);

    QHash<QString, Product> stored;
    for (const Product &p : runTask(catalog()->products()))
        stored.insert(p.id, p);
    // The name typed in the sheet is stored without its outer spaces, and p2 keeps its own.
    EXPECT_EQ(stored[u"p1"_s].nameAr, u"شاي أخضر"_s);
    EXPECT_EQ(stored[u"p2"_s].nameAr, u"قهوة"_s);
}

TEST_F(ProductTransferTest, ARefusedRowIsReportedAndOnlyTheOthersBecomeProducts)
{
    refused = {code(2)};
    // The caller keeps a share of the tally and reads it once the task has ended.
    auto tally = std::make_shared<ProductTally>();
    const CodeRowsOutcome outcome = runTask(ProductTransfer(inputs(), clock).requestCodeRows(
        {row(u"a"_s, code(1), u"5"_s), row(u"b"_s, code(2), u"6"_s), row(u"c"_s, code(3), u"7"_s)}, true, tally));

    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_EQ(outcome.failures[0].first, u"b"_s);
    EXPECT_EQ(outcome.failures[0].second->typeName(), u"RequestRejectedFailure"_s);
    // One refused row does not stop the run: a and c count as requested, and stopped stays empty.
    EXPECT_EQ(outcome.requested, (QStringList{u"a"_s, u"c"_s}));
    EXPECT_FALSE(outcome.stopped);
    QStringList codes;
    for (const Product &p : runTask(catalog()->products()))
        codes.append(p.itemCode);
    codes.sort();
    EXPECT_EQ(codes, (QStringList{code(1), code(3)}));
    EXPECT_EQ(*tally, (ProductTally{.added = 2}));
}

TEST_F(ProductTransferTest, WhenALaterChunkFailsTheRowsAlreadySentAreRequestedAndBecomeProducts)
{
    // The first call succeeds and the second fails. Of 25 rows the first call takes 20, so k21 to
    // k25 are in the one that fails.
    failFromCall = 2;
    QList<CodeSheetRow> rows;
    for (int n = 1; n <= 25; ++n)
        rows.append(row(u"k"_s + QString::number(n), code(n), u"1"_s));

    const CodeRowsOutcome outcome = runTask(ProductTransfer(inputs(), clock).requestCodeRows(rows, true));

    ASSERT_TRUE(outcome.stopped);
    // Rethrown to check the type, since an exception pointer does not show it otherwise.
    EXPECT_THROW(std::rethrow_exception(outcome.stopped), AuthFailure);
    EXPECT_EQ(outcome.requested.size(), 20);
    EXPECT_EQ(outcome.requested.first(), u"k1"_s);
    EXPECT_EQ(outcome.requested.last(), u"k20"_s);
    // The failure of a whole call is reported in stopped, not row by row, so the last five rows
    // appear in neither list.
    EXPECT_TRUE(outcome.failures.isEmpty());
    // Products exist for exactly the rows that went through, so the work of the first call
    // survives the failure of the second.
    EXPECT_EQ(runTask(catalog()->products()).size(), 20);
}

} // namespace
} // namespace ravlo::test
