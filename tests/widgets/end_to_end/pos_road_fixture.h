#pragma once

#include "presentation/app/window/adaptive_shell.h"
#include "presentation/app/window/app_sidebar.h"
#include "presentation/features/receipts/view/receipt_pos_till.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/features/receipts/view/receipt_till_grid.h"
#include "presentation/features/receipts/view/receipt_till_sale.h"
#include "presentation/features/settings/view/section_header.h"
#include "presentation/features/settings/view/settings_nav.h"
#include "presentation/features/settings/view/settings_screen.h"
#include "presentation/widgets/native_dialogs.h"

#include "presentation/widgets/state_views.h"

#include "widgets/receipts/receipt_editor_screen_fixture.h"
#include "widgets/end_to_end/road_look.h"
#include "widgets/qt_dialogs.h"
#include "support/time_scale.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <string>

namespace ravlo::test {

// A shop's day through the booted window, driven by clicks and keys: the window connected to the
// fake authority (invoicing and receipts), the issuer's profile stored, in the road's language and
// width. Every step may be saved as a screenshot.
class ShopRoadTest : public ReceiptScreenTest, public ::testing::WithParamInterface<RoadLook>
{
protected:
    void SetUp() override
    {
        NativeDialogs::reset();
        ReceiptScreenTest::SetUp();
        useLook(Look{GetParam().arabic, false});
        resize(GetParam().width, 800);
        storeIssuer();
    }

    void TearDown() override
    {
        EXPECT_EQ(dialogs.unanswered(), 0) << "a file or print dialog the road expected never showed";
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
        NativeDialogs::reset();
        ReceiptScreenTest::TearDown();
    }

    // Answers Qt's own file and print dialogs as they show, armed before the click that opens one.
    qt_dialogs::Answerer dialogs;

    bool arabic() const { return GetParam().arabic; }
    bool narrow() const { return GetParam().width < 600; }

    // The shop: one branch, the activity the devices and invoices use.
    void storeIssuer()
    {
        IssuerProfile issuer;
        issuer.rin = QStringLiteral("100200300");
        issuer.name = QStringLiteral("Nile Shop");
        issuer.defaultActivityCode = QStringLiteral("4620");
        issuer.activityCodes = {QStringLiteral("4620")};
        AddressDraft address;
        address.branchId = QStringLiteral("0");
        address.governate = QStringLiteral("Giza");
        address.regionCity = QStringLiteral("Dokki");
        address.street = QStringLiteral("Nile St.");
        address.buildingNumber = QStringLiteral("12");
        issuer.branches = {IssuerBranch{QStringLiteral("0"), QStringLiteral("Main"), address}};
        issuer.defaultBranchId = QStringLiteral("0");
        saveIssuer(issuer);
        settle();
    }

    // "<road>-<step>-<en|ar>-<width>.png" in RAVLO_SCREENSHOTS.
    void shot(const QString &road, const QString &step)
    {
        settle();
        QTest::qWait(50); // widgets a rebuilt layout let go are deleted
        const QString name = QStringLiteral("road-%1-%2-%3-%4").arg(road, step, arabic() ? QStringLiteral("ar") : QStringLiteral("en"))
                                 .arg(GetParam().width);
        save(name);
        expectAllPainted(window.get());
        expectLaidOut(window.get(), name);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                expectLaidOut(d, name);
    }

    // Clicks a section's entry in the bottom bar, the rail or the sidebar, whichever is shown.
    void goToSection(int section)
    {
        // An editor on a narrow window covers the bar: it is closed first, as the user would.
        const auto barShown = [this] {
            return (shell()->bottomBar() && shell()->bottomBar()->isVisible())
                   || (shell()->sidebar() && shell()->sidebar()->isVisible());
        };
        if (!barShown()) {
            for (EditorHeader *header : window->findChildren<EditorHeader *>())
                if (header->isVisible() && header->closeButton() && header->closeButton()->isVisible()) {
                    QTest::mouseClick(header->closeButton(), Qt::LeftButton);
                    break;
                }
            EXPECT_TRUE(test::waitUntil(barShown, kBootMs));
        }
        if (BottomBar *bar = shell()->bottomBar(); bar && bar->isVisible()) {
            const auto &sections = BottomBar::sections;
            const auto at = std::find(sections.begin(), sections.end(), section);
            ASSERT_NE(at, sections.end()) << section;
            QTest::mouseClick(bar->entries().at(int(at - sections.begin())), Qt::LeftButton);
        } else {
            AppSidebar *sidebar = shell()->sidebar();
            ASSERT_TRUE(sidebar && sidebar->isVisible());
            QTest::mouseClick(sidebar->items().at(section), Qt::LeftButton);
        }
        settle();
    }

    static constexpr int receiptsSection = 2;
    static constexpr int settingsSection = 5;

    // Settings, then the section from its list; gives the section's page once shown.
    template<typename P>
    P *openSettings(SettingsSection section)
    {
        goToSection(settingsSection);
        SettingsScreen *settings = nullptr;
        const auto listed = [&] {
            settings = qobject_cast<SettingsScreen *>(shell()->sections()->activePage());
            return settings && settings->nav()->item(section) && settings->nav()->item(section)->isVisible();
        };
        // A narrow window shows the section last open instead of the list: back to the list.
        if (!test::waitUntil(listed, 2000) && settings && settings->header() && settings->header()->backButton()
            && settings->header()->backButton()->isVisible())
            QTest::mouseClick(settings->header()->backButton(), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil(listed, kBootMs));
        if (!settings || !settings->nav()->item(section))
            return nullptr;
        click(settings->nav()->item(section));
        P *page = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            for (P *found : window->findChildren<P *>())
                if (found->isVisible())
                    page = found;
            return page != nullptr;
        }, kBootMs));
        settle();
        return page;
    }

    // A full-screen page over the window showing a `P`, once it is there.
    template<typename P>
    P *fullScreen(int ms = kBootMs)
    {
        P *found = nullptr;
        (void)test::waitUntil([&] {
            FullScreenPage *top = FullScreenPage::top(window.get());
            found = top ? qobject_cast<P *>(top->content()) : nullptr;
            // A page may put its screen in place of a holder that loaded it.
            for (P *p : top ? top->findChildren<P *>() : QList<P *>())
                if (!found && p->isVisible())
                    found = p;
            return found != nullptr;
        }, ms);
        return found;
    }

    static QDialog *dialog(const QString &name, int ms = 20000)
    {
        QDialog *found = nullptr;
        (void)test::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == name)
                    found = d;
            return found != nullptr;
        }, ms);
        return found;
    }

    // Opens the tool button's menu as a click does and clicks its entry at `index` (the menu runs
    // its own loop while open).
    static void chooseFromMenu(QToolButton *button, int index)
    {
        bool chosen = false;
        QPointer<QToolButton> guard(button);
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMenu *menu = guard ? guard->menu() : nullptr;
            if (!menu || !menu->isVisible())
                return;
            poll.stop();
            chosen = true;
            const QList<QAction *> actions = menu->actions();
            if (index >= 0 && index < actions.size())
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions.at(index)).center());
            else
                menu->close();
        });
        poll.start();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return chosen; }, 10000));
        poll.stop();
        settle();
    }

    static Product tillProduct(const QString &id, const QString &name, const QString &code, int price)
    {
        Product p;
        p.id = id;
        p.nameEn = name;
        p.nameAr = name;
        p.internalCode = code;
        p.itemCode = QStringLiteral("EG-100200300-") + code;
        p.unitType = QStringLiteral("EA");
        p.unitPrice = Decimal(price);
        p.taxes = {TaxDraft{QStringLiteral("T1"), QStringLiteral("V009"), Decimal(14), std::nullopt}};
        p.onTill = true;
        return p;
    }

    // The catalogue the shop already keeps: tea at 20 and cake at 35.
    void stockShelves()
    {
        runTask(c().read(services().receipts.catalogRepositoryProvider)
                    ->saveProducts({tillProduct(QStringLiteral("tea"), QStringLiteral("Tea"), QStringLiteral("1001"), 20),
                                    tillProduct(QStringLiteral("cake"), QStringLiteral("Cake"), QStringLiteral("1002"), 35)}));
        EXPECT_TRUE(test::waitUntil([&] {
            const auto value = c().read(services().receipts.productsProvider).value;
            return value && value->size() == 2;
        }, kBootMs));
    }

    // From the Receipts section's new-receipt button to the till, its catalogue shown.
    PosTill *openTill()
    {
        goToSection(receiptsSection);
        QPushButton *newReceipt = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            for (const char *name : {"newReceipt", "floatingNewReceipt", "emptyNewReceipt"})
                for (QPushButton *b : window->findChildren<QPushButton *>(QString::fromLatin1(name)))
                    if (b->isVisible())
                        newReceipt = b;
            return newReceipt != nullptr;
        }, kBootMs));
        if (!newReceipt)
            return nullptr;
        click(newReceipt);
        ReceiptEditorScreen *s = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (s = screen()) && s->body() == ReceiptEditorScreen::Body::till; }, kBootMs));
        if (!s || !s->till())
            return nullptr;
        PosTill *till = s->till();
        EXPECT_TRUE(test::waitUntil([&] { return !qobject_cast<LoadingView *>(till->catalogArea()); }, kBootMs));
        settle();
        return till;
    }

    // A tap on the product's tile.
    void tap(PosTill *till, const QString &id)
    {
        ProductGridModel *model = till->grid()->gridModel();
        int row = -1;
        (void)test::waitUntil([&] {
            for (int i = 0; i < model->rowCount(); ++i)
                if (model->productAt(i) && model->productAt(i)->id == id)
                    row = i;
            return row >= 0;
        }, kBootMs);
        ASSERT_GE(row, 0) << id.toStdString() << " among " << model->rowCount();
        till->grid()->scrollTo(model->index(row));
        QTest::mouseClick(till->grid()->viewport(), Qt::LeftButton, {}, till->grid()->cellRect(row).center());
        settle();
    }

    // Issues the till's sale by its button (in the cart sheet when narrow); gives the issued receipt.
    std::optional<LocalReceipt> issueOnTill(PosTill *till, const QString &road)
    {
        if (till->wide()) {
            click(till->salePanel()->footer()->issueButton());
        } else {
            click(till->cartBar());
            EXPECT_TRUE(test::waitUntil([&] { return till->cartSheet() != nullptr; }, 5000));
            if (!till->cartSheet())
                return std::nullopt;
            settle();
            shot(road, QStringLiteral("cart"));
            click(till->cartSheet()->issueButton());
        }
        ReceiptEditorScreen *s = screen();
        EXPECT_TRUE(test::waitUntil([&] { return s->body() == ReceiptEditorScreen::Body::issued; }, kBootMs));
        if (s->body() != ReceiptEditorScreen::Body::issued)
            return std::nullopt;
        return state(s)->issued;
    }

    // A click on what the user can see: a hidden button is no road.
    static void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible()) << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    static void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
};

} // namespace ravlo::test
