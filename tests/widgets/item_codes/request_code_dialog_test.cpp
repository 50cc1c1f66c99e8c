/*
 * Drives the dialog that requests a new item code through its real widgets: text is typed key by
 * key, buttons are clicked, and the outcome is read from the form, from the requests the fake
 * authority recorded and from the dialog's own result. open() starts the dialog as a coroutine and
 * waits for its form; the result lands in answer once the dialog ends. The other helpers look the
 * visible form up afresh on each call, so one dialog has to be finished before the next is opened.
 */
#include "widgets/csv_import/flow_fixture.h"

#include "presentation/features/item_codes/view/request_code_dialog.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kRequests = u"/api/v1.0/codetypes/requests/codes"_s;

// The dialog over the container of a real file and the fake authority, its issuer RIN 100200300.
class RequestCodeDialogTest : public FlowTest
{
protected:
    void SetUp() override
    {
        connect();
        saveProfile();
        FlowTest::SetUp();
    }

    // A new Pending for each dialog keeps the done flag of an earlier one from satisfying the next
    // wait. The call returns once the form is visible, or fails after 20 seconds.
    void open(QString code = {}, std::optional<EgsCodeRequest> copyOf = std::nullopt, QString name = {}, QString nameAr = {})
    {
        answer = std::make_shared<Pending<std::optional<NewEgsCodeRequest>>>();
        task.emplace(collect(showRequestCodeDialog(&window, *services, code, copyOf, name, nameAr), answer));
        ASSERT_TRUE(test::waitUntil([this] { return form() != nullptr; }, 20000));
    }
    // Searches the application's widgets because showRequestCodeDialog hands back a task, not the
    // form. Gives null when no form is visible, and the first match when several are.
    static RequestCodeForm *form()
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *f = qobject_cast<RequestCodeForm *>(w); f && f->isVisible())
                return f;
        return nullptr;
    }
    static FormModal *modal() { return FormModal::enclosing(form()); }
    // Replaces the field's content, so empty text just clears it. The fields are 0 for the item
    // code, 1 for the brick, 2 for the name and 3 for the Arabic name.
    static void type(int field, const QString &text)
    {
        QLineEdit *edit = form()->field(field)->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Typed a character at a time, as a keyboard of any script sends it.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // The shell has one line for hint and error alike, so its text counts only while flagged as an
    // error; a hint gives an empty string.
    static QString errorOf(int field) { return form()->field(field)->shell()->lineIsError() ? form()->field(field)->shell()->lineText() : QString(); }
    QList<RecordedRequest> posted() const { return authority.requests(kRequests); }
    void fill()
    {
        type(0, u"  TEA-1  "_s);
        type(1, u"10000043"_s);
        type(2, u" Tea "_s);
        type(3, u"شاي"_s);
    }
    void send() { QTest::mouseClick(modal()->primaryButton(), Qt::LeftButton); }

    // Shared with the coroutine that fills it. The outer optional tells whether a result came, the
    // inner one whether it holds a request, hence the double test before use.
    std::shared_ptr<Pending<std::optional<NewEgsCodeRequest>>> answer;
    std::optional<QCoro::Task<>> task;
};

TEST_F(RequestCodeDialogTest, ATrimmedRequestIsPostedWithoutItsBlankOptionalKeysAndClosesTheDialog)
{
    open();
    EXPECT_EQ(modal()->titleLabel()->text(), u"Request new code"_s);
    // The preview is EG-, the issuer's RIN, a hyphen and the code, with an ellipsis while the code
    // is empty. It ends in an invisible left-to-right mark, U+200E. Blanks typed around the code
    // show here but are trimmed from what is posted.
    EXPECT_EQ(form()->field(0)->shell()->lineText(), u"EG-100200300-…\u200E"_s);
    fill();
    EXPECT_EQ(form()->field(0)->shell()->lineText(), u"EG-100200300-  TEA-1  \u200E"_s);
    send();
    ASSERT_TRUE(test::waitUntil([this] { return answer->done; }, 10000));
    ASSERT_EQ(posted().size(), 1);
    const auto body = nlohmann::ordered_json::parse(posted().first().body.toStdString());
    const auto item = body.at("items").at(0);
    EXPECT_EQ(item.at("itemCode"), "EG-100200300-TEA-1");
    EXPECT_EQ(item.at("parentCode"), "10000043");
    EXPECT_EQ(item.at("codeName"), "Tea");
    EXPECT_FALSE(item.contains("description"));
    EXPECT_FALSE(item.contains("descriptionAr"));
    EXPECT_FALSE(item.contains("requestReason"));
    ASSERT_TRUE(answer->value && *answer->value);
    EXPECT_EQ((*answer->value)->itemCode, u"EG-100200300-TEA-1"_s);
    EXPECT_EQ(message(), u"Code request submitted to ETA"_s);
}

// The cases are seven digits, seven digits and a letter, and eight Arabic-Indic digits. The last
// has the right length, so it shows that digits of that script do not count.
TEST_F(RequestCodeDialogTest, BricksOtherThanEightDigitsAreRefusedBeforeAnythingIsSent)
{
    for (const QString &brick : {u"1000004"_s, u"1000004A"_s, u"١٠٠٠٠٠٤٣"_s}) {
        SCOPED_TRACE(brick.toStdString());
        open();
        fill();
        type(1, brick);
        EXPECT_FALSE(form()->defaultBox()->isVisibleTo(form()));
        send();
        // Lets the event loop run, so that a request sent by mistake could reach the fake
        // authority before the list is checked.
        QTest::qWait(20);
        EXPECT_EQ(errorOf(1), u"8 digits (a GS1 GPC brick)"_s);
        EXPECT_TRUE(posted().isEmpty());
        EXPECT_FALSE(answer->done);
        // Closed and awaited before the next round, since form() could otherwise find the old
        // form. Closing finishes the answer without a request in it.
        modal()->requestClose();
        ASSERT_TRUE(test::waitUntil([this] { return answer->done; }, 20000));
        EXPECT_FALSE(answer->value && *answer->value);
    }
}

TEST_F(RequestCodeDialogTest, TheDefaultBoxShowsWithAValidBrickAndKeepsItsState)
{
    open();
    EXPECT_FALSE(form()->defaultBox()->isVisibleTo(form()));
    type(1, u"10000043"_s);
    ASSERT_TRUE(form()->defaultBox()->isVisibleTo(form()));
    form()->defaultBox()->setChecked(true);
    // One digit short hides the box, and the full brick brings it back still ticked, so hiding
    // must not clear its state.
    type(1, u"1000004"_s);
    EXPECT_FALSE(form()->defaultBox()->isVisibleTo(form()));
    type(1, u"10000043"_s);
    EXPECT_TRUE(form()->defaultBox()->isVisibleTo(form()));
    EXPECT_TRUE(form()->defaultBox()->isChecked());
    modal()->requestClose();
    ASSERT_TRUE(test::waitUntil([this] { return answer->done; }, 20000));

    // A default brick in the settings fills the field, hints at it, and hides the box.
    AppSettings settings = *loaded(services->settings.appSettingsProvider).value;
    settings.defaultParentCode = u"10000043"_s;
    runTask(c().read(services->settings.appSettingsProvider.holder())->save(settings));
    open();
    EXPECT_EQ(form()->field(1)->lineEdit()->text(), u"10000043"_s);
    EXPECT_EQ(form()->field(1)->shell()->lineText(),
              u"Your default GPC brick: change it here if this item belongs to another"_s);
    EXPECT_FALSE(form()->defaultBox()->isVisibleTo(form()));
    modal()->requestClose();
}

TEST_F(RequestCodeDialogTest, TheRinComesFromTheOnBehalfConnectionAndWithoutOneNothingCanBeSent)
{
    const QUrl here(authority.url());
    auto connections = c().read(services->data.connectionRepositoryProvider);
    runTask(connections->save(ConnectionConfig{EtaEnvironment::testing(here, here), {u"id"_s, u"secret"_s}, u"999888777"_s}));
    // Makes the provider read the saved connection again, so that the dialog opened next sees the
    // new RIN.
    c().invalidate(services->data.connectionProvider);
    loaded(services->data.connectionProvider);
    open();
    EXPECT_EQ(form()->rin(), u"999888777"_s);
    fill();
    send();
    ASSERT_TRUE(test::waitUntil([this] { return answer->done; }, 10000));
    ASSERT_EQ(posted().size(), 1);
    EXPECT_TRUE(posted().first().body.contains("EG-999888777-TEA-1"));

    // The connection now names no RIN, and the profile's is cleared below as well: with either
    // left, the dialog could still build a code.
    runTask(connections->save(ConnectionConfig{EtaEnvironment::testing(here, here), {u"id"_s, u"secret"_s}, {}}));
    c().invalidate(services->data.connectionProvider);
    loaded(services->data.connectionProvider);
    IssuerProfile blank = *loaded(services->settings.issuerProfileProvider).value;
    blank.rin.clear();
    runTask(c().read(services->settings.issuerProfileProvider.holder())->save(blank));
    open();
    EXPECT_EQ(form()->field(0)->shell()->lineText(), u"EG--…\u200E"_s);
    EXPECT_FALSE(modal()->primaryButton()->isEnabled());
    modal()->requestClose();
}

TEST_F(RequestCodeDialogTest, ACopyTakesARejectedCodeAndLeavesAnyOtherForTheUser)
{
    EgsCodeRequest rejected;
    rejected.itemCode = u"EG-100200300-OLD7"_s;
    rejected.status = CodeRequestStatus::rejected;
    rejected.parentItemCode = u"10000043"_s;
    rejected.codeName = u"Old tea"_s;
    // Of EG-100200300-OLD7 just OLD7 goes into the field, since the prefix is added again on
    // sending. The copied name wins over the name passed to open().
    open({}, rejected, u"ignored"_s);
    EXPECT_EQ(form()->copyLine()->text(), u"Copy of EG-100200300-OLD7"_s);
    EXPECT_EQ(form()->field(0)->lineEdit()->text(), u"OLD7"_s);
    EXPECT_EQ(form()->field(1)->lineEdit()->text(), u"10000043"_s);
    EXPECT_EQ(form()->field(2)->lineEdit()->text(), u"Old tea"_s);
    modal()->requestClose();
    ASSERT_TRUE(test::waitUntil([this] { return answer->done; }, 20000));

    // The same request, but approved: the code starts empty and takes the focus, which may arrive
    // after the form is visible, hence the wait.
    EgsCodeRequest approved = rejected;
    approved.status = CodeRequestStatus::approved;
    open({}, approved);
    EXPECT_TRUE(form()->field(0)->lineEdit()->text().isEmpty());
    EXPECT_TRUE(test::waitUntil([] { return form()->field(0)->lineEdit()->hasFocus(); }, 2000));
    modal()->requestClose();
}

TEST_F(RequestCodeDialogTest, ARefusalStaysInTheBannerAndASettingsFailureAfterAnAcceptedRequestStillCloses)
{
    api.setReply(FakeInvoicingApi::Endpoint::createCodeRequests, FakeReply::empty(500));
    open();
    fill();
    send();
    ASSERT_TRUE(test::waitUntil([] { return form() && form()->failureShown(); }, 15000));
    EXPECT_FALSE(answer->done);
    api.setReply(FakeInvoicingApi::Endpoint::createCodeRequests, FakeReply::json(200, nlohmann::ordered_json::object()));

    // Accepted, but the settings cannot be written: one POST, the dialog closes, both messages.
    const int before = int(posted().size());
    form()->defaultBox()->setChecked(true);
    // Both triggers are there because a save may update a row or insert one. RAISE(ABORT) makes
    // the statement itself fail.
    sql(u"CREATE TRIGGER refuse_settings BEFORE UPDATE ON key_values BEGIN SELECT RAISE(ABORT, 'read-only'); END"_s);
    sql(u"CREATE TRIGGER refuse_new_settings BEFORE INSERT ON key_values BEGIN SELECT RAISE(ABORT, 'read-only'); END"_s);
    send();
    ASSERT_TRUE(test::waitUntil([this] { return answer->done; }, 15000));
    EXPECT_EQ(int(posted().size()), before + 1);
    ASSERT_TRUE(answer->value && *answer->value);
    EXPECT_EQ(message(), u"Code request submitted to ETA"_s);
    // The success message is on display and a second one waits behind it, so the settings failure
    // does not replace it.
    EXPECT_EQ(messages->queued(), 1);
}

TEST_F(RequestCodeDialogTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    api.setReply(FakeInvoicingApi::Endpoint::createCodeRequests, FakeReply::empty(500));
    EgsCodeRequest copied;
    copied.itemCode = u"EG-100200300-OLD7"_s;
    copied.status = CodeRequestStatus::rejected;
    copied.codeName = u"Old tea"_s;
    for (bool arabic : {true, false})
        for (bool dark : {false, true}) {
            const Look look{arabic, dark};
            applyLook(look, &window);
            open({}, copied);
            type(1, u"10000043"_s);
            form()->defaultBox()->setChecked(true);
            send(); // the Arabic name is missing: errors, nothing sent
            type(3, u"شاي"_s);
            send(); // the authority fails: the banner
            ASSERT_TRUE(test::waitUntil([] { return form() && form()->failureShown(); }, 15000));
            // Emptied once the banner is up, so that the picture is taken with the Arabic name
            // missing. Processing events brings the layout up to date before the grab.
            type(3, QString());
            QApplication::processEvents();
            modal()->window()->grab().save(QDir(folder).filePath(u"request-code-dialog-"_s + look.suffix() + u".png"_s));
            modal()->requestClose();
            ASSERT_TRUE(test::waitUntil([this] { return answer->done; }, 20000));
        }
    applyLook(Look{false, false}, &window);
}

} // namespace
} // namespace ravlo::test
