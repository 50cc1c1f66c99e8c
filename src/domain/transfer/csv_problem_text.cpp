/*
 * Words the problems found in a CSV file in English or Arabic, and counts the records of an import
 * preview. describeCsvProblem resolves the column's name, lets sentence choose the wording by
 * problem kind, and puts the line number in front. Text taken from the file passes through raw on
 * the way, so that it keeps its direction inside Arabic. PreviewCounts::of sorts items into
 * skipped, faulty and ready, with hasErrors deciding between the last two.
 */
#include "domain/transfer/csv_problem_text.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// A value from the file inside an Arabic sentence reads in its own direction: "(2026-12-24)"
// or a Latin column key would otherwise be reordered by the Arabic around it.
QString raw(bool en, const QString &text)
{
    // U+2068 opens an isolate that takes its direction from its own first strong character, and
    // U+2069 closes it. A Latin key thus reads left to right and an Arabic header right to left.
    // Empty text gets no marks, so it stays empty.
    return en || text.isEmpty() ? text : u'\u2068' + text + u'\u2069';
}

QString columnName(const CsvProblem &problem, const QHash<QString, CsvColumn> &columns, bool arabicHeaders)
{
    // Problems of the whole file or record may name no column. Their sentences don't use the name,
    // so an empty one does no harm.
    if (!problem.column)
        return {};
    const auto found = columns.constFind(*problem.column);
    if (found == columns.cend())
        return *problem.column;
    return arabicHeaders ? found->arabicHeader : found->key;
}

// The column must arrive already passed through raw, as describeCsvProblem does. The value and
// hints are wrapped here, once, and the cases below only join the pieces.
QString sentence(bool en, const CsvProblem &problem, const QString &column, AppLanguage language,
                 const IssueWording &describeIssue)
{
    const QString value = raw(en, problem.value.value_or(QString()));
    // The hints are joined before they are wrapped, so the list keeps its order as one piece:
    // "EGS, GS1" stays as it is inside an Arabic sentence.
    const QString hints = raw(en, problem.hints.join(u", "_s));
    // The switch has no default, so a compiler that checks enum switches can point out a new kind
    // that has no wording yet.
    switch (problem.kind) {
    case CsvProblemKind::empty:
        return en ? u"The file has no rows to import"_s : u"لا يحتوي الملف على صفوف للاستيراد"_s;
    case CsvProblemKind::missingColumn:
        return en ? u"The column “"_s + column + u"” is missing"_s : u"العمود «"_s + column + u"» غير موجود"_s;
    case CsvProblemKind::required:
        return column + (en ? u" is required"_s : u" مطلوب"_s);
    case CsvProblemKind::invalidNumber:
        return en ? column + u": “"_s + value + u"” is not a number"_s : column + u": «"_s + value + u"» ليس رقمًا"_s;
    case CsvProblemKind::invalidDate:
        return en ? column + u": “"_s + value + u"” is not a date (use 2026-09-23 or 23/09/2026, optionally with 14:30)"_s
                  : column + u": «"_s + value
                        + u"» ليس تاريخًا (استخدم 2026-09-23 أو 23/09/2026 مع الوقت 14:30 اختياريًا)"_s;
    case CsvProblemKind::invalidChoice:
        return en ? column + u": “"_s + value + u"” is not allowed (use "_s + hints + u")"_s
                  : column + u": القيمة «"_s + value + u"» غير مسموح بها (استخدم "_s + hints + u")"_s;
    case CsvProblemKind::conflict:
        return column
            + (en ? u" differs from its value on the first row of the same record"_s
                  : u" يختلف عن قيمته في الصف الأول للسجل نفسه"_s);
    case CsvProblemKind::duplicate:
        return en ? u"Already here: skipped"_s : u"موجود بالفعل: تم تخطيه"_s;
    case CsvProblemKind::unknownPos:
        return en ? u"No POS with serial “"_s + value + u"” is set up here"_s
                  : u"لا توجد نقطة بيع بالرقم التسلسلي «"_s + value + u"» على هذا الجهاز"_s;
    case CsvProblemKind::futureDate:
        return (en ? u"Dated in the future ("_s : u"مؤرخ في المستقبل ("_s) + value + u")"_s;
    case CsvProblemKind::lateReceipt:
        return en ? u"Older than 24 hours: ETA needs a late-submission request on its portal"_s
                  : u"أقدم من 24 ساعة: تحتاج المصلحة إلى طلب إرسال متأخر على بوابتها"_s;
    case CsvProblemKind::saleNotValidated:
        return en ? u"The sale "_s + value + u" isn't validated by ETA yet"_s
                  : u"لم تتحقق المصلحة من البيع "_s + value + u" بعد"_s;
    case CsvProblemKind::rule:
        // The wording comes from the caller. Calling an empty std::function would throw, so both
        // the issue and the function are tested, and without either the sentence is empty.
        return problem.issue && describeIssue ? describeIssue(*problem.issue, language) : QString();
    case CsvProblemKind::unapprovedCode:
        return value
            + (en ? u" is not one of your approved item codes: ETA will refuse receipts with it"_s
                  : u" ليس من أكواد أصنافك المعتمدة: سترفض المصلحة الإيصالات التي تحتويه"_s);
    case CsvProblemKind::generatedCode:
        if (en)
            return u"No code given: "_s + value + u" was made for it"_s;
        return u"لا يوجد كود: أُنشئ له "_s + value;
    case CsvProblemKind::noCode:
        return en ? u"No item code: it is imported without one. Give it its code before selling it: ETA needs one on every receipt"_s
                  : u"بلا كود صنف: يُستورد بدونه. أضف كوده قبل البيع به، فالمصلحة تطلبه في كل إيصال"_s;
    case CsvProblemKind::unclosedQuote:
        return en ? u"A quoted cell starts here and is never closed: fix its quotes, then import again"_s
                  : u"تبدأ هنا خلية بين علامتي تنصيص لا تُغلق أبدًا: صحّح علامات التنصيص ثم أعد الاستيراد"_s;
    case CsvProblemKind::quotedRecords:
        return en ? u"A quoted cell starts here and runs over lines that look like rows of their own: check its quotes"_s
                  : u"تبدأ هنا خلية بين علامتي تنصيص تمتد على أسطر تبدو صفوفًا مستقلة: راجع علامات التنصيص فيها"_s;
    case CsvProblemKind::utf16:
        return en ? u"The file is UTF-16; save it as CSV in UTF-8."_s
                  : u"الملف بترميز UTF-16؛ احفظه بصيغة CSV بترميز UTF-8."_s;
    case CsvProblemKind::leadingZeros:
        return en ? u"Read as "_s + value + u", the code it had before a spreadsheet dropped its leading zeros"_s
                  : u"قُرئ على أنه "_s + value + u"، وهو الكود قبل أن يحذف برنامج الجداول الأصفار في أوله"_s;
    // The value is a list of column headers already joined into one string, as readTaxes builds
    // it.
    case CsvProblemKind::droppedTaxes:
        return en ? u"Only nine taxes of a line are read; left out: "_s + value
                  : u"تُقرأ تسع ضرائب فقط لكل سطر؛ لم يُقرأ: "_s + value;
    }
    // Reached only by a value that matches no case; such a problem gets empty text.
    return {};
}

} // namespace

QString describeCsvProblem(AppLanguage language, const CsvProblem &problem, const QHash<QString, CsvColumn> &columns,
                           bool arabicHeaders, const IssueWording &describeIssue)
{
    const bool en = language == AppLanguage::en;
    // The column name is isolated here in both header languages, since a key can stand in an
    // Arabic sentence just as an Arabic header can.
    const QString text = sentence(en, problem, raw(en, columnName(problem, columns, arabicHeaders)), language, describeIssue);
    if (!problem.line)
        return text;
    return (en ? u"Line "_s : u"السطر "_s) + QString::number(*problem.line) + u": "_s + text;
}

bool PreviewItem::hasErrors() const
{
    // Without problems any_of gives false, so an item with an empty list counts as ready.
    return std::any_of(problems.begin(), problems.end(), [](const CsvProblem &p) { return !p.warning; });
}

PreviewCounts PreviewCounts::of(const QList<PreviewItem> &items)
{
    PreviewCounts counts;
    for (const PreviewItem &item : items) {
        // Skipped is tested first: a skipped item that also has errors is counted once, as
        // skipped. Each item lands in exactly one count, so the three add up to the number of
        // items.
        if (item.skipped)
            ++counts.skipped;
        else if (item.hasErrors())
            ++counts.withProblems;
        else
            ++counts.ready;
    }
    return counts;
}

} // namespace ravlo
