/*
 * Exercises an open editor: when edits are written, what happens when a write fails, and how
 * operations on type, lines, taxes and issues change the draft. An edit makes the state dirty, and
 * after a pause of 800 ms the write takes it through saving to saved or failed; save() and flush()
 * start a write without that pause. Closing hands a waiting change to the store, which may finish
 * after the editor is gone. The tests with a held data file run in real time and depend on the
 * lock outlasting a statement's wait of five seconds.
 */
#include "editor_fixture.h"

#include "core/errors/field_paths.h"
#include "l10n/failure_sentences.h"
#include "support/file_lock_holder.h"
#include "support/log_capture.h"
#include "support/time_scale.h"

#include <QThread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace ravlo::test {
namespace {

// Builds an update that works on its own copy of the draft and returns it. The draft needs at
// least one line, and the text is captured by value so that the update does not depend on the
// caller's string.
InvoiceEditorController::DraftUpdate describe(const QString &text)
{
    return [text](InvoiceDraft d) {
        d.lines.first().description = text;
        return d;
    };
}

class EditorEditingTest : public EditorTest
{
protected:
    // There is no connect() here, since these tests need just the profile and the local database.
    void SetUp() override
    {
        saveProfile();
        editor = open(args);
        // When each write started, in milliseconds since the editor opened.
        clock.start();
        // The editor is also the context object, so the connection ends with it.
        QObject::connect(editor.get(), &StateHolderSignals::changed, editor.get(), [this] {
            const EditorState *s = editor->current();
            const SaveState now = s ? s->saveState : SaveState::clean;
            // Counts the step into saving and not each signal, so further changes published during
            // one write add no second entry.
            if (now == SaveState::saving && last != SaveState::saving)
                writesAt.append(clock.elapsed());
            last = now;
        });
    }

    SaveState saveState() { return state(editor).saveState; }
    // Watches the fixture's own editor; tests that open another one poll its state directly.
    bool waitFor(SaveState s, int ms = 5000)
    {
        return test::waitUntil([&] { return saveState() == s; }, ms);
    }
    // The marker text separates a draft that was never written from one stored with an empty
    // description. It also works after close(), because the fixture still holds the controller and
    // with it the draft's id.
    QString storedDescription()
    {
        const auto record = stored(state(editor).draft.id);
        return record ? record->draft.lines.first().description : u"(not stored)"_s;
    }

    const EditorArgs args = EditorArgs::create();
    std::shared_ptr<InvoiceEditorController> editor;
    QElapsedTimer clock;
    QList<qint64> writesAt;
    SaveState last = SaveState::clean;
};

TEST_F(EditorEditingTest, TwoEditsHalfASecondApartAreWrittenOnce800MsAfterTheSecond)
{
    editor->edit(describe(u"first"_s));
    EXPECT_EQ(saveState(), SaveState::dirty);
    // The upper bound stays below 800 ms: after a longer sleep the first edit would have been
    // written on its own, and the test would say nothing about merging.
    if (!test::pausedWithin(500, 760))
        GTEST_SKIP() << "the machine overslept the half second between the edits";
    // Taken before the edit, so the measured gap cannot come out shorter than the real one. With
    // edits at 0 and 500 ms the write is due at about 1300, not 800; the bound of 790 leaves 10 ms
    // for timer inaccuracy.
    const qint64 second = clock.elapsed();
    editor->edit(describe(u"second"_s));
    ASSERT_TRUE(waitFor(SaveState::saved));
    ASSERT_EQ(writesAt.size(), 1);
    EXPECT_GE(writesAt.first() - second, 790);
    EXPECT_EQ(storedDescription(), u"second"_s);
}

TEST_F(EditorEditingTest, ClosingSoonAfterAnEditStoresIt)
{
    editor->edit(describe(u"typed"_s));
    // Remembered instead of required: after oversleeping, the autosave may have started by itself,
    // and then the check for no published write does not apply, though the text must be stored
    // either way.
    const bool soon = test::pausedWithin(300, 760);
    close(args);
    EXPECT_TRUE(test::waitUntil([&] { return storedDescription() == u"typed"_s; }, 5000)) << storedDescription().toStdString();
    if (soon) {
        EXPECT_TRUE(writesAt.isEmpty()); // the hook writes without publishing
    }
}

TEST_F(EditorEditingTest, AnEditDuringASlowWriteStaysDirtyAndIsWrittenLater)
{
    editor->edit(describe(u"first"_s));
    // The database worker is busy for a while, so the write waits behind it; short of the 800 ms
    // after which the second edit is written, so that the first write is seen done before it.
    auto busy = database->transaction([](SqlSession &) { QThread::msleep(200); });
    auto saving = editor->save();
    EXPECT_EQ(saveState(), SaveState::saving);
    editor->edit(describe(u"second"_s));
    // The newer edit outranks the write in progress, so the state shows dirty although that write
    // is not done.
    EXPECT_EQ(saveState(), SaveState::dirty);
    // Finishing the first write must not report saved, because the text it wrote is no longer the
    // one in the editor.
    runTask(std::move(saving));
    EXPECT_EQ(saveState(), SaveState::dirty);
    EXPECT_EQ(storedDescription(), u"first"_s);
    ASSERT_TRUE(waitFor(SaveState::saved));
    EXPECT_EQ(storedDescription(), u"second"_s);
    // One write from save() and one from the autosave of the second edit.
    EXPECT_EQ(writesAt.size(), 2);
    runTask(std::move(busy));
}

TEST_F(EditorEditingTest, AFailedWriteShowsFailedAndIsRetriedByTheNextEditOrByClosing)
{
    LogCapture log(u"Editor");
    // The trigger refuses inserts into the drafts table. This draft has not been stored yet, so
    // its first write has to be an insert and fails.
    sql(u"CREATE TRIGGER refuse_drafts BEFORE INSERT ON drafts BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    editor->edit(describe(u"kept"_s));
    ASSERT_TRUE(waitFor(SaveState::failed));
    ASSERT_EQ(log.lines(LogLevel::warning).size(), 1);
    EXPECT_TRUE(log.lines(LogLevel::warning).first().startsWith(u"Saving draft failed: "_s));
    EXPECT_EQ(storedDescription(), u"(not stored)"_s);

    editor->edit(describe(u"again"_s));
    // A new edit takes the editor out of failed and starts the usual delay again, so the next
    // write is a real second try.
    EXPECT_EQ(saveState(), SaveState::dirty);
    ASSERT_TRUE(waitFor(SaveState::failed));

    // Closing after a failed write still keeps what was typed.
    sql(u"DROP TRIGGER refuse_drafts"_s);
    close(args);
    EXPECT_TRUE(test::waitUntil([&] { return storedDescription() == u"again"_s; }, 5000));
}

// Another program holds the data file's write lock longer than a statement waits: the write
// fails with the sentence that says so, and the editor writes the change once the file is free.
TEST_F(EditorEditingTest, AWriteRefusedByABusyDataFileIsTriedAgainUntilItIsStored)
{
    {
        // The autosave begins at about 0.8 s and gives up five seconds later, near 5.8 s. The lock
        // lasts 7 s, so the first write is certain to meet it for its whole wait.
        FileLockHolder holder(dir.filePath(u"app.db"_s), "BEGIN IMMEDIATE", 7000);
        editor->edit(describe(u"typed while busy"_s));
        ASSERT_TRUE(waitFor(SaveState::failed, 10000));
        ASSERT_TRUE(state(editor).saveError);
        EXPECT_EQ(describeFailure(lookupAppLocalizations(u"en"), *state(editor).saveError),
                  u"The data file is in use by another program."_s);
    }
    // No edit follows the failure; the editor has to try again by itself.
    ASSERT_TRUE(waitFor(SaveState::saved, 15000));
    EXPECT_EQ(storedDescription(), u"typed while busy"_s);
    // A successful write also clears the error of the refused one, so no outdated sentence
    // remains.
    EXPECT_FALSE(state(editor).saveError);
}

// Closing the editor while the data file is held: its change is written once the file is free.
TEST_F(EditorEditingTest, AClosedEditorsChangeIsStoredOnceTheBusyDataFileIsFree)
{
    editor->edit(describe(u"typed before closing"_s));
    {
        // Six seconds outlast the five a statement waits, so the write started by closing is
        // refused at least once and has to be repeated without an editor.
        FileLockHolder holder(dir.filePath(u"app.db"_s), "BEGIN IMMEDIATE", 6000);
        close(args);
    }
    EXPECT_TRUE(test::waitUntil([&] { return storedDescription() == u"typed before closing"_s; }, 15000))
        << storedDescription().toStdString();
}

// Closed while a write waits on the held file (its first, or a retry after a refusal): that write
// fails after the editor is gone, and the change is still written once the file is free.
TEST_F(EditorEditingTest, AnEditorClosedWhileItsWriteWaitsOnABusyFileStoresItsChange)
{
    for (const bool afterARefusal : {false, true}) {
        SCOPED_TRACE(afterARefusal ? "while a retry waits" : "while the first write waits");
        // The second round opens a new editor of a new draft.
        const std::shared_ptr<InvoiceEditorController> opened = afterARefusal ? open(args) : editor;
        const QString typed = afterARefusal ? u"closed during a retry"_s : u"closed during the write"_s;
        {
            // Longer than the autosave's delay and a statement's busy wait (5 s) after the close.
            FileLockHolder holder(dir.filePath(u"app.db"_s), "BEGIN IMMEDIATE", afterARefusal ? 14000 : 8000);
            opened->edit(describe(typed));
            if (afterARefusal) {
                // In the second round the failed state comes first, so the saving state awaited
                // next belongs to the retry and not to the first write.
                ASSERT_TRUE(test::waitUntil([&] { return state(opened).saveState == SaveState::failed; }, 10000));
            }
            ASSERT_TRUE(test::waitUntil([&] { return state(opened).saveState == SaveState::saving; }, 10000));
            // Closes while the state is still saving, which leaves the refusal to arrive when
            // nobody watches the editor any more.
            close(args);
        }
        // The controller is still held here, so its state can be read after the close.
        const QString id = state(opened).draft.id;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const auto record = stored(id);
                return record && record->draft.lines.first().description == typed;
            },
            20000));
    }
}

// A write refused by the held data file is not tried again once a newer text of the same draft
// has been handed to the store, whichever editor handed it over.
class EditorWriteOrderTest : public EditorEditingTest
{
protected:
    // Counts the failed tries logged so far, including those made after the editor was closed,
    // when there is no watched state to show them.
    static qsizetype refusals(const LogCapture &log)
    {
        return log.lines(LogLevel::warning).filter(u"Saving draft failed: "_s).size();
    }
    // True once the log says that an older change was given up because a newer one of the draft
    // exists.
    static bool dropped(const LogCapture &log)
    {
        return !log.lines(LogLevel::info).filter(u"Not writing an older change of draft"_s).isEmpty();
    }
    // Takes the id directly, because these tests look at one draft through more than one editor.
    QString storedText(const QString &id)
    {
        const auto record = stored(id);
        return record ? record->draft.lines.first().description : u"(not stored)"_s;
    }
    // Until the older text lands or its write is dropped.
    bool olderWriteSettled(const LogCapture &log, const QString &id, const QString &older)
    {
        // Both outcomes end the wait, the wrong one included; the comparison after it decides
        // whether the older text did harm. Without this wait a late write could land after the
        // test had already passed.
        return test::waitUntil([&] { return dropped(log) || storedText(id) == older; }, 20000);
    }

    // Being a member, it captures from before SetUp() opens the editor, so no refusal is missed in
    // the count.
    LogCapture log{u"Editor"};
};

// V1 is being written when V2 is typed and the editor closed; V1 is refused after the close.
TEST_F(EditorWriteOrderTest, AWriteRefusedAfterTheEditorClosedNeverLandsOverTheChangeTypedAfterIt)
{
    const QString id = state(editor).draft.id;
    {
        // The 30 s are just an upper limit; the lock is released by hand as soon as the refusal
        // has been seen.
        FileLockHolder holder(dir.filePath(u"app.db"_s), "BEGIN IMMEDIATE", 30000);
        editor->edit(describe(u"V1"_s));
        // V1 must already be on its way to the database; typed any earlier, V2 would simply
        // replace it and there would be one write instead of two.
        ASSERT_TRUE(waitFor(SaveState::saving));
        editor->edit(describe(u"V2"_s));
        ASSERT_EQ(saveState(), SaveState::dirty);
        close(args);
        ASSERT_TRUE(test::waitUntil([&] { return refusals(log) >= 1; }, 15000));
        holder.release();
    }
    // First the fate of V1 is settled, then V2 is awaited, so that V1 cannot overwrite it
    // unnoticed afterwards.
    ASSERT_TRUE(olderWriteSettled(log, id, u"V1"_s));
    EXPECT_TRUE(test::waitUntil([&] { return storedText(id) == u"V2"_s; }, 15000)) << storedText(id).toStdString();
}

// V1 is typed and the editor closed while the file is held; once it is free the draft is opened
// again and V3 typed and stored before V1's next try.
TEST_F(EditorWriteOrderTest, AClosedEditorsRetryNeverLandsOverTheChangeOfTheDraftOpenedAgain)
{
    // A first stored text makes the draft exist in the database, so it can be opened again while
    // V1 is still waiting.
    editor->edit(describe(u"V0"_s));
    ASSERT_TRUE(waitFor(SaveState::saved));
    const QString id = state(editor).draft.id;
    {
        FileLockHolder holder(dir.filePath(u"app.db"_s), "BEGIN IMMEDIATE", 40000);
        editor->edit(describe(u"V1"_s));
        close(args);
        // Refused twice: the next try comes 4 s later.
        ASSERT_TRUE(test::waitUntil([&] { return refusals(log) >= 2; }, 25000));
        holder.release();
    }
    // These arguments differ from those of the first editor, so a new controller is built from the
    // stored row and knows nothing of V1.
    const auto reopened = open(EditorArgs::existing(id));
    // Still reading V0 proves that V1 has not landed yet, which the rest of the test relies on.
    ASSERT_EQ(state(reopened).draft.lines.first().description, u"V0"_s);
    reopened->edit(describe(u"V3"_s));
    // The autosave's 0.8 s fit well within the 4 s before the next try of V1, so V3 reaches the
    // store first.
    ASSERT_TRUE(test::waitUntil([&] { return state(reopened).saveState == SaveState::saved; }, 5000));
    ASSERT_EQ(storedText(id), u"V3"_s);

    ASSERT_TRUE(olderWriteSettled(log, id, u"V1"_s));
    // Both the stored text and the reopened editor must keep V3 after the older write has been
    // settled.
    EXPECT_EQ(storedText(id), u"V3"_s);
    EXPECT_EQ(state(reopened).draft.lines.first().description, u"V3"_s);
}

TEST_F(EditorEditingTest, AnEqualUpdateOnlyRecordsItsTouchPath)
{
    // The update returns the draft unchanged, so there is nothing to write, but the path passed
    // with it still counts as touched.
    editor->edit([](InvoiceDraft d) { return d; }, u"receiver.name"_s);
    EXPECT_TRUE(state(editor).touched.contains(u"receiver.name"_s));
    EXPECT_EQ(saveState(), SaveState::clean);
    // Longer than the 800 ms delay, so an autosave started by mistake would have shown up.
    QTest::qWait(900);
    EXPECT_TRUE(writesAt.isEmpty());
    EXPECT_EQ(storedDescription(), u"(not stored)"_s);

    // A save writes a clean draft too.
    runTask(editor->save());
    EXPECT_EQ(saveState(), SaveState::saved);
    // Empty and not the marker text, so the row now exists although nothing was ever typed.
    EXPECT_EQ(storedDescription(), QString());
}

TEST_F(EditorEditingTest, FlushWritesOnlyAWaitingChangeAndEndsItsTimer)
{
    // Unlike save(), flush() leaves a clean draft unwritten.
    runTask(editor->flush());
    EXPECT_EQ(saveState(), SaveState::clean);
    EXPECT_EQ(storedDescription(), u"(not stored)"_s);

    editor->edit(describe(u"flushed"_s));
    runTask(editor->flush());
    EXPECT_EQ(saveState(), SaveState::saved);
    EXPECT_EQ(storedDescription(), u"flushed"_s);
    QTest::qWait(900);
    EXPECT_EQ(writesAt.size(), 1); // the autosave it replaced does not run
}

TEST_F(EditorEditingTest, AReadOnlyEditorTakesTouchesButNoEdits)
{
    // A copy of the open draft under another id, so that storing it as submitted does not affect
    // the fixture's own editor.
    InvoiceDraft sent = state(editor).draft;
    sent.id = u"SENT"_s;
    store(sent, DraftStatus::submitted);
    auto readOnly = open(EditorArgs::existing(u"SENT"_s));
    ASSERT_TRUE(state(readOnly).readOnly);

    // An id comes back even though the line is refused, so a caller cannot tell from the result
    // whether a line was added.
    const QString id = readOnly->addLine();
    EXPECT_FALSE(state(readOnly).draft.lineById(id));
    // A refused edit does not record its path either; of the two paths used here, just the one
    // given to touch() is kept.
    readOnly->edit(describe(u"changed"_s), u"lines"_s);
    readOnly->touch(u"internalId"_s);
    EXPECT_EQ(state(readOnly).touched, QSet<QString>{u"internalId"_s});
    EXPECT_EQ(state(readOnly).draft.lines, sent.lines);
    EXPECT_EQ(state(readOnly).saveState, SaveState::clean);
    // Saving is ignored as well, otherwise the state would have moved to saved.
    runTask(readOnly->save());
    EXPECT_EQ(state(readOnly).saveState, SaveState::clean);
}

TEST_F(EditorEditingTest, SwitchingTheTypeAdjustsVersionReferencesReceiverAndServiceDate)
{
    // The from fields describe the draft before the switch, the others what is expected after it.
    // An invoice 0.9 with reference R1 that becomes an export invoice ends at 1.0 without
    // references, with a foreign receiver and its service date kept.
    struct Case
    {
        const char *name;
        DocumentTypeCode from;
        QString fromVersion;
        DocumentTypeCode to;
        QString version;
        bool keepsReferences;
        PartyType receiver;
        bool keepsServiceDate;
    };
    const Case cases[] = {
        {"invoice to export invoice", DocumentTypeCode::invoice, u"0.9"_s, DocumentTypeCode::exportInvoice, u"1.0"_s,
         false, PartyType::foreigner, true},
        {"credit note to invoice", DocumentTypeCode::creditNote, u"0.9"_s, DocumentTypeCode::invoice, u"0.9"_s, false,
         PartyType::business, true},
        {"invoice to debit note", DocumentTypeCode::invoice, u"0.9"_s, DocumentTypeCode::debitNote, u"0.9"_s, true,
         PartyType::business, false},
        {"invoice 1.0 to credit note", DocumentTypeCode::invoice, u"1.0"_s, DocumentTypeCode::creditNote, u"1.0"_s,
         true, PartyType::business, false},
        {"export invoice to import invoice", DocumentTypeCode::exportInvoice, u"1.0"_s,
         DocumentTypeCode::importInvoice, u"1.0"_s, false, PartyType::business, false},
        {"export credit note to export debit note", DocumentTypeCode::exportCreditNote, u"1.0"_s,
         DocumentTypeCode::exportDebitNote, u"1.0"_s, true, PartyType::foreigner, true},
    };
    const DateTime serviceDate = DateTime::utc(2024, 1, 30);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString internalId = state(editor).draft.internalId;
        // The starting type is set through a plain edit, which applies none of the switching
        // rules. The receiver begins as a business in every case, so a foreigner afterwards is the
        // work of setDocumentType().
        editor->edit([&k, serviceDate](InvoiceDraft d) {
            d.documentType = k.from;
            d.documentVersion = k.fromVersion;
            d.references = {u"R1"_s};
            d.receiver.type = PartyType::business;
            d.serviceDeliveryDate = serviceDate;
            return d;
        });
        editor->setDocumentType(k.to);
        const InvoiceDraft &d = state(editor).draft;
        EXPECT_EQ(d.documentType, k.to);
        EXPECT_EQ(d.documentVersion, k.version);
        EXPECT_EQ(d.references, k.keepsReferences ? QStringList{u"R1"_s} : QStringList());
        EXPECT_EQ(d.receiver.type, k.receiver);
        EXPECT_EQ(d.serviceDeliveryDate.has_value(), k.keepsServiceDate);
        // Switching the type does not renumber the document, even where a new one of that type
        // would get another prefix.
        EXPECT_EQ(d.internalId, internalId);
    }
}

TEST_F(EditorEditingTest, ARegeneratedIdIsDroppedWhenTheTypeChangedMeanwhile)
{
    // The stored draft has the same internal id as the open one, so number 001 is taken and
    // regenerating must give 002.
    store([this] {
        InvoiceDraft other = state(editor).draft;
        other.id = u"OTHER"_s;
        return other;
    }());
    runTask(editor->regenerateInternalId());
    EXPECT_TRUE(state(editor).draft.internalId.endsWith(u"-002"_s)) << state(editor).draft.internalId.toStdString();
    EXPECT_TRUE(state(editor).touched.contains(u"internalId"_s));

    const QString before = state(editor).draft.internalId;
    // The task is kept without waiting for it, so the type changes while the new id is still being
    // worked out. That id was meant for an invoice and must not reach the credit note.
    auto regenerating = editor->regenerateInternalId();
    editor->setDocumentType(DocumentTypeCode::creditNote);
    runTask(std::move(regenerating));
    EXPECT_EQ(state(editor).draft.internalId, before);
}

TEST_F(EditorEditingTest, LineOperationsFollowTheirRules)
{
    const QString first = state(editor).draft.lines.first().id;
    const QString copy = editor->duplicateLine(first);
    ASSERT_EQ(state(editor).draft.lines.size(), 2);
    EXPECT_EQ(state(editor).draft.lines.last().id, copy);
    EXPECT_EQ(state(editor).draft.lines.last().taxes, state(editor).draft.lines.first().taxes);

    // With the default tax type T1 on the line, the next tax is a withholding one.
    editor->addTax(first);
    const TaxDraft withholding = state(editor).draft.lineById(first)->taxes.last();
    EXPECT_EQ(withholding, (TaxDraft{u"T4"_s, u"W004"_s, std::nullopt, std::nullopt}));
    // Removing the copy's taxes shows the other branch of addTax(): a line without T1 gets T1 with
    // a rate of 14, not the withholding tax.
    editor->editLine(copy, [](LineDraft l) {
        l.taxes.clear();
        return l;
    });
    editor->addTax(copy);
    EXPECT_EQ(state(editor).draft.lineById(copy)->taxes,
              (QList<TaxDraft>{TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}}));

    // Index 1 is the withholding tax added above, behind the line's default T1 at index 0. The
    // path is passed along so that the edited field counts as touched.
    editor->editTax(first, 1, [](TaxDraft t) {
        t.subType = u"W010"_s;
        return t;
    }, FieldPaths::tax(first, 1, u"subType"));
    EXPECT_EQ(state(editor).draft.lineById(first)->taxes.at(1).subType, u"W010"_s);
    EXPECT_TRUE(state(editor).touched.contains(FieldPaths::tax(first, 1, u"subType")));

    runTask(editor->save());
    // The line has two taxes, so index 5 does not exist and the call is ignored. Saving first
    // makes this visible: a real change would turn saved into dirty.
    editor->removeTax(first, 5);
    EXPECT_EQ(state(editor).saveState, SaveState::saved); // nothing changed
    editor->removeTax(first, 0);
    EXPECT_EQ(state(editor).draft.lineById(first)->taxes.size(), 1);
    EXPECT_EQ(state(editor).saveState, SaveState::dirty);

    const QString added = editor->addLine();
    EXPECT_EQ(state(editor).draft.lines.last().id, added);
    EXPECT_EQ(state(editor).draft.lines.last().quantity, Decimal(1));
    // Even the last line may be removed; the empty draft is then reported through validation
    // instead of being prevented.
    for (const QString &id : {first, copy, added})
        editor->removeLine(id);
    EXPECT_TRUE(state(editor).draft.lines.isEmpty());
    const auto errors = state(editor).errors();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const ValidationIssue &i) {
        return i.path == u"lines" && i.code == IssueCode::noLines;
    }));
}

TEST_F(EditorEditingTest, IssuesShowOnceTouchedOrAllAreShown)
{
    const QString line = state(editor).draft.lines.first().id;
    EXPECT_FALSE(state(editor).visibleIssue(u"receiver.name"_s));
    EXPECT_FALSE(state(editor).lineHasVisibleErrors(line));
    editor->touchAll(QStringList{u"receiver.name"_s, FieldPaths::line(line, u"description")});
    ASSERT_TRUE(state(editor).visibleIssue(u"receiver.name"_s));
    EXPECT_EQ(state(editor).visibleIssue(u"receiver.name"_s)->code, IssueCode::required);
    EXPECT_TRUE(state(editor).lineHasVisibleErrors(line));
    // The receiver's id is missing too, but its path was not touched, so the issue stays hidden
    // until validateAll() shows everything.
    EXPECT_FALSE(state(editor).visibleIssue(u"receiver.id"_s));

    EXPECT_FALSE(editor->validateAll());
    EXPECT_TRUE(state(editor).showAll);
    EXPECT_TRUE(state(editor).visibleIssue(u"receiver.id"_s));
    // Filling in receiver and line is enough here, because the issuer's side comes from the
    // profile saved in SetUp().
    editor->edit([](InvoiceDraft d) { return completed(d); });
    EXPECT_TRUE(editor->validateAll()) << state(editor).errors().size();
}

} // namespace
} // namespace ravlo::test
