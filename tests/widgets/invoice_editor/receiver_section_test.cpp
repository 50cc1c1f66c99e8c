/*
 * Drives the receiver section of the invoice editor through its widgets and checks what reaches
 * the draft, the editor state, the message bar and the repository of saved receivers. A test opens
 * the section on a saved profile, puts a receiver into the draft or types into the fields, then
 * reads the outcome back. Saved receivers arrive through a watched list some time after a save, so
 * the tests wait for them instead of reading at once. The last test only takes pictures.
 */
#include "widgets/invoice_editor/section_fixture.h"

#include "domain/repositories/receiver_repository.h"
#include "presentation/features/invoice_editor/view/receiver_section.h"
#include "presentation/widgets/receiver_block.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class ReceiverSectionTest : public SectionTest
{
protected:
    ReceiverSection *openSection(const EditorArgs &a = EditorArgs::create())
    {
        saveProfile();
        return host(new ReceiverSection, a);
    }
    // Replaces the whole receiver, so a member left out of party falls back to its default instead
    // of keeping the draft's value. The rest of the draft is untouched.
    void setReceiver(PartyDraft party)
    {
        edit([&party](InvoiceDraft d) {
            d.receiver = party;
            return d;
        });
    }
    // Takes one snapshot of a watched list: it listens, waits up to 3000 ms for the first delivery
    // and returns the latest rows. The flag got tells a delivered empty list from no delivery yet.
    // After a timeout the check fails and the result is empty.
    QList<SavedReceiver> savedRows()
    {
        auto repository = c().read(services->repositories.receiverRepositoryProvider);
        auto all = repository->watchAll();
        QList<SavedReceiver> rows;
        bool got = false;
        auto subscription = all.listen([&](const QList<SavedReceiver> &list) {
            rows = list;
            got = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return got; }, 3000));
        return rows;
    }
    // Presses Save receiver and waits for its end.
    void pressSave(ReceiverSection *s)
    {
        messages->dismiss();
        // The spy has to exist before the click, because a save may end inside click(). count() is
        // then already above 0, and wait() alone would sit there for a second signal.
        QSignalSpy done(s, &ReceiverSection::saveFinished);
        s->saveButton()->click();
        ASSERT_TRUE(done.count() > 0 || done.wait(test::scaled(5000)));
    }
};

TEST_F(ReceiverSectionTest, SaveReceiverIsBlockedByAnInvalidRinThenInsertsThenUpdatesOneRow)
{
    look(false);
    ReceiverSection *s = openSection();
    setReceiver(PartyDraft{PartyType::business, u"12"_s, u"Buyer Co"_s, cairo()});
    pressSave(s);
    // A blocked save ends with saveFinished too, or pressSave would have timed out. It also marks
    // the ID as touched.
    EXPECT_TRUE(state(editor).touched.contains(u"receiver.id"_s));
    EXPECT_EQ(message(), u"Fix the receiver's details before saving it"_s);
    EXPECT_TRUE(savedRows().isEmpty());

    auto *id = qobject_cast<SyncedTextField *>(s->fields()->idField());
    ASSERT_TRUE(id);
    clear(id->lineEdit());
    type(id->lineEdit(), u"200300400"_s);
    blur();
    pressSave(s);
    EXPECT_EQ(message(), u"Receiver saved"_s);
    QList<SavedReceiver> rows = savedRows();
    ASSERT_EQ(rows.size(), 1);
    // Kept for the second save: the same id afterwards shows that the row was updated, not
    // replaced by a new one.
    const QString savedId = rows.first().id;
    EXPECT_EQ(rows.first().party.name, u"Buyer Co"_s);

    // The same customer with another name: the one row is updated.
    PartyDraft renamed = draft().receiver;
    renamed.name = u"Buyer Company"_s;
    setReceiver(renamed);
    pressSave(s);
    EXPECT_EQ(message(), u"Saved receiver updated"_s);
    rows = savedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().id, savedId);
    EXPECT_EQ(rows.first().party.name, u"Buyer Company"_s);
    // The saved list reaches the block: the ID now offers saved receivers.
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<SavedReceiverField *>(s->fields()->idField()) != nullptr; }, 3000));
}

TEST_F(ReceiverSectionTest, SaveActionNeedsANameAndAnEditableDraft)
{
    ReceiverSection *s = openSection();
    struct Case
    {
        QString name;
        bool enabled;
    };
    // The ID is empty in each case, so the name alone decides. Three spaces count as no name.
    for (const Case &c : {Case{QString(), false}, Case{u"   "_s, false}, Case{u"Ali"_s, true}}) {
        setReceiver(PartyDraft{PartyType::person, QString(), c.name, {}});
        EXPECT_EQ(s->saveButton()->isEnabled(), c.enabled) << c.name.toStdString();
    }
    // Two separate states: a missing name disables the button, a read-only draft hides it.
    EXPECT_FALSE(s->saveButton()->isHidden());

    InvoiceDraft d;
    d.id = u"sent"_s;
    d.receiver.name = u"Ali"_s;
    store(d, DraftStatus::submitted);
    delete s;
    // The section was deleted by hand, so the inherited pointer is cleared before host() runs
    // again. s must not be used from here on.
    section = nullptr;
    ReceiverSection *readOnly = host(new ReceiverSection, EditorArgs::existing(d.id));
    ASSERT_TRUE(state(editor).readOnly);
    EXPECT_TRUE(readOnly->saveButton()->isHidden());
    const InvoiceDraft before = draft();
    auto *name = qobject_cast<SyncedTextField *>(readOnly->fields()->nameField());
    ASSERT_TRUE(name);
    type(name->lineEdit(), u"x"_s);
    readOnly->fields()->typeChoice()->segmentButton(0)->click();
    EXPECT_EQ(draft(), before);
}

TEST_F(ReceiverSectionTest, ThresholdNoteOnlyForIndividuals)
{
    look(false);
    ReceiverSection *s = openSection();
    setReceiver(PartyDraft{PartyType::person, QString(), u"Ali"_s, {}});
    EXPECT_FALSE(s->note()->isHidden());
    EXPECT_EQ(s->note()->text(), u"ID, name and address are optional below EGP 25,000.00."_s);
    // A new draft's total is below the threshold: the individual's address may stay empty.
    EXPECT_TRUE(s->fields()->address()->field(u"street"_s)->isVisibleTo(s)) << "shown outside a staged form";
    // Name and empty ID stay as they were, so the type alone hides the note.
    for (PartyType type : {PartyType::business, PartyType::foreigner}) {
        setReceiver(PartyDraft{type, QString(), u"Ali"_s, {}});
        EXPECT_TRUE(s->note()->isHidden());
    }
}

TEST_F(ReceiverSectionTest, ExportDocumentsTakeForeignReceiversOnly)
{
    auto repository = c().read(services->repositories.receiverRepositoryProvider);
    runTask(repository->save(SavedReceiver{u"r1"_s, PartyDraft{PartyType::business, u"200300400"_s, u"Local Co"_s, cairo()}, {}, {}}));
    runTask(repository->save(SavedReceiver{u"r2"_s, PartyDraft{PartyType::foreigner, u"F-1"_s, u"Abroad Ltd"_s, {}}, {}, {}}));
    ReceiverSection *s = openSection(EditorArgs::create(DocumentTypeCode::exportInvoice));
    // The search field stays hidden until the stored receivers have arrived.
    ASSERT_TRUE(test::waitUntil([&] { return !s->fields()->search()->isHidden(); }, 3000));
    SegmentedChoice *type = s->fields()->typeChoice();
    EXPECT_FALSE(type->tappable(0));
    EXPECT_FALSE(type->tappable(1));
    EXPECT_EQ(type->selectedIndex(), 2) << "an export document's receiver is foreign";
    SavedReceiverModel *offered = s->fields()->search()->suggestions();
    s->fields()->search()->lineEdit()->setFocus();
    QApplication::processEvents();
    // Two receivers are stored, but the business r1 is filtered out, which leaves r2 at index 0.
    ASSERT_EQ(offered->rowCount(), 1);
    EXPECT_EQ(offered->receiver(0).id, u"r2"_s);

    // Picking fills the whole receiver and touches its name.
    s->fields()->search()->choose(0);
    QApplication::processEvents();
    EXPECT_EQ(draft().receiver.name, u"Abroad Ltd"_s);
    EXPECT_TRUE(state(editor).touched.contains(u"receiver.name"_s));
}

TEST_F(ReceiverSectionTest, Screenshot)
{
    ReceiverSection *s = openSection();
    setReceiver(PartyDraft{PartyType::person, QString(), u"علي حسن"_s, {}});
    editor->touchAll({u"receiver.name"_s});
    (void)s;
    screenshots(u"editor-receiver-section"_s, {1000, 460}, [] { return new ReceiverSection; });
}

} // namespace
} // namespace ravlo::test
