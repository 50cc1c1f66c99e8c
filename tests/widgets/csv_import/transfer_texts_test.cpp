/*
 * Checks the wording the transfer flows show: Arabic count messages at the numbers where their
 * grammar changes, and the lines that sum up a submission run. Both tests take a language instance
 * directly and call plain functions, so no window or stored data is involved.
 */
#include "core/errors/failure.h"
#include "l10n/app_localizations.h"
#include "presentation/features/csv_import/view/invoice_flows.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

TEST(TransferTexts, ArabicCountsTakeTheirTwoFewAndManyForms)
{
    // Taken from the Arabic instance itself, so the result does not depend on the language active
    // in the application.
    const AppLocalizations &ar = AppLocalizationsAr::instance();
    struct Case
    {
        const char *name;
        // Wrapping each message in a function with one signature lets a single table cover them
        // all.
        std::function<QString(qint64)> text;
        // Arabic writes two as a dual noun with no digit, 3 to 10 with a plural and 11 to 99 with
        // a singular. The verb can change as well: productsAdded has a feminine verb at 3 and a
        // masculine one at 11.
        QString two, three, eleven;
    };
    for (const Case &c : {
             Case{"importInvoicesAction", [&ar](qint64 n) { return ar.importInvoicesAction(n); }, u"استيراد فاتورتين"_s,
                  u"استيراد 3 فواتير"_s, u"استيراد 11 فاتورة"_s},
             Case{"invoicesImported", [&ar](qint64 n) { return ar.invoicesImported(n); }, u"استُوردت فاتورتان كمسودتين"_s,
                  u"استُوردت 3 فواتير كمسودات"_s, u"استُوردت 11 فاتورة كمسودات"_s},
             Case{"importReceiptsAction", [&ar](qint64 n) { return ar.importReceiptsAction(n); }, u"إصدار إيصالين"_s,
                  u"إصدار 3 إيصالات"_s, u"إصدار 11 إيصالًا"_s},
             Case{"receiptsIssued", [&ar](qint64 n) { return ar.receiptsIssued(n); },
                  u"صدر إيصالان وأُضيفا إلى قائمة الإرسال"_s, u"صدرت 3 إيصالات وأُضيفت إلى قائمة الإرسال"_s,
                  u"صدر 11 إيصالًا وأُضيفت إلى قائمة الإرسال"_s},
             Case{"importProductsAction", [&ar](qint64 n) { return ar.importProductsAction(n); }, u"استيراد منتجين"_s,
                  u"استيراد 3 منتجات"_s, u"استيراد 11 منتجًا"_s},
             Case{"productsAdded", [&ar](qint64 n) { return ar.productsAdded(n); }, u"أُضيف منتجان"_s,
                  u"أُضيفت 3 منتجات"_s, u"أُضيف 11 منتجًا"_s},
             Case{"categoriesCreated", [&ar](qint64 n) { return ar.categoriesCreated(n); }, u"أُنشئت فئتان"_s,
                  u"أُنشئت 3 فئات"_s, u"أُنشئت 11 فئة"_s},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(2), c.two);
        EXPECT_EQ(c.text(3), c.three);
        EXPECT_EQ(c.text(11), c.eleven);
    }
}

TEST(TransferTexts, ASubmissionReportNamesTenOfTheDraftsARuleStoppedAndEndsWithWhatStoppedIt)
{
    SubmissionRunReport report;
    report.accepted = 3;
    report.rejected = 1;
    // The count and the list of ids are separate: 12 drafts were held back, but only the first
    // shownIds of them, INV-1 to INV-10, are named in the line.
    report.notSent = 12;
    for (int i = 1; i <= SubmissionRunReport::shownIds; ++i)
        report.notSentIds.append(u"INV-%1"_s.arg(i));
    report.failure = std::make_shared<NetworkFailure>(NetworkProblem::offline, u"offline"_s);
    const QStringList lines = submissionReportLines(AppLocalizationsEn::instance(), report);
    // One line each for accepted, refused, not sent and the failure. The order is fixed, and the
    // size is asserted first because the lines are then read by index.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], u"Accepted by ETA: 3 (validation follows)"_s);
    EXPECT_EQ(lines[1], u"Refused by ETA: 1 (see the drafts)"_s);
    EXPECT_EQ(lines[2], u"Not sent because a rule fails: 12 (INV-1, INV-2, INV-3, INV-4, INV-5, INV-6, INV-7, INV-8, "
                        "INV-9, INV-10)"_s);
    // Only the start and the end are compared; the words between them come from the failure and
    // may vary.
    EXPECT_TRUE(lines[3].startsWith(u"Stopped: "_s));
    EXPECT_TRUE(lines[3].endsWith(u" The remaining drafts were not sent."_s));

    // Nothing refused and nothing stopped: only the accepted line.
    EXPECT_EQ(submissionReportLines(AppLocalizationsAr::instance(), SubmissionRunReport{}),
              QStringList{u"قبلتها المصلحة: 0 (يتبع ذلك التحقق منها)"_s});
}

} // namespace
} // namespace ravlo::test
