/*
 * Shows the connection form with the brand beside it or above it, depending on the screen's width.
 * Both arrangements are built once in the constructor, each with an empty slot, and arrange()
 * moves the single form column into the slot of the one that is shown. Because the same
 * ConnectionPanel moves, typed text and outcomes survive a resize. The page's save command goes to
 * that panel, and the button below it starts restoring a backup.
 */
#include "presentation/features/setup/view/setup_screen.h"

#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/backup/view/backup_flows.h"
#include "presentation/features/setup/view/brand_panel.h"
#include "presentation/features/setup/view/connection_panel.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/themed_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kSetupName{u"Setup", u"الإعداد"};
constexpr Tx kRestore{u"Restore from a backup…", u"الاستعادة من نسخة احتياطية…"};
// The form's greatest width in pixels, used by both arrangements.
constexpr int kColumn = 500;

// The content follows the width of the viewport and is never scrolled sideways; only its height
// can exceed the view.
QScrollArea *scrollArea(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

} // namespace

void registerSetupScreens(ScreenRegistry &registry)
{
    // The name is a function of the language, so it can be asked for again after a switch. The
    // second function creates the screen.
    registry.add(
        Screen::setup, [](const AppLocalizations &l10n) { return kSetupName.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new SetupScreen(services, page); });
}

// At 1000 px the share is 390, raised to 420; at 1200 px it is 468; at 1500 px it is 585, lowered
// to 560.
int SetupScreen::panelWidthFor(int width) { return std::clamp(qRound(0.39 * width), 420, 560); }

SetupScreen::SetupScreen(AppServices &services, const Page &page, QWidget *parent) : ScreenPage(parent), m_services(services)
{
    setObjectName(QStringLiteral("setupScreen"));
    // An explicit minimum takes precedence over the one the layout would impose, so the window can
    // become smaller than the content, which then scrolls.
    setMinimumSize(1, 1);
    // Has no parent yet: arrange() at the end of the constructor puts it into a slot, and that
    // layout gives it one.
    m_formColumn = new QWidget;
    m_formColumn->setMaximumWidth(kColumn);
    auto *form = new QVBoxLayout(m_formColumn);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    m_connection = new ConnectionPanel(services, m_formColumn);
    form->addWidget(m_connection);
    m_restoreButton = new QPushButton(m_formColumn);
    m_restoreButton->setObjectName(QStringLiteral("restoreFromBackup"));
    m_restoreButton->setProperty("variant", QStringLiteral("text"));
    m_restoreButton->setIconSize({18, 18});
    m_restoreButton->setAutoDefault(false);
    form->addWidget(m_restoreButton, 0, Qt::AlignHCenter);

    // Wide: the brand panel, and the form centred both ways in the rest, 32 px clear of its edges.
    m_wideView = new QWidget(this);
    auto *row = new QHBoxLayout(m_wideView);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_panel = new BrandPanel(services, m_wideView);
    row->addWidget(m_panel);
    m_formArea = scrollArea(m_wideView);
    auto *area = new QWidget;
    auto *areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(32, 32, 32, 32);
    areaColumn->addStretch(1);
    // The column takes up to its 500 px, centred between two stretches.
    m_wideSlot = new QHBoxLayout;
    // arrange() inserts the column at index 1, between these stretches, with factor 100 against 1
    // and 1. On a 1200 px screen the panel takes 468 and the margins 64, leaving 668: the column
    // stops at 500 and each side gets 84.
    m_wideSlot->addStretch(1);
    m_wideSlot->addStretch(1);
    areaColumn->addLayout(m_wideSlot);
    areaColumn->addStretch(1);
    m_formArea->setWidget(area);
    row->addWidget(m_formArea, 1);

    // Narrow: one centred column of the brand line, a 28 px gap and the form.
    m_narrowView = scrollArea(this);
    auto *narrow = new QWidget;
    auto *narrowColumn = new QVBoxLayout(narrow);
    narrowColumn->setContentsMargins(24, 24, 24, 24);
    narrowColumn->setSpacing(0);
    auto *holder = new QWidget(narrow);
    holder->setMaximumWidth(kColumn);
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(0);
    m_line = new BrandLine(services, holder);
    holderColumn->addWidget(m_line);
    holderColumn->addSpacing(28);
    m_narrowSlot = new QVBoxLayout;
    holderColumn->addLayout(m_narrowSlot);
    // The same centring as in the wide view: the holder takes nearly all the width until it
    // reaches its maximum.
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(holder, 100);
    centred->addStretch(1);
    narrowColumn->addLayout(centred);
    narrowColumn->addStretch(1);
    m_narrowView->setWidget(narrow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_wideView);
    layout->addWidget(m_narrowView);

    Container &c = services.container();
    ScreenCommandSet commands;
    commands.save = [this] { m_connection->requestSave(); };
    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), commands, this);
    m_commands->followPage(*c.read(services.shell.routerProvider), page.key);
    QPointer<SetupScreen> self(this);
    connect(m_restoreButton, &QPushButton::clicked, this, [this, self] {
        detach(restoreBackup(self.data(), m_services), Logger::get(u"Backup"));
    });
    retranslate();
    arrange();
}

void SetupScreen::setArgs(const Page &) {}

// Runs on each resize but moves the form only when the arrangement changes. m_arranged forces the
// first pass: a narrow start would otherwise equal the initial m_wide and leave the form in
// neither slot.
void SetupScreen::arrange()
{
    const bool wide = width() >= wideFrom;
    if (wide) {
        // Stands before the early return because the panel's width also changes within the wide
        // arrangement, for example from 468 to 507 when the screen grows from 1200 to 1300 px.
        m_panel->setFixedWidth(panelWidthFor(width()));
    }
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    if (wide) {
        // On the first pass the column is not in this layout yet, and removeWidget() then has no
        // effect.
        m_narrowSlot->removeWidget(m_formColumn);
        m_wideSlot->insertWidget(1, m_formColumn, 100);
    } else {
        m_wideSlot->removeWidget(m_formColumn);
        m_narrowSlot->addWidget(m_formColumn);
    }
    m_wideView->setVisible(wide);
    m_narrowView->setVisible(!wide);
}

void SetupScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    arrange();
}

bool SetupScreen::event(QEvent *event)
{
    const bool handled = ScreenPage::event(event);
    // A theme change needs this as well as a language change, since the button's icon is drawn in
    // a theme colour.
    if (event->type() == QEvent::LanguageChange || event->type() == themeChangedEvent())
        retranslate();
    return handled;
}

void SetupScreen::retranslate()
{
    m_restoreButton->setText(kRestore.text(activeL10n()));
    m_restoreButton->setIcon(themedIcon(IconSubject::backupRestore, themeFor(this).tokens.inkSoft));
}

} // namespace ravlo
