/*
 * Exercises DocumentSection on a hosted editor and checks that what is typed, picked or chosen in
 * its fields reaches the draft in the right form. Results are read from draft(), from the editor's
 * touched set and, for the delayed save, from the stored record. A test either opens a new
 * document or has openStored write a draft and open it by id. Where a pick or choice has to work
 * its way through the widgets, processEvents() runs before the checks.
 */
#include "widgets/invoice_editor/section_fixture.h"

#include "presentation/features/invoice_editor/view/document_section.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/date_time_fields.h"
#include "presentation/widgets/form_detail.h"
#include "presentation/widgets/segmented_choice.h"
#include "support/scoped_time_zone.h"
#include "support/time_scale.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimeEdit>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class DocumentSectionTest : public SectionTest
{
protected:
    DocumentSection *openSection(const EditorArgs &a = EditorArgs::create())
    {
        saveProfile();
        return host(new DocumentSection, a);
    }
    // A stored draft of the type and version, opened.
    DocumentSection *openStored(DocumentTypeCode type, const QString &version, DraftStatus status = DraftStatus::draft)
    {
        InvoiceDraft d;
        d.id = u"stored-1"_s;
        d.documentType = type;
        d.documentVersion = version;
        d.internalId = u"INV-1"_s;
        LineDraft line;
        line.id = u"l1"_s;
        d.lines = {line};
        // The draft has to be in the store before the editor opens, because the arguments carry
        // only its id.
        store(d, status);
        return openSection(EditorArgs::existing(d.id));
    }
};

TEST_F(DocumentSectionTest, TypedInternalIdIsStoredAtOnceAndWritten800MsLater)
{
    DocumentSection *s = openSection();
    const QString id = draft().id;
    clear(s->internalIdField()->lineEdit());
    QElapsedTimer clock;
    type(s->internalIdField()->lineEdit(), u"INV-77"_s);
    // Started after the last key, so the measured time can come out slightly shorter than the real
    // delay. The lower bound of 750 below leaves 50 ms for that.
    clock.start();
    EXPECT_EQ(draft().internalId, u"INV-77"_s);
    EXPECT_TRUE(state(editor).touched.contains(u"internalId"_s));
    QTest::qWait(500);
    // A new draft may have no record yet, and that counts as not written, just like a record that
    // still holds another number.
    const auto early = stored(id);
    EXPECT_TRUE(!early || early->draft.internalId != u"INV-77"_s) << "written before the 800 ms";
    ASSERT_TRUE(test::waitUntil([&] {
        const auto record = stored(id);
        return record && record->draft.internalId == u"INV-77"_s;
    }, 3000));
    EXPECT_GE(clock.elapsed(), 750);
    // The field keeps what was typed; the Generate action replaces it with a fresh suggestion.
    EXPECT_EQ(s->internalIdField()->text(), u"INV-77"_s);
    blur();
    s->generateAction()->trigger();
    // The wait allows for a suggestion that arrives after trigger() has returned. The field then
    // has to show it in place of the typed number.
    ASSERT_TRUE(test::waitUntil([&] { return draft().internalId != u"INV-77"_s; }, 3000));
    EXPECT_EQ(s->internalIdField()->text(), draft().internalId);
}

TEST_F(DocumentSectionTest, ExportInvoiceStoredAt09ShowsItsVersionErrorUntouched)
{
    DocumentSection *s = openStored(DocumentTypeCode::exportInvoice, u"0.9"_s);
    SegmentedChoice *choice = s->versionField()->choice();
    ASSERT_EQ(choice->count(), 1);
    EXPECT_EQ(choice->segmentButton(0)->text(), u"1.0"_s);
    // An export invoice offers 1.0 alone, so the stored 0.9 matches no segment and the index is
    // -1. The error shows although no field was touched, since the user would otherwise see an
    // empty choice without a reason.
    EXPECT_EQ(choice->selectedIndex(), -1);
    EXPECT_TRUE(state(editor).touched.isEmpty());
    EXPECT_TRUE(s->versionField()->shell()->lineIsError());
    EXPECT_FALSE(s->versionField()->shell()->lineText().isEmpty());

    // Choosing 1.0 stores it, touching the version; the line then explains the version.
    look(false);
    choice->segmentButton(0)->click();
    QApplication::processEvents();
    EXPECT_EQ(draft().documentVersion, u"1.0"_s);
    EXPECT_TRUE(state(editor).touched.contains(u"documentVersion"_s));
    EXPECT_EQ(choice->selectedIndex(), 0);
}

TEST_F(DocumentSectionTest, VersionHintFollowsTheChosenVersion)
{
    look(false);
    DocumentSection *s = openSection();
    edit([](InvoiceDraft d) {
        d.documentVersion = u"0.9"_s;
        return d;
    });
    // This document offers two versions where the export invoice has one, so 0.9 is a valid choice
    // and the field's line carries a hint instead of an error.
    ASSERT_EQ(s->versionField()->choice()->count(), 2);
    EXPECT_FALSE(s->versionField()->shell()->lineIsError());
    EXPECT_EQ(s->versionField()->shell()->lineText(), u"0.9 · no signature (pre-production)"_s);
}

TEST_F(DocumentSectionTest, ReferencesAreSplitTrimmedAndUpperCased)
{
    DocumentSection *s = openSection(EditorArgs::create(DocumentTypeCode::creditNote));
    ASSERT_FALSE(s->referencesField()->isHidden());
    // The list is parsed while typing, before any blur(). The double space and the comma at the
    // end add no empty entries, and the field's own text is compared with the tidy form only after
    // blur().
    type(s->referencesField()->lineEdit(), u"abc, def  ghi,"_s);
    EXPECT_EQ(draft().references, (QStringList{u"ABC"_s, u"DEF"_s, u"GHI"_s}));
    blur();
    EXPECT_TRUE(state(editor).touched.contains(u"references"_s));
    EXPECT_EQ(s->referencesField()->text(), u"ABC, DEF, GHI"_s);
    clear(s->referencesField()->lineEdit());
    EXPECT_TRUE(draft().references.isEmpty());

    // An invoice has no references: the field goes and the list is emptied.
    type(s->referencesField()->lineEdit(), u"abc"_s);
    blur();
    // Index 0 is the invoice, as the next check confirms. The list in the draft must be emptied as
    // well as the field hidden, or ABC would stay in the invoice unseen.
    s->typeField()->choose(0);
    QApplication::processEvents();
    EXPECT_EQ(draft().documentType, DocumentTypeCode::invoice);
    EXPECT_TRUE(s->referencesField()->isHidden());
    EXPECT_TRUE(draft().references.isEmpty());
}

TEST_F(DocumentSectionTest, ParseReferencesTable)
{
    struct Case
    {
        QString typed;
        QStringList stored;
    };
    // Commas and white space, tabs included, both separate, and a run of them counts as one, so a
    // text of separators alone gives an empty list. Duplicates are kept: a,a gives A twice.
    const Case cases[] = {
        {u"abc, def  ghi,"_s, {u"ABC"_s, u"DEF"_s, u"GHI"_s}},
        {u""_s, {}},
        {u" ,, "_s, {}},
        {u"a,a"_s, {u"A"_s, u"A"_s}},
        {u"x\ty"_s, {u"X"_s, u"Y"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocumentSection::parseReferences(c.typed), c.stored) << c.typed.toStdString();
}

TEST_F(DocumentSectionTest, DatePickKeepsTheLocalTimeAcrossDaylightSavingAndStoresUtc)
{
    // Set before the section is opened and kept for the whole test, because the expected UTC
    // values hold only with Cairo's offsets.
    const ScopedTimeZone cairo("Africa/Cairo");
    DocumentSection *s = openSection();
    // 10 January (winter, UTC+2) at 14:20:33 local.
    edit([](InvoiceDraft d) {
        d.dateTimeIssued = DateTime::local(2026, 1, 10, 14, 20, 33).toUtc();
        return d;
    });
    ASSERT_EQ(draft().dateTimeIssued, DateTime::utc(2026, 1, 10, 12, 20, 33));

    // 5 July lies in Egypt's summer time (UTC+3).
    s->issueDateField()->openPicker();
    QCalendarWidget *calendar = s->issueDateField()->picker();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->maximumDate(), QDate::currentDate()) << "no day after today";
    calendar->setSelectedDate(QDate(2026, 7, 5));
    // Setting the date from code does not emit activated(), which Qt sends for a double click or
    // Enter, so the test emits it to complete the pick.
    Q_EMIT calendar->activated(QDate(2026, 7, 5));
    QApplication::processEvents();
    // The clock time 14:20:33 is kept, not the UTC time: at UTC+3 it is 11:20:33. Keeping the old
    // 12:20:33 UTC would have moved the local time to 15:20:33.
    EXPECT_EQ(draft().dateTimeIssued, DateTime::utc(2026, 7, 5, 11, 20, 33));
    EXPECT_TRUE(state(editor).touched.contains(u"dateTimeIssued"_s));

    // A picked time keeps the day and sets the seconds to 0.
    s->issueTimeField()->openPicker();
    ASSERT_TRUE(s->issueTimeField()->picker());
    s->issueTimeField()->picker()->setTime(QTime(9, 15));
    s->issueTimeField()->confirmPicker();
    QApplication::processEvents();
    // 09:15 local is 06:15 UTC in July, and the 33 seconds of the earlier time are gone.
    EXPECT_EQ(draft().dateTimeIssued, DateTime::utc(2026, 7, 5, 6, 15, 0));
}

TEST_F(DocumentSectionTest, TimePickWithoutIssueDateTakesToday)
{
    DocumentSection *s = openSection();
    edit([](InvoiceDraft d) {
        d.dateTimeIssued.reset();
        return d;
    });
    s->issueTimeField()->openPicker();
    ASSERT_TRUE(s->issueTimeField()->picker());
    s->issueTimeField()->picker()->setTime(QTime(8, 5));
    s->issueTimeField()->confirmPicker();
    QApplication::processEvents();
    ASSERT_TRUE(draft().dateTimeIssued);
    // Compared in local time because the UTC day can differ: 08:05 at UTC+9 is 23:05 of the day
    // before.
    const auto f = draft().dateTimeIssued->toLocal().fields();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(QDate(f.year, f.month, f.day), today);
    EXPECT_EQ(f.hour, 8);
    EXPECT_EQ(f.minute, 5);
    EXPECT_EQ(f.second, 0);
}

TEST_F(DocumentSectionTest, ActivityOptionsPutKnownProfileCodesFirstOnce)
{
    // The profile's 4620 is known to the tables; 9999 is not.
    IssuerProfile profile;
    profile.rin = u"100200300"_s;
    profile.name = u"Seller Co"_s;
    profile.activityCodes = {u"9999"_s, u"4620"_s};
    loaded(services->settings.issuerProfileProvider);
    runTask(c().read(services->settings.issuerProfileProvider.holder())->save(profile));
    DocumentSection *s = host(new DocumentSection);
    QList<QString> codes;
    const CodeOptionsModel *options = s->activityField()->options();
    clear(s->activityField()->lineEdit()); // an empty box offers every option
    for (int i = 0; i < options->rowCount(); ++i)
        codes << options->entry(i).code;
    ASSERT_FALSE(codes.isEmpty());
    // 9999 stands first in the profile, so 4620 at the top shows that an unknown code is left out
    // without taking a place. The count guards against listing 4620 a second time among the
    // remaining codes.
    EXPECT_EQ(codes.first(), u"4620"_s);
    EXPECT_EQ(codes.count(u"4620"_s), 1);
    EXPECT_FALSE(codes.contains(u"9999"_s));
}

TEST_F(DocumentSectionTest, ServiceDateFollowsTypeAndOptionalFields)
{
    auto *detail = new FormDetail(nullptr, false);
    window.layout()->addWidget(detail);
    saveProfile();
    auto *s = new DocumentSection;
    // The section is placed inside the FormDetail before it is hosted, since the switch for
    // optional fields belongs to that parent.
    detail->layout()->addWidget(s);
    host(s);
    // An invoice in a stage whose optional fields are hidden: no service date.
    EXPECT_TRUE(s->serviceDateField()->isHidden());
    detail->setOptionalShown(true);
    QApplication::processEvents();
    EXPECT_FALSE(s->serviceDateField()->isHidden());
    // No look is set in this test, so the marker for an optional field is expected in Arabic.
    EXPECT_TRUE(s->serviceDateField()->shell()->lineText() == u"اختياري"_s);

    // Optional fields are still switched on here, so it is the type alone that hides the service
    // date.
    s->typeField()->choose(1); // credit note
    QApplication::processEvents();
    EXPECT_TRUE(s->serviceDateField()->isHidden());
    s->typeField()->choose(3); // export invoice
    QApplication::processEvents();
    EXPECT_FALSE(s->serviceDateField()->isHidden());
    EXPECT_FALSE(s->serviceDateField()->clearShown());
}

TEST_F(DocumentSectionTest, ReadOnlyDraftTakesNoInput)
{
    DocumentSection *s = openStored(DocumentTypeCode::invoice, u"1.0"_s, DraftStatus::submitted);
    ASSERT_TRUE(state(editor).readOnly);
    const InvoiceDraft before = draft();
    type(s->internalIdField()->lineEdit(), u"X"_s);
    s->typeField()->choose(1);
    s->versionField()->choice()->segmentButton(0)->click();
    s->generateAction()->trigger();
    // A number suggested by the Generate action could arrive late, so the test waits a moment
    // before it compares the whole draft.
    QTest::qWait(50);
    EXPECT_EQ(draft(), before);
}

TEST_F(DocumentSectionTest, Screenshot)
{
    openStored(DocumentTypeCode::exportCreditNote, u"0.9"_s);
    // The stored draft was given neither references nor an activity code. Marking these fields as
    // touched pictures the section as it looks after the user has been through them.
    editor->touchAll({u"internalId"_s, u"references"_s, u"activityCode"_s});
    screenshots(u"editor-document-section"_s, {1000, 420}, [] { return new DocumentSection; });
}

} // namespace
} // namespace ravlo::test
