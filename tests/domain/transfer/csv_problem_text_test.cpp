/*
 * Checks the sentences that tell a user about CSV problems, in English and Arabic, and the counts
 * shown for a preview. describe() supplies a small fixed column table and a stub for rule issues,
 * so a text depends only on the problem, the language and the choice of headers.
 */
#include "domain/transfer/csv_problem_text.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

const QHash<QString, CsvColumn> kColumns = {
    {u"receiver_type"_s, {u"receiver_type"_s, u"نوع المستلم"_s}},
    {u"internal_id"_s, {u"internal_id"_s, u"الرقم الداخلي"_s, true}},
};

// Puts the issue's path into its answer, so a test can see that the given function was called with
// the right issue.
QString stubIssue(const ValidationIssue &issue, AppLanguage language)
{
    return (language == AppLanguage::en ? u"issue "_s : u"مشكلة "_s) + issue.path;
}

QString describe(AppLanguage language, const CsvProblem &problem, bool arabicHeaders)
{
    return describeCsvProblem(language, problem, kColumns, arabicHeaders, stubIssue);
}

} // namespace

TEST(CsvProblemText, EveryKindHasASentenceInBothLanguages)
{
    // Relies on leadingZeros being the last kind: one added after it is not covered until this
    // bound moves.
    for (int k = 0; k <= int(CsvProblemKind::leadingZeros); ++k) {
        // Column, value and issue are all filled, so each kind finds whatever its sentence uses.
        CsvProblem problem{.kind = CsvProblemKind(k), .column = u"internal_id"_s, .value = u"v"_s};
        problem.issue = ValidationIssue{.path = u"receiver.name"_s, .params = {}};
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
            const QString text = describe(language, problem, language == AppLanguage::ar);
            EXPECT_FALSE(text.isEmpty()) << "kind " << k;
            // An Arabic text equal to the English one would mean a missing translation.
            EXPECT_NE(text, describe(language == AppLanguage::en ? AppLanguage::ar : AppLanguage::en, problem, false))
                << "kind " << k;
        }
    }
}

TEST(CsvProblemText, NamesColumnsByArabicHeaderKeyOrBareKey)
{
    const CsvProblem missing{.kind = CsvProblemKind::missingColumn, .column = u"internal_id"_s};
    EXPECT_EQ(describe(AppLanguage::ar, missing, true), u"العمود «\u2068الرقم الداخلي\u2069» غير موجود"_s);
    EXPECT_EQ(describe(AppLanguage::en, missing, false), u"The column “internal_id” is missing"_s);
    // tax9_type is not in the column table, so its bare key is used even with Arabic headers. The
    // problem before it has no line, and so no line prefix.
    const CsvProblem unknown{.kind = CsvProblemKind::required, .line = 4, .column = u"tax9_type"_s};
    EXPECT_EQ(describe(AppLanguage::ar, unknown, true), u"السطر 4: \u2068tax9_type\u2069 مطلوب"_s);
    EXPECT_EQ(describe(AppLanguage::en, unknown, false), u"Line 4: tax9_type is required"_s);
}

TEST(CsvProblemText, JoinsHintsAndWordsRuleIssuesThroughTheGivenFunction)
{
    const CsvProblem choice{.kind = CsvProblemKind::invalidChoice, .line = 7, .column = u"receiver_type"_s,
                            .value = u"X"_s, .hints = {u"B"_s, u"P"_s, u"F"_s}};
    EXPECT_EQ(describe(AppLanguage::en, choice, false), u"Line 7: receiver_type: “X” is not allowed (use B, P, F)"_s);
    // In Arabic the joined hints sit inside one pair of isolate marks, so B, P, F keeps its
    // left-to-right order as a whole.
    EXPECT_EQ(describe(AppLanguage::ar, choice, true),
              u"السطر 7: \u2068نوع المستلم\u2069: القيمة «\u2068X\u2069» غير مسموح بها (استخدم \u2068B, P, F\u2069)"_s);

    // A rule problem without an issue still gives its line prefix, with nothing after it.
    CsvProblem rule{.kind = CsvProblemKind::rule, .line = 2};
    EXPECT_EQ(describe(AppLanguage::en, rule, false), u"Line 2: "_s);
    rule.issue = ValidationIssue{.path = u"receiver.id"_s, .params = {}};
    EXPECT_EQ(describe(AppLanguage::ar, rule, true), u"السطر 2: مشكلة receiver.id"_s);
    EXPECT_EQ(describe(AppLanguage::en, CsvProblem{.kind = CsvProblemKind::empty}, false),
              u"The file has no rows to import"_s);
}

// Values from the file keep their own order inside Arabic sentences; English ones are as typed.
TEST(CsvProblemText, IsolatesTheFilesValuesInArabicSentences)
{
    const CsvProblem future{.kind = CsvProblemKind::futureDate, .line = 5, .value = u"2026-12-24"_s};
    EXPECT_EQ(describe(AppLanguage::ar, future, true), u"السطر 5: مؤرخ في المستقبل (\u20682026-12-24\u2069)"_s);
    EXPECT_EQ(describe(AppLanguage::en, future, false), u"Line 5: Dated in the future (2026-12-24)"_s);
    // The value is isolated even where it opens the sentence, since Latin text there could
    // otherwise turn the direction of the whole line.
    const CsvProblem code{.kind = CsvProblemKind::unapprovedCode, .value = u"EG-100200300-1"_s};
    EXPECT_TRUE(describe(AppLanguage::ar, code, true).startsWith(u"\u2068EG-100200300-1\u2069 ليس"_s));
}

TEST(PreviewCountsTest, WarningsLeaveARecordReadyAndSkippingWins)
{
    const CsvProblem warning{.kind = CsvProblemKind::lateReceipt, .warning = true};
    const CsvProblem error{.kind = CsvProblemKind::required};
    const QList<PreviewItem> items = {
        {.title = u"ready"_s},
        {.title = u"warned"_s, .problems = {warning}},
        {.title = u"faulty"_s, .problems = {warning, error}},
        {.title = u"skipped with an error"_s, .problems = {error}, .skipped = true},
    };
    EXPECT_FALSE(items[1].hasErrors());
    EXPECT_TRUE(items[2].hasErrors());
    // The counts are ready, faulty and skipped. The warned item counts as ready, giving 2, and the
    // skipped one with an error counts only as skipped, so each item is counted once.
    EXPECT_EQ(PreviewCounts::of(items), (PreviewCounts{2, 1, 1}));
    EXPECT_EQ(PreviewCounts::of({{.skipped = true}, {.skipped = true}}), (PreviewCounts{0, 0, 2}));
}
