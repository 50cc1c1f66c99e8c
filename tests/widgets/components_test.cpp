/*
 * Puts display widgets into a themed window and checks the words, colours, sizes and modes they
 * take, often with a table of cases on both sides of a threshold. The fixture starts each test in
 * the default look, whose language is Arabic and whose theme is light, so expected words are
 * Arabic unless a test switches the look. Teardown applies the default look again, because a look
 * outlasts the window it was applied to. The last test builds a gallery of the widgets for
 * screenshots.
 */
#include "core/errors/failure.h"
#include "presentation/app/window/app_sidebar.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/environment_views.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

// A themed, shown window in the given look, which the components are put into.
class ComponentTest : public ::testing::Test
{
protected:
    // The look comes before any component exists, so components are built in it rather than
    // switched to it.
    void SetUp() override
    {
        test::applyLook(test::Look{}, &window);
        window.resize(800, 600);
    }
    void TearDown() override { test::applyLook(test::Look{}, nullptr); }

    // The window becomes the widget's owner, so a test may leave the widget behind or delete it
    // early to make room for the next case. The same pointer comes back, so a call can wrap the
    // construction.
    template<typename W>
    W *put(W *widget, QSize size = {400, 200})
    {
        // Setting a parent hides a widget, so it is shown again afterwards. The window has no
        // layout, so the requested size is not overridden by one, and processing events lets
        // posted layout work finish before a test measures.
        widget->setParent(&window);
        widget->resize(size);
        window.show();
        widget->show();
        QApplication::processEvents();
        return widget;
    }

    QWidget window;
};

using StatusBadgeTest = ComponentTest;

TEST_F(StatusBadgeTest, NamedPillsTakeTheirTones)
{
    struct Case { StatusBadge *badge; BadgeTone tone; bool ring; };
    // An unknown state is not toned alike everywhere: it is neutral for submissions and documents
    // but a warning for local documents. The ring is separate from the tone, as a submitted code
    // request is pending without one.
    const Case cases[] = {
        {StatusBadge::submission(SubmissionStatus::inProgress), BadgeTone::pending, true},
        {StatusBadge::submission(SubmissionStatus::partiallyValid), BadgeTone::warning, false},
        {StatusBadge::submission(SubmissionStatus::unknown), BadgeTone::neutral, false},
        {StatusBadge::local(LocalDocumentState::rejectedByReceiver), BadgeTone::warning, false},
        {StatusBadge::local(LocalDocumentState::unknown), BadgeTone::warning, false},
        {StatusBadge::local(LocalDocumentState::notAccepted), BadgeTone::error, false},
        {StatusBadge::document(DocumentStatus::rejected), BadgeTone::warning, false},
        {StatusBadge::document(DocumentStatus::unknown), BadgeTone::neutral, false},
        {StatusBadge::code(CodeRequestStatus::submitted), BadgeTone::pending, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.badge->tone(), c.tone) << c.badge->label().toStdString();
        EXPECT_EQ(c.badge->inProgress(), c.ring);
        // These badges never get a parent, so nothing else would free them.
        delete c.badge;
    }
    // Made afresh, since the badges in the table are deleted by now.
    std::unique_ptr<StatusBadge> code(StatusBadge::code(CodeRequestStatus::submitted));
    EXPECT_EQ(code->label(), QStringLiteral("بانتظار الموافقة"));
}

TEST_F(StatusBadgeTest, LongLabelStaysOneLineOf24Pixels)
{
    // The label is far wider than 120 pixels and the widget is asked to be 40 high. It has to keep
    // 24, neither wrapping nor stretching.
    auto *badge = put(new StatusBadge(QString(200, QLatin1Char('x')), BadgeTone::success), {120, 40});
    EXPECT_EQ(badge->height(), 24);
    // Dark theme: the same tone takes the dark values of the same tokens.
    EXPECT_EQ(StatusBadge::colors(J8Tokens::dark(), BadgeTone::success).first, J8Tokens::dark().successSoft);
}

TEST_F(StatusBadgeTest, BannerErrorToneUsesTheErrorContainer)
{
    const AppTheme dark = AppTheme::dark(true);
    // The first colour of the pair is the banner's fill and the second is the one drawn on it,
    // which is why the warning case below looks at the second.
    EXPECT_EQ(InfoBanner::colors(dark, BannerTone::error).first, argb(0xFF322743));
    EXPECT_EQ(InfoBanner::colors(AppTheme::light(true), BannerTone::error).first, J8Tokens::light().dangerSoft);
    EXPECT_EQ(InfoBanner::colors(dark, BannerTone::warning).second, StatusColors::dark().onWarningContainer);
}

using StateViewTest = ComponentTest;

TEST_F(StateViewTest, ErrorViewWordsTheFailureAndItsReference)
{
    struct Case { std::exception_ptr error; QString reference; };
    // A reference appears only when the failure carries one. An exception that is not a failure of
    // the application must not leak its own text into the sentence.
    const Case cases[] = {
        {std::make_exception_ptr(ServerFailure(QStringLiteral("boom"), {{}, {}, QStringLiteral("c-42"), {}})),
         QStringLiteral("المرجع: c-42")},
        {std::make_exception_ptr(ServerFailure(QStringLiteral("boom"))), QString()},
        {std::make_exception_ptr(std::runtime_error("internal detail")), QString()},
    };
    for (const auto &c : cases) {
        auto *view = put(new ErrorView(c.error));
        EXPECT_EQ(view->reference(), c.reference);
        EXPECT_FALSE(view->sentence().contains(QStringLiteral("internal detail")));
        // Without a retry callback there is no button at all, rather than a disabled one.
        EXPECT_EQ(view->retryButton(), nullptr);
        delete view;
    }
    auto *other = put(new ErrorView(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_EQ(other->sentence(), QStringLiteral("حدث خطأ غير متوقع."));
    // The view holds a callback that refers to this counter, so it has to count exactly one call
    // for one click.
    int retries = 0;
    auto *withRetry = put(new ErrorView(std::make_exception_ptr(std::runtime_error("x")), [&] { ++retries; }));
    QTest::mouseClick(withRetry->retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(withRetry->retryButton()->text(), QStringLiteral("إعادة المحاولة"));
}

TEST_F(StateViewTest, AsyncValueViewKeepsDataAndErrorsOnScreen)
{
    using Showing = AsyncValueView::Showing;
    const auto error = std::make_exception_ptr(ServerFailure(QStringLiteral("down")));
    struct Case { const char *name; AsyncValue<QList<int>> state; bool emptyView; Showing showing; bool bar; };
    // A value wins over everything: it stays on screen while reloading, with the bar, and after a
    // failed reload, without it. With no value an error wins over loading, so a retry keeps the
    // error up. Loading shows only when there is neither.
    const Case cases[] = {
        {"first load", AsyncValue<QList<int>>::pending(), true, Showing::loading, false},
        {"value", AsyncValue<QList<int>>::data({1}), true, Showing::content, false},
        {"reloading keeps the value", AsyncValue<QList<int>>::pending(QList<int>{1}), true, Showing::content, true},
        {"failed reload keeps the value", AsyncValue<QList<int>>::failed(error, QList<int>{1}), true, Showing::content, false},
        {"failed first load", AsyncValue<QList<int>>::failed(error), true, Showing::error, false},
        {"retry after failure", AsyncValue<QList<int>>{std::nullopt, error, true}, true, Showing::error, false},
        {"empty value", AsyncValue<QList<int>>::data({}), true, Showing::empty, false},
        {"empty value without empty view", AsyncValue<QList<int>>::data({}), false, Showing::content, false},
    };
    for (const auto &c : cases) {
        // A null empty view means that an empty list counts as ordinary content.
        auto *view = put(new AsyncValueView(new QLabel(QStringLiteral("content")), [] {},
                                            c.emptyView ? new QLabel(QStringLiteral("empty")) : nullptr));
        // The view knows nothing of the value's type, so the caller supplies the test for
        // emptiness.
        view->setState<QList<int>>(c.state, [](const QList<int> &v) { return v.isEmpty(); });
        EXPECT_EQ(view->showing(), c.showing) << c.name;
        EXPECT_EQ(view->reloadBarShown(), c.bar) << c.name;
        delete view;
    }
}

using MessageHostTest = ComponentTest;

TEST_F(MessageHostTest, WithoutHostNothingHappens)
{
    QWidget orphan;
    // With no host among the widget's ancestors the message is dropped, and the call has to return
    // quietly.
    showMessage(&orphan, QStringLiteral("hello"));
    EXPECT_EQ(MessageHost::of(&orphan), nullptr);
}

TEST_F(MessageHostTest, MessagesQueueAndExpire)
{
    auto *host = new MessageHost(&window);
    // Short enough to watch messages expire. No events are processed between the two messages and
    // the checks on them, so the first cannot expire before it is looked at.
    host->setDisplayTime(30ms);
    // Two levels below the window, so the search for a host has to climb past a parent that has
    // none.
    auto *deep = new QWidget(new QWidget(&window));
    window.show();
    showMessage(deep, QStringLiteral("one"));
    showMessage(deep, QStringLiteral("two"));
    EXPECT_EQ(host->currentText(), QStringLiteral("one"));
    // The message on screen is not counted, only those waiting behind it.
    EXPECT_EQ(host->queued(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return (host->currentText().value_or(QString())) == (QStringLiteral("two")); }, 20000));
    EXPECT_TRUE(test::waitUntil([&] { return !host->currentText().has_value(); }, 20000));

    bool used = false;
    host->show(toast(QStringLiteral("undo?"), Toast::Action{QStringLiteral("Undo"), [&] { used = true; }}));
    // More than three times the display time, so a message without an action would be gone by now.
    QTest::qWait(100);
    EXPECT_EQ(host->currentText(), QStringLiteral("undo?")); // an action keeps it up
    const auto buttons = host->findChildren<QPushButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    // The click has to do two things: run the action and take the message down.
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    EXPECT_TRUE(used);
    EXPECT_FALSE(host->currentText().has_value());
}

// A message shown before a language switch speaks the new language at once, its action too; one
// made of a name stays as it was.
TEST_F(MessageHostTest, AShownMessageFollowsALanguageSwitch)
{
    // Static, so the lambda that words the message can use it without a capture.
    static constexpr Tx saved{u"Saved", u"تم الحفظ"};
    static constexpr Tx undo{u"Undo", u"تراجع"};
    auto *host = new MessageHost(&window);
    window.show();
    // The text is given as a function of the language, so it can be worked out again after a
    // switch. A finished string could not be.
    host->show(toast(Words([](const AppLocalizations &l10n) { return saved.text(l10n); }), Toast::Action{undo, [] {}}));
    // The same button is read before and after the switch, so it has to be reworded in place and
    // not replaced.
    auto *action = host->findChildren<QPushButton *>().first();
    EXPECT_EQ(host->currentText(), u"تم الحفظ"_s);
    EXPECT_EQ(action->text(), u"تراجع"_s);
    test::applyLook(test::Look{false, false}, &window);
    QApplication::processEvents(); // the language change reaches the widgets
    EXPECT_EQ(host->currentText(), u"Saved"_s);
    EXPECT_EQ(action->text(), u"Undo"_s);
    host->dismiss();
    QApplication::processEvents();

    // The first message is shown and the second waits behind it while the language changes.
    // Dismissing the first then brings up the plain string, which has no other wording.
    showMessage(&window, saved);
    showMessage(&window, u"INV-1"_s);
    test::applyLook(test::Look{true, false}, &window);
    QApplication::processEvents();
    EXPECT_EQ(host->currentText(), u"تم الحفظ"_s);
    host->dismiss();
    QApplication::processEvents();
    EXPECT_EQ(host->currentText(), u"INV-1"_s);
}

TEST_F(MessageHostTest, BarIs440WideFromSixHundredPixels)
{
    auto *host = new MessageHost(&window);
    window.show();
    struct Case { int width; int bar; };
    // Below 600 the bar is 32 pixels narrower than the window: 599 gives 567. From 600 on it is
    // 440.
    for (const Case c : {Case{599, 567}, Case{600, 440}}) {
        window.resize(c.width, 500);
        QApplication::processEvents();
        host->show(toast(QStringLiteral("width")));
        EXPECT_EQ(host->width(), c.bar) << c.width;
        // Otherwise the message of the next width would only be queued behind this one.
        host->dismiss();
        QApplication::processEvents();
    }
}

using DisplayTest = ComponentTest;

// The child takes the whole width up to the maximum, centred, however narrow it would like to be.
TEST_F(DisplayTest, ContentWidthGivesItsChildTheWidthUpToTheMaximum)
{
    struct Case { int width; int childX; int childWidth; };
    // At 800 the child gets 300 and starts at (800 - 300) / 2 = 250. At 300 and 200 nothing is
    // left to centre, so it starts at 0 and fills the width.
    for (const Case c : {Case{800, 250, 300}, Case{300, 0, 300}, Case{200, 0, 200}}) {
        auto *child = new QLabel(QStringLiteral("x"));
        auto *content = put(new ContentWidth(child, 300), QSize(c.width, 100));
        QApplication::processEvents();
        EXPECT_EQ(child->x(), c.childX) << c.width;
        EXPECT_EQ(child->width(), c.childWidth) << c.width;
        delete content;
    }
}

TEST_F(DisplayTest, AmountsAndMoney)
{
    // A deduction gets the true minus sign U+2212 and a space, not a hyphen. The amount is passed
    // without a sign.
    EXPECT_EQ(AmountRow(QStringLiteral("Discount"), QStringLiteral("5.00"), false, true).valueText(), QStringLiteral("\u2212 5.00"));
    EXPECT_EQ(AmountRow(QStringLiteral("Total"), QStringLiteral("5.00")).valueText(), QStringLiteral("5.00"));
    // A missing amount becomes a dash but keeps its currency, so it cannot be mistaken for zero.
    MoneyText none(std::nullopt);
    EXPECT_EQ(none.amountText(), QStringLiteral("—"));
    EXPECT_EQ(none.currencyText(), QStringLiteral("ج.م"));
    // The two calls differ only in the size given for the amount, and the currency's size follows
    // it: 15 for 40, and 11 for the default.
    EXPECT_DOUBLE_EQ(MoneyText(std::nullopt, QStringLiteral("EGP"), 40).currencySize(), 15);
    EXPECT_DOUBLE_EQ(MoneyText(std::nullopt, QStringLiteral("EGP")).currencySize(), 11);
}

TEST_F(DisplayTest, SectionCardModes)
{
    auto *untitled = put(new SectionCard(std::nullopt, std::nullopt, nullptr, new QLabel(QStringLiteral("child"))));
    EXPECT_FALSE(untitled->headingShown());

    auto *bareHost = put(new QWidget);
    // The flag sits on the parent, not on the card. It is set before the card moves in, and the
    // card takes its mode from there.
    SectionFlags::setBare(bareHost, true);
    auto *bare = new SectionCard(QStringLiteral("Title"), QStringLiteral("Sub"), nullptr, new QLabel(QStringLiteral("c")));
    bare->setParent(bareHost);
    bare->show();
    QApplication::processEvents();
    EXPECT_EQ(bare->mode(), SectionCard::Mode::bare);
    // The card does have a title and a subtitle; being bare is what keeps them off the screen.
    EXPECT_FALSE(bare->headingShown());

    auto *groupHost = put(new QWidget, {1000, 400});
    SectionFlags::setGrouped(groupHost, true);
    auto *grouped = new SectionCard(QStringLiteral("Title"), std::nullopt, nullptr, new QLabel(QStringLiteral("c")));
    grouped->setParent(groupHost);
    grouped->show();
    struct Case { int width; bool beside; };
    // The threshold is on the card's own width. The host stays 1000 wide throughout, so a card
    // that measured its parent would fail at 719.
    for (const Case c : {Case{719, false}, Case{720, true}}) {
        grouped->resize(c.width, 200);
        QApplication::processEvents();
        EXPECT_EQ(grouped->mode(), SectionCard::Mode::grouped);
        EXPECT_EQ(grouped->headingBeside(), c.beside) << c.width;
    }
}

TEST_F(DisplayTest, ListPanelRoundsFromSixHundredPixels)
{
    auto *panel = put(new ListPanel(new QLabel(QStringLiteral("rows")), 900), {599, 300});
    EXPECT_FALSE(panel->rounded());
    EXPECT_EQ(panel->panelRect(), panel->rect());
    panel->resize(600, 300);
    EXPECT_TRUE(panel->rounded());
    // From 600 the panel is inset by 24 at the sides, 20 at the top and 24 at the bottom: 600 - 48
    // = 552 and 300 - 44 = 256. The maximum of 900 does not come into play.
    EXPECT_EQ(panel->panelRect(), QRect(24, 20, 552, 256));
}

TEST_F(DisplayTest, DashedOutlineDrawsDashesAndGaps)
{
    auto *outline = put(new DashedOutline(new QWidget, 0, 2), {100, 60});
    // The samples below lie well inside a dash or a gap, at x = 3, 8 and 12, so softened ends
    // cannot change the result. A stroke 2 pixels wide along the edge covers row 0.
    const QImage image = outline->grab().toImage();
    const QColor stroke = J8Tokens::light().lineStrong;
    // The top edge starts at x = 1: a dash over 1..6, a gap over 6..10, a dash again from 10.
    EXPECT_EQ(image.pixelColor(3, 0).rgb(), stroke.rgb());
    EXPECT_NE(image.pixelColor(8, 0).rgb(), stroke.rgb());
    EXPECT_EQ(image.pixelColor(12, 0).rgb(), stroke.rgb());
}

TEST_F(DisplayTest, EnvironmentViewsFollowTheConnection)
{
    auto *chip = put(new EnvironmentChip(false, true, false));
    chip->setEnvironment(std::nullopt);
    // Asks whether the chip itself is hidden, which does not depend on whether its parents are
    // shown.
    EXPECT_TRUE(chip->isHidden()); // no connection: no space
    chip->setEnvironment(EtaEnvironment::production());
    EXPECT_FALSE(chip->isHidden());
    EXPECT_EQ(chip->pill()->tone(), EnvTone::live);
    // Only the start is compared, as the live pill has more text after the dot. The pre-production
    // label below is compared whole.
    EXPECT_TRUE(chip->pill()->label().startsWith(QStringLiteral("مباشر · ")));
    chip->setEnvironment(EtaEnvironment::preprod());
    EXPECT_EQ(chip->pill()->label(), QStringLiteral("ما قبل الإنتاج"));
    EXPECT_EQ(chip->pill()->tone(), EnvTone::preprod);

    EnvironmentStripe stripe;
    stripe.setEnvironment(EtaEnvironment::production());
    // In production the stripe has no colour at all, rather than a neutral one.
    EXPECT_FALSE(stripe.color().has_value());
    stripe.setEnvironment(EtaEnvironment::preprod());
    EXPECT_EQ(stripe.color(), argb(0xFFF2A516));
    EXPECT_EQ(EnvironmentPill::colors(J8Tokens::light(), EnvTone::sandbox, true).second, argb(0xFFC3CDF5));
}

// The rail's chip is 68 px at most: a label that does not fit there leaves the dot alone, with
// the label in its tooltip, instead of "Pre…".
TEST(RailEnvironmentChip, ShowsItsLabelWholeOrNotAtAll)
{
    for (const bool arabic : {true, false}) {
        for (const EtaEnvironment &environment :
             {EtaEnvironment::production(), EtaEnvironment::preprod(),
              EtaEnvironment::testing(QUrl(QStringLiteral("https://id.example")), QUrl(QStringLiteral("https://api.example")))}) {
            // A new rail for each of the six pairs of language and environment, so no label or
            // width carries over from the one before.
            AppSidebar rail(true);
            test::applyLook(test::Look{arabic, true}, &rail);
            rail.resize(84, 720);
            rail.environmentChip()->setEnvironment(environment);
            rail.show();
            QApplication::processEvents();
            const EnvironmentPill *pill = rail.environmentChip()->pill();
            const QString what = pill->label() + (arabic ? QStringLiteral(" ar") : QStringLiteral(" en"));
            // Without this an empty label would pass the first branch below, since every tooltip
            // contains an empty string.
            ASSERT_FALSE(pill->label().isEmpty()) << what.toStdString();
            EXPECT_LE(pill->width(), 68) << what.toStdString();
            if (pill->shownLabel().isEmpty()) {
                EXPECT_TRUE(pill->toolTip().contains(pill->label())) << what.toStdString();
            } else {
                EXPECT_EQ(pill->shownLabel(), pill->label()) << what.toStdString();
                // Equal text is not enough, as it could still be cut off when painted, so the pill
                // must also be as wide as it asks to be.
                EXPECT_GE(pill->width(), pill->sizeHint().width()) << what.toStdString();
            }
        }
    }
    // This test has no fixture to put the default look back, so it does so itself.
    test::applyLook(test::Look{}, nullptr);
}

TEST(ComponentScreenshots, Gallery)
{
    // The function builds a complete widget without a parent and hands it over. Many of the texts
    // hold English and Arabic together, so one picture shows both scripts.
    test::saveScreenshots(QStringLiteral("component-gallery"), {760, 760}, [] {
        auto w = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(w.get());
        auto *badges = new QHBoxLayout;
        badges->addWidget(StatusBadge::submission(SubmissionStatus::inProgress));
        badges->addWidget(StatusBadge::document(DocumentStatus::valid));
        badges->addWidget(StatusBadge::local(LocalDocumentState::invalid));
        badges->addWidget(StatusBadge::document(DocumentStatus::rejected));
        badges->addWidget(StatusBadge::document(DocumentStatus::cancelled));
        badges->addStretch();
        layout->addLayout(badges);
        layout->addWidget(new InfoBanner(QStringLiteral("Signing needs the token · التوقيع يحتاج إلى الجهاز"), IconSubject::info, BannerTone::info));
        layout->addWidget(new InfoBanner(QStringLiteral("Rejected · مرفوض"), IconSubject::warning, BannerTone::error));
        auto *totals = new QVBoxLayout;
        totals->addWidget(new AmountRow(QStringLiteral("Discount · الخصم"), QStringLiteral("12.50"), false, true));
        totals->addWidget(new AmountRow(QStringLiteral("Total · الإجمالي"), QStringLiteral("1,250.00"), true));
        auto *inner = new QWidget;
        // The layout was made without a parent; here the inner widget takes it over, along with
        // the rows already added to it.
        inner->setLayout(totals);
        layout->addWidget(new SectionCard(QStringLiteral("Totals · الإجماليات"), QStringLiteral("Subtitle"),
                                          new KeyHint(QStringLiteral("Ctrl S")), inner, 18, IconSubject::receiptLong));
        auto *row = new QHBoxLayout;
        row->addWidget(new IconTile(IconSubject::folder, 40));
        row->addWidget(new MoneyText(Decimal::parse(QStringLiteral("1234.5"))));
        row->addWidget(new CopyButton(QStringLiteral("copied")));
        row->addWidget(new MirroredIcon(IconSubject::chevronEnd));
        auto *chip = new EnvironmentChip(false, false, false);
        chip->setEnvironment(EtaEnvironment::preprod());
        row->addWidget(chip);
        row->addWidget(new DashedOutline(new IconTile(IconSubject::add, 36), 10, 1.5));
        row->addStretch();
        layout->addLayout(row);
        // The stretch of 1 gives the empty view the height that the other rows leave over.
        layout->addWidget(new EmptyView(IconSubject::inbox, QStringLiteral("No drafts · لا مسودات"), QStringLiteral("Message")), 1);
        layout->addWidget(new ErrorView(std::make_exception_ptr(ServerFailure(QStringLiteral("x"), {{}, {}, QStringLiteral("c-1"), {}})),
                                        [] {}, true));
        return w;
    });
}

} // namespace
} // namespace ravlo
