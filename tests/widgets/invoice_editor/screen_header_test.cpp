/*
 * Checks what the editor screen shows around its form: save status, title, header actions,
 * notices, commands, the footnote on field rules and the error of a failed load. The first test
 * calls saveStatus directly; the others open a route in the fixture's window and compare the
 * widgets with the editor's state. Changes made through the controller or the active commands
 * reach the widgets some event rounds later, so settle() or waitUntil comes before such reads.
 * Texts are compared literally, so the look, which carries the language, is applied before a
 * screen opens.
 */
#include "screen_fixture.h"

#include "presentation/features/invoice_editor/view/submit_button.h"
#include "presentation/widgets/checks_card.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

TEST(SaveStatusTest, TextsAndDotsPerSaveState)
{
    const J8Tokens &t = J8Tokens::light();
    const QColor mint(0x2B, 0xD4, 0xA4);
    struct Case
    {
        SaveState state;
        QString en, ar;
        QColor color;
        std::optional<QString> compactEn;
    };
    // Clean and saved share the mint dot, dirty and saving the warning ink, and failed has the
    // danger ink. The compact text drops "Draft · ", so clean has nothing left and expects
    // nullopt.
    const Case cases[] = {
        {SaveState::clean, u"Draft"_s, u"مسودة"_s, mint, std::nullopt},
        {SaveState::dirty, u"Draft · Unsaved changes"_s, u"مسودة · تغييرات غير محفوظة"_s, t.warningInk, u"Unsaved changes"_s},
        {SaveState::saving, u"Draft · Saving…"_s, u"مسودة · جارٍ الحفظ…"_s, t.warningInk, u"Saving…"_s},
        {SaveState::saved, u"Draft · Saved"_s, u"مسودة · تم الحفظ"_s, mint, u"Saved"_s},
        {SaveState::failed, u"Draft · Something went wrong."_s, u"مسودة · حدث خطأ غير متوقع."_s, t.dangerInk,
         u"Something went wrong."_s},
    };
    const AppLocalizations &en = AppLocalizationsEn::instance();
    const AppLocalizations &ar = AppLocalizationsAr::instance();
    for (const Case &c : cases) {
        const SaveStatus wide = saveStatus(c.state, en, t, false);
        EXPECT_EQ(wide.text, c.en);
        EXPECT_EQ(wide.color, c.color) << c.en.toStdString();
        EXPECT_EQ(saveStatus(c.state, ar, t, false).text, c.ar);
        const SaveStatus compact = saveStatus(c.state, en, t, true);
        // Both sides can be empty: for clean, nullopt demands that there is no text at all, and an
        // empty string would not be equal to it. The compact form has no colour in any state.
        EXPECT_EQ(compact.text, c.compactEn);
        EXPECT_FALSE(compact.color);
    }
    EXPECT_EQ(saveStatus(SaveState::dirty, ar, t, true).text, u"تغييرات غير محفوظة"_s);
}

class ScreenHeaderTest : public ScreenTest
{
protected:
    // Collects the banners' texts in the order of the notices. Other kinds of notice are skipped,
    // so an empty list means no banner, not necessarily no notice.
    QStringList noticeTexts()
    {
        QStringList texts;
        for (QWidget *notice : screen->notices())
            if (auto *banner = qobject_cast<InfoBanner *>(notice))
                texts << banner->text();
        return texts;
    }
};

TEST_F(ScreenHeaderTest, TheHeaderFollowsTheSaveStateInWideAndCompactWindows)
{
    applyLook(Look{false, false}, &window);
    openScreen(AppRoutes::newDocument());
    EXPECT_EQ(screen->header()->subtitleText().contains(u"Draft"_s) || screen->header()->statusDotShown(), true);
    editor()->edit([](InvoiceDraft d) {
        d.receiver.name = u"Buyer"_s;
        return d;
    });
    settle();
    EXPECT_TRUE(screen->header()->statusDotShown());
    // The fixture's 1280 pixels give the wide header; 500 switches the open screen to the compact
    // one, where saving is an icon button and other actions move into the menu.
    resize(500);
    // Compact: only what follows " · ", under the reference.
    EXPECT_TRUE(screen->header()->subtitleText().endsWith(u"Unsaved changes\u2069"_s)) << screen->header()->subtitleText().toStdString();
    EXPECT_FALSE(screen->header()->subtitleText().contains(u"Draft"_s));
    ASSERT_NE(screen->saveIconButton(), nullptr);
    EXPECT_EQ(screen->saveIconButton()->toolTip(), u"Save draft (Ctrl+S)"_s);
    // Hidden actions are left out, since only what the user can choose counts.
    QStringList entries;
    for (QAction *action : screen->moreMenu()->actions())
        if (action->isVisible())
            entries << action->text();
    // A new document never offers a copy.
    EXPECT_EQ(entries, (QStringList{u"Professional mode"_s, u"Validate"_s}));

    // Save and "More actions" are drawn alike: the same ground around the icon, no arrow.
    QToolButton *more = screen->headerActions()->moreButton();
    const QImage saveImage = screen->saveIconButton()->grab().toImage();
    const QImage moreImage = more->grab().toImage();
    // The points below are computed from one image and read from both, so the sizes must match
    // first.
    ASSERT_EQ(saveImage.size(), moreImage.size());
    const int w = saveImage.width(), h = saveImage.height();
    // The four corners, one pixel in, and the middle of the top edge: places clear of the icon in
    // the centre. For a 40 by 40 image these are (1,1), (38,1), (1,38), (38,38) and (20,1).
    for (const QPoint p : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2), QPoint(w / 2, 1)})
        EXPECT_EQ(QColor(saveImage.pixel(p)).name(), QColor(moreImage.pixel(p)).name()) << p.x() << "," << p.y();
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_TRUE(screen->moreMenu()->isVisible());
    screen->moreMenu()->hide();
}

// The wide header's save button keeps its label clear of its key hint in both directions.
TEST_F(ScreenHeaderTest, TheSaveLabelStandsClearOfItsKeyHint)
{
    for (const bool arabic : {false, true}) {
        applyLook(Look{arabic, false}, &window);
        openScreen(AppRoutes::newDocument());
        auto *save = screen->headerActions()->findChild<QPushButton *>(u"save"_s);
        ASSERT_NE(save, nullptr);
        auto *hint = save->findChild<KeyHint *>();
        ASSERT_NE(hint, nullptr);
        // Asks the style where it would put the label. initFrom fills in only the state that
        // widgets have in common, so the text is set separately.
        QStyleOptionButton option;
        option.initFrom(save);
        option.text = save->text();
        const QRect contents = save->style()->subElementRect(QStyle::SE_PushButtonContents, &option, save);
        EXPECT_FALSE(contents.intersects(hint->geometry())) << arabic;
        // Keeping clear of the hint is not enough: a rectangle squeezed narrower than the text
        // would pass the check above with its label cut off.
        EXPECT_GE(contents.width(), save->fontMetrics().horizontalAdvance(save->text())) << arabic;
        // The hint is at the end: the left in Arabic.
        EXPECT_EQ(hint->geometry().center().x() < save->width() / 2, arabic);
    }
}

TEST_F(ScreenHeaderTest, AReadOnlyDocumentTakesNoInputAndOffersACopy)
{
    applyLook(Look{false, false}, &window);
    const QString id = storeDraft(DraftStatus::submitted);
    for (int width : {1280, 500}) {
        // The width is set before the screen is built, so each round starts in its own layout.
        // openScreen deletes the previous screen, so widget pointers must be fetched again in each
        // round.
        resize(width);
        openScreen(AppRoutes::draft(id));
        ASSERT_TRUE(current().readOnly);
        ASSERT_FALSE(noticeTexts().isEmpty()) << width;
        EXPECT_EQ(noticeTexts().first(), u"This document was submitted; changes create a new draft."_s);
        auto *copyToNew = screen->findChild<QPushButton *>(u"copyToNewDraft"_s);
        ASSERT_NE(copyToNew, nullptr);
        EXPECT_EQ(copyToNew->text(), u"Copy to new draft"_s);
        if (width == 1280) {
            EXPECT_FALSE(screen->saveButton()->isEnabled());
            EXPECT_TRUE(screen->copyButton()->isVisibleTo(screen));
        } else {
            EXPECT_FALSE(screen->saveIconButton()->isEnabled());
            // In the compact layout the copy action is the last entry of the menu.
            EXPECT_TRUE(screen->moreMenu()->actions().last()->isVisible());
            EXPECT_EQ(screen->moreMenu()->actions().last()->text(), u"Make a copy"_s);
        }
        // Ctrl+S and Ctrl+Enter reach nothing.
        const auto active = commands();
        // Two outcomes are fine: no command set is active, or one is active with both its save and
        // submit empty.
        EXPECT_TRUE(!active || (!active->save && !active->submit)) << width;
        EXPECT_FALSE(screen->sideColumn()->submitButton()->isEnabled());
    }
    // The copy action opens a new editor on a copy.
    QTest::mouseClick(screen->findChild<QPushButton *>(u"copyToNewDraft"_s), Qt::LeftButton);
    EXPECT_EQ(router().location(), AppRoutes::copyDraft(id));
}

TEST_F(ScreenHeaderTest, AnEditableDraftOffersSaveSubmitAndACopy)
{
    applyLook(Look{false, false}, &window);
    const QString id = storeDraft();
    openScreen(AppRoutes::draft(id));
    EXPECT_EQ(screen->header()->titleLabel()->text(), u"Edit invoice"_s);
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_TRUE(screen->copyButton()->isVisibleTo(screen));
    const auto active = commands();
    ASSERT_TRUE(active);
    EXPECT_TRUE(active->save && active->submit);
    // Ctrl+S saves and says so.
    active->save();
    // Only the message is waited for. The state is read straight after it, so it must already be
    // saved when the message appears.
    EXPECT_TRUE(test::waitUntil([this] { return messages->currentText() == u"Draft saved"_s; }, 20000));
    EXPECT_EQ(current().saveState, SaveState::saved);
}

// A save that fails says why: its sentence in the editor's notices, and Ctrl+S says so at once.
TEST_F(ScreenHeaderTest, AFailingSaveShowsItsSentenceAndCtrlSSaysSo)
{
    const QString readOnly = u"The data file is read-only, so nothing can be saved. Check its permissions."_s;
    // Each round stores a draft of its own while writing is still possible, and only then blocks
    // the connection.
    for (const EditorMode mode : {EditorMode::simple, EditorMode::professional}) {
        SCOPED_TRACE(valueName(mode).toStdString());
        applyLook(Look{false, false}, &window);
        const QString id = storeDraft();
        openScreen(AppRoutes::draft(id), mode);
        // The connection may no longer write, as with a write-protected file.
        sql(u"PRAGMA query_only = 1"_s);

        const auto active = commands();
        ASSERT_TRUE(active && active->save);
        active->save();
        ASSERT_TRUE(test::waitUntil([this] { return current().saveState == SaveState::failed; }, 20000));
        EXPECT_TRUE(test::waitUntil([&] { return messages->currentText() == readOnly; }, 20000))
            << messages->currentText().value_or(QString()).toStdString();
        settle();
        EXPECT_TRUE(noticeTexts().contains(readOnly)) << noticeTexts().join(u" | "_s).toStdString();

        // The next edit clears the notice until its own write fails again.
        editor()->edit([](InvoiceDraft d) {
            d.internalId = u"INV-2"_s;
            return d;
        });
        // A few event rounds only, not a longer wait: the notice must be seen gone in the gap
        // between the edit and the end of the write that the edit brings about.
        settle();
        EXPECT_FALSE(noticeTexts().contains(readOnly));
        // Nothing calls save here. The edit alone leads to another write, which fails because the
        // connection is still read-only.
        ASSERT_TRUE(test::waitUntil([this] { return current().saveState == SaveState::failed; }, 20000));
        settle();
        EXPECT_TRUE(noticeTexts().contains(readOnly));
        // Writing has to work again before the next round, which begins by storing a draft.
        sql(u"PRAGMA query_only = 0"_s);
    }
}

TEST_F(ScreenHeaderTest, ANewDocumentNeverOffersACopyEvenAfterItsFirstSave)
{
    applyLook(Look{false, false}, &window);
    openScreen(AppRoutes::newDocument());
    EXPECT_EQ(screen->header()->titleLabel()->text(), u"New invoice"_s);
    // The document is now stored like any other draft, yet this screen was opened as a new one and
    // goes on hiding the copy action.
    runTask(editor()->save());
    settle();
    EXPECT_EQ(current().saveState, SaveState::saved);
    EXPECT_FALSE(screen->copyButton()->isVisibleTo(screen));
    EXPECT_TRUE(noticeTexts().isEmpty());
}

TEST_F(ScreenHeaderTest, ACopyNamesItsSource)
{
    applyLook(Look{false, false}, &window);
    const QString id = storeDraft(DraftStatus::draft, u"INV-20240131-007"_s);
    openScreen(AppRoutes::copyDraft(id));
    EXPECT_EQ(noticeTexts(),
              QStringList{u"Copy of INV-20240131-007, with a new number and today's date. Check it before you submit."_s});
    // An explicit empty number replaces the helper's default INV-20240131-001, so the notice has
    // no number to name and falls back to "Untitled draft".
    const QString untitled = storeDraft(DraftStatus::draft, QString());
    openScreen(AppRoutes::copyDraft(untitled));
    EXPECT_EQ(noticeTexts(),
              QStringList{u"Copy of Untitled draft, with a new number and today's date. Check it before you submit."_s});
}

TEST_F(ScreenHeaderTest, TheChecksFootnoteNamesTheSourceOfTheFieldRules)
{
    applyLook(Look{false, false}, &window);
    const QString id = storeDraft();
    openScreen(AppRoutes::draft(id));
    // Returns a list instead of the first match, so a missing or doubled footnote fails the
    // comparison. Visibility is judged relative to the checks card, whatever the state of the
    // widgets around it.
    const auto footnote = [this] {
        const auto labels = screen->sideColumn()->checks()->findChildren<QLabel *>();
        QStringList texts;
        for (const QLabel *label : labels)
            if (label->isVisibleTo(screen->sideColumn()->checks()) && label->text().startsWith(u"Field rules"_s))
                texts << label->text();
        return texts;
    };
    EXPECT_EQ(footnote(), QStringList{u"Field rules: built-in (ETA schema not downloaded yet)"_s});
    delete screen;
    // openScreen deletes whatever screen points to, so a pointer left in place here would be
    // deleted twice.
    screen = nullptr;
    close(EditorArgs::existing(id));
    QTest::qWait(20);
    // The schema holds no field rules at all; the footnote needs only its type and version. Type
    // "i" with version "0.9" reads as "Invoice 0.9".
    cacheSchema(u"i"_s, u"0.9"_s, u"{\"properties\": {}}"_s);
    openScreen(AppRoutes::draft(id));
    ASSERT_TRUE(current().schemaLabel);
    EXPECT_EQ(footnote(), QStringList{u"Field rules from ETA's Invoice 0.9 schema"_s});
}

} // namespace
} // namespace ravlo::test

namespace ravlo::test {
namespace {

TEST_F(ScreenHeaderTest, AFailedLoadShowsTheErrorWithRetryUnderAHeaderThatStillCloses)
{
    applyLook(Look{false, false}, &window);
    ASSERT_TRUE(router().go(AppRoutes::draft(u"missing"_s)));
    // Built by hand because openScreen waits for loaded(), which stays false when no draft has
    // this id. Storing the pointer in screen leaves the deletion to the fixture.
    screen = new InvoiceEditorScreen(*services, router().activePage(), EditorSections::defaults(), &window);
    window.layout()->addWidget(screen);
    ErrorView *error = nullptr;
    // The predicate also assigns error, so the view that ended the wait is the one used below.
    ASSERT_TRUE(test::waitUntil([&] { return (error = screen->loadingFrame()->findChild<ErrorView *>()) != nullptr; }, 20000));
    EXPECT_FALSE(screen->loaded());
    // Until a draft is loaded the title is a plain "Edit"; after Retry it becomes "Edit invoice".
    EXPECT_EQ(screen->header()->titleLabel()->text(), u"Edit"_s);
    ASSERT_NE(error->retryButton(), nullptr);
    // The draft appears meanwhile: Retry loads it.
    InvoiceDraft d = stored(storeDraft())->draft;
    // A complete draft is stored under its own id, read back and stored a second time under the id
    // that the screen asks for.
    d.id = u"missing"_s;
    store(d);
    // The frame may have been drawn again meanwhile.
    error = screen->loadingFrame()->findChild<ErrorView *>();
    ASSERT_NE(error, nullptr);
    error->retryButton()->click();
    ASSERT_TRUE(test::waitUntil([this] { return screen->loaded(); }, 20000));
    EXPECT_EQ(screen->header()->titleLabel()->text(), u"Edit invoice"_s);
    screen->header()->closeButton()->click();
    EXPECT_EQ(router().location(), AppRoutes::invoices);
}

} // namespace
} // namespace ravlo::test
