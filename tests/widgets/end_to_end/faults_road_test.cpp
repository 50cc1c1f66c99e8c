#include "road_fixture.h"

#include "presentation/features/invoices/view/sign_and_send_panel.h"
#include "presentation/features/invoices/view/submission_view.h"
#include "presentation/widgets/form_modal.h"

#include <QClipboard>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kFaultsInternalId = u"INV-20240131-001"_s;

class FaultsRoad : public RoadTest
{
protected:
    // The program set up, with one ready version 1.0 draft.
    void SetUp() override
    {
        RoadTest::SetUp();
        if (IsSkipped())
            return;
        start();
        ASSERT_FALSE(HasFatalFailure());
        arrangeSetUp();
        ASSERT_TRUE(waitFor([&] { return router().location() == AppRoutes::dashboard; }));
        draftId = storeDraft([](InvoiceDraft &d) {
            d.documentVersion = u"1.0"_s;
            d.issuer.id = QString::fromLatin1(SoftHsmToken::rinA);
        });
    }

    std::optional<DraftRecord> stored()
    {
        return runTask(c().read(services().repositories.draftRepositoryProvider)->find(draftId));
    }

    SignAndSendPanel *panel() { return window->findChild<SignAndSendPanel *>(); }

    QString draftId;
};

// The authority takes the submission and drops the connection: the run ends with its answer lost,
// the submission shows its outcome as unknown, and the drafts list does not offer it for sending
// again. On the way, a wrong PIN is refused and asked again.
TEST_P(FaultsRoad, ALostAnswerIsShownAndNotOfferedForSendingAgain)
{
    authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s, [](const RecordedRequest &) { return FakeReply::dropped(); });
    InvoicesScreen *invoices = draftsTab();
    ASSERT_NE(invoices, nullptr);
    DraftList *list = invoices->draftList();
    ASSERT_TRUE(waitFor([&] { return draftRow(list, kFaultsInternalId) >= 0; }));
    step(u"drafts"_s);

    // Selected and sent with Ctrl+Enter.
    QAbstractButton *select = invoices->selectButton()->isVisible() ? static_cast<QAbstractButton *>(invoices->selectButton())
                                                                     : static_cast<QAbstractButton *>(invoices->compactSelectButton());
    click(select);
    clickRow(list->listView(), draftRow(list, kFaultsInternalId));
    step(u"selected"_s);
    press(QKeySequence(u"Ctrl+Return"_s));

    // A wrong PIN first: the token refuses it and the dialog asks again, saying so.
    ASSERT_TRUE(answerPin(u"000000"_s));
    ASSERT_TRUE(waitFor([] {
        QDialog *again = topDialog(u"pinDialog"_s);
        return again && again->findChild<QWidget *>(u"refusedBanner"_s);
    }));
    step(u"pin-refused"_s);
    EXPECT_TRUE(submissions().isEmpty());
    ASSERT_TRUE(answerPin(QString::fromLatin1(SoftHsmToken::pin)));

    // The authority received it once; its answer never came.
    ASSERT_TRUE(waitFor([&] { return panel() && visibleTexts(panel()).join(u'|').contains(tr(u"لم يصل الرد"_s, u"The answer didn't come"_s)); }))
        << (panel() ? visibleTexts(panel()).join(u'|').toStdString() : std::string("no panel"));
    step(u"answer-lost"_s);
    EXPECT_EQ(submissions().size(), 1);
    EXPECT_EQ(stored()->status, DraftStatus::unknown);

    // The submission says so: "View submissions" leads to the submissions tab.
    QAbstractButton *view = panel()->primaryButton();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(), tr(u"عرض عمليات الإرسال"_s, u"View submissions"_s));
    click(view);
    // Its one submission opened: beside the list when wide, alone when narrow.
    ASSERT_TRUE(waitFor([&] {
        invoices = qobject_cast<InvoicesScreen *>(shell()->sections()->activePage());
        return invoices && invoices->tabBar()->currentIndex() == 1
               && router().location().startsWith(AppRoutes::invoices + u"?tab=submissions&submission="_s);
    })) << router().location().toStdString();
    QWidget *card = nullptr;
    ASSERT_TRUE(waitFor([&] { return (card = named<QWidget>(u"outcomeUnknown"_s)) && card->isVisible(); }))
        << router().location().toStdString();
    EXPECT_TRUE(visibleTexts(card).join(u'|').contains(tr(u"النتيجة غير معروفة"_s, u"Outcome unknown"_s)));
    step(u"outcome-unknown"_s);

    // From the drafts list it cannot be sent again: its menu offers no selection for sending.
    invoices = draftsTab();
    ASSERT_NE(invoices, nullptr);
    list = invoices->draftList();
    ASSERT_TRUE(waitFor([&] { return draftRow(list, kFaultsInternalId) >= 0; }));
    EXPECT_FALSE(list->menuValues(draftId).contains(u"select"_s)) << list->menuValues(draftId).join(u',').toStdString();
    step(u"again"_s);
    EXPECT_FALSE(topDialog(u"pinDialog"_s));
    EXPECT_EQ(submissions().size(), 1);
    EXPECT_EQ(stored()->status, DraftStatus::unknown);
}

// The disk fills up while a draft is being typed: the window says so, the typed text stays, and
// once there is room again it is saved.
TEST_P(FaultsRoad, AFullDiskLosesNothing)
{
    InvoiceEditorScreen *editor = openDraft(kFaultsInternalId);
    ASSERT_NE(editor, nullptr);
    goToStage(editor, u"lines"_s);
    ASSERT_NE(openFirstLine(editor), nullptr);
    LineEditor *line = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (LineEditor *e : window->findChildren<LineEditor *>()) {
            if (e->isVisible())
                line = e;
        }
        return line != nullptr;
    }));
    const DraftRecord before = *stored();

    // The database may not grow any more, as on a full disk.
    auto database = c().read(services().root.appDatabaseProvider);
    const std::int64_t pages = runTask(database->selectInteger(u"PRAGMA page_count"_s)).value_or(0);
    ASSERT_GT(pages, 0);
    runTask(database->selectInteger(u"PRAGMA max_page_count = "_s + QString::number(pages)));

    // A long description, pasted.
    const QString description = u"Widget with a long description "_s + QString(6000, u'x');
    QApplication::clipboard()->setText(description);
    line->description()->lineEdit()->setFocus(Qt::OtherFocusReason);
    line->description()->lineEdit()->selectAll();
    QTest::keySequence(line->description()->lineEdit(), QKeySequence::Paste);
    settle();
    const QString full = tr(u"القرص ممتلئ، فتعذّر حفظ البيانات. أفرغ بعض المساحة وحاول مرة أخرى."_s,
                            u"The disk is full, so the data couldn't be saved. Free some space and try again."_s);
    ASSERT_TRUE(waitFor([&] { return visibleTexts(window.get()).join(u'|').contains(full); }))
        << visibleTexts(window.get()).join(u'|').toStdString();
    step(u"disk-full"_s);
    EXPECT_EQ(line->description()->lineEdit()->text(), description);
    EXPECT_EQ(stored()->draft, before.draft);

    // Room again: Ctrl+S saves what was typed.
    runTask(database->selectInteger(u"PRAGMA max_page_count = 1073741823"_s));
    press(QKeySequence(u"Ctrl+S"_s));
    ASSERT_TRUE(waitFor([&] { return stored()->draft.lines.first().description == description; }));
    EXPECT_TRUE(waitFor([&] { return !visibleTexts(window.get()).join(u'|').contains(full); }));
    step(u"saved"_s);
}

INSTANTIATE_TEST_SUITE_P(Looks, FaultsRoad, ::testing::ValuesIn(kRoadLooks), roadLookName);

} // namespace
} // namespace ravlo::test
