/*
 * Edits the issuer's tax profile: number and name, activity codes and branches. IssuerProfilePage
 * keeps a working copy together with the key of the environment it was taken under; edits pass
 * through update(), which calls render(), and save() writes to that key even if another
 * environment has since become current. BranchEditor shows one branch and reports changes by
 * signals; the page applies them to its copy and gives the result back through setBranch().
 * Widgets that may be sending a signal are replaced or removed later, not inside their own
 * handler.
 */
#include "presentation/features/settings/view/issuer_profile_page.h"

#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/app_services.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/layout/layout_items.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/synced_text_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kProfileTitle{u"Issuer profile", u"ملف المُصدِر"};
constexpr Tx kRin{u"Registration number (RIN)", u"رقم التسجيل الضريبي"};
constexpr Tx kRinError{u"Must be a 9-digit registration number", u"يجب أن يكون رقم تسجيل من 9 أرقام"};
constexpr Tx kName{u"Company name", u"اسم الشركة"};
constexpr Tx kActivitiesTitle{u"Registered activity codes", u"أكواد الأنشطة المسجلة"};
constexpr Tx kDefaultActivity{u"Default activity", u"النشاط الافتراضي"};
constexpr Tx kAdd{u"Add", u"إضافة"};
constexpr Tx kBranchesTitle{u"Branches", u"الفروع"};
constexpr Tx kAddBranch{u"Add branch", u"إضافة فرع"};
constexpr Tx kSave{u"Save", u"حفظ"};
constexpr Tx kProfileSaved{u"Issuer profile saved", u"تم حفظ ملف المُصدِر"};
constexpr Tx kHeadOffice{u"Head office", u"المركز الرئيسي"};
constexpr Tx kDefaultBranch{u"Default branch", u"الفرع الافتراضي"};
constexpr Tx kRemove{u"Remove", u"إزالة"};
constexpr Tx kBranchId{u"Branch ID", u"رقم الفرع"};
constexpr Tx kBranchIdHint{u"As registered on the ETA portal (0 is usually the head office).",
                           u"كما هو مسجل في بوابة المصلحة (0 عادةً للمركز الرئيسي)."};
constexpr Tx kLabel{u"Label", u"الاسم"};
constexpr Tx kGovernorate{u"Governorate", u"المحافظة"};
constexpr Tx kCity{u"City / region", u"المدينة / المنطقة"};
constexpr Tx kStreet{u"Street", u"الشارع"};
constexpr Tx kBuilding{u"Building", u"رقم المبنى"};
constexpr Tx kPostalCode{u"Postal code", u"الرمز البريدي"};
constexpr Tx kFloor{u"Floor", u"الدور"};

Logger &issuerProfilePageLog() { return Logger::get(u"Settings"); }

// The language code that the code tables' description() is asked with.
QString language() { return activeL10n().isEnglish() ? QStringLiteral("en") : QStringLiteral("ar"); }

} // namespace

// Builds one branch's row of actions and its eight fields. The editor starts without a branch, so
// its owner must call setBranch() to fill it.
BranchEditor::BranchEditor(QWidget *parent) : ThemedWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    m_makeDefault = new QPushButton;
    m_makeDefault->setObjectName(QStringLiteral("makeDefaultBranch"));
    m_makeDefault->setProperty("variant", QStringLiteral("text"));
    row->addWidget(m_makeDefault);
    row->addStretch(1);
    m_remove = new QToolButton;
    m_remove->setObjectName(QStringLiteral("removeBranch"));
    m_remove->setAutoRaise(true);
    row->addWidget(m_remove);
    column->addWidget(m_row);
    auto *fields = new QWidget;
    auto *grid = new FormGridLayout(fields, 240);
    // The position is the field's identity: the setters below, the values in setBranch() and the
    // labels in retranslate() are listed in this same order. A new field needs an entry in all
    // three, and the count of eight changes in each loop.
    for (int i = 0; i < 8; ++i) {
        auto *field = new SyncedTextField(QString(), QString());
        m_fields.append(field);
        grid->addWidget(field);
    }
    column->addWidget(fields);

    using Set = void (*)(IssuerBranch &, const QString &);
    // The lambdas capture nothing, so they convert to plain function pointers. The id is trimmed
    // on the way in, while the other texts are kept as typed.
    const Set setters[] = {
        [](IssuerBranch &b, const QString &t) { b.branchId = t.trimmed(); },
        [](IssuerBranch &b, const QString &t) { b.label = t; },
        [](IssuerBranch &b, const QString &t) { b.address.governate = t; },
        [](IssuerBranch &b, const QString &t) { b.address.regionCity = t; },
        [](IssuerBranch &b, const QString &t) { b.address.street = t; },
        [](IssuerBranch &b, const QString &t) { b.address.buildingNumber = t; },
        [](IssuerBranch &b, const QString &t) { b.address.postalCode = t; },
        [](IssuerBranch &b, const QString &t) { b.address.floor = t; },
    };
    for (int i = 0; i < 8; ++i) {
        // The pointer is copied out because the array ends with the constructor, long before the
        // field sends its first change.
        const Set setter = setters[i];
        connect(m_fields.at(i), &SyncedTextField::changed, this,
                [this, setter](const QString &text) { edit([&](IssuerBranch &b) { setter(b, text); }); });
    }
    // The editor passes both clicks on as signals and changes nothing itself: which branch is the
    // default, and whether one goes, is known to the page alone.
    connect(m_makeDefault, &QPushButton::clicked, this, &BranchEditor::makeDefault);
    connect(m_remove, &QToolButton::clicked, this, &BranchEditor::remove);
    retranslate();
    refreshTheme();
}

// Shows a branch without emitting changed() itself. The branch is remembered before the fields are
// written, so a field that reported its new text back would find no difference in edit() and stop
// there.
void BranchEditor::setBranch(const IssuerBranch &branch, bool isDefault, bool removable)
{
    m_branch = branch;
    const QString values[] = {branch.branchId,          branch.label,  branch.address.governate,
                              branch.address.regionCity, branch.address.street,
                              branch.address.buildingNumber, branch.address.postalCode, branch.address.floor};
    for (int i = 0; i < 8; ++i) {
        // The id is kept trimmed: the field keeps what was typed while it means the same.
        if (i == 0 && m_fields.at(0)->text().trimmed() == values[0])
            continue;
        m_fields.at(i)->setValue(values[i]);
    }
    // The missing chip is part of the test so that a default branch gets one even when the flag
    // has not changed, as after retranslate(). A default branch that already has its chip is left
    // alone, which avoids rebuilding it on each keystroke.
    if (isDefault != m_isDefault || !m_defaultChip) {
        m_isDefault = isDefault;
        delete m_defaultChip;
        m_defaultChip = nullptr;
        if (isDefault) {
            m_defaultChip = new ModalChip(kDefaultBranch.text(activeL10n()));
            m_defaultChip->setObjectName(QStringLiteral("defaultBranch"));
            // The chip goes in front of the button and takes its place, since the button is hidden
            // for the default branch. The cast holds because the constructor gave the row a
            // QHBoxLayout.
            static_cast<QHBoxLayout *>(m_row->layout())->insertWidget(0, m_defaultChip);
        }
    }
    m_makeDefault->setVisible(!isDefault);
    m_remove->setVisible(removable);
}

// Applies one field's change to a copy of the branch. A space typed after the id "1" is trimmed
// off, the copy equals the branch, and no signal is sent.
void BranchEditor::edit(const std::function<void(IssuerBranch &)> &change)
{
    IssuerBranch next = m_branch;
    change(next);
    if (next == m_branch)
        return;
    // Stored before the signal, because the page answers changed() by calling setBranch() on this
    // same editor while the emit is still running.
    m_branch = next;
    Q_EMIT changed(next);
}

void BranchEditor::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    const QString optional = optionalSuffix(l10n);
    const QString labels[] = {kBranchId.text(l10n), kLabel.text(l10n),    kGovernorate.text(l10n),
                              kCity.text(l10n),     kStreet.text(l10n),   kBuilding.text(l10n),
                              kPostalCode.text(l10n) + optional, kFloor.text(l10n) + optional};
    for (int i = 0; i < 8; ++i)
        m_fields.at(i)->setLabel(labels[i]);
    m_fields.at(0)->setHint(kBranchIdHint.text(l10n));
    m_makeDefault->setText(kDefaultBranch.text(l10n));
    m_remove->setToolTip(kRemove.text(l10n));
    if (m_defaultChip) {
        // The chip's text is fixed when made.
        delete m_defaultChip;
        // Cleared so that setBranch() sees no chip and makes one in the new language.
        m_defaultChip = nullptr;
        // isHidden() tells whether the button itself was hidden. isVisible() would also be false
        // while the page is not on screen, and the button would then be lost for a branch that can
        // be removed.
        setBranch(m_branch, m_isDefault, !m_remove->isHidden());
    }
}

void BranchEditor::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_remove->setIcon(themedIcon(IconSubject::deleteOutline, theme.tokens.inkSoft));
}

// Accepts an empty number or nine ASCII digits with optional spaces around them: "" and "123456789
// " pass, "12345678" does not.
bool IssuerProfilePage::validRin(const QString &text)
{
    static const QRegularExpression nineDigits(QStringLiteral("^[0-9]{9}$"));
    return text.isEmpty() || nineDigits.match(text.trimmed()).hasMatch();
}

// Gives a profile without branches a head office with id "0" and makes it the default, so the form
// has a branch to edit. A profile that has branches comes back unchanged, whatever its default is.
IssuerProfile IssuerProfilePage::normalised(IssuerProfile profile)
{
    if (!profile.branches.isEmpty())
        return profile;
    profile.branches = {IssuerBranch{QStringLiteral("0"), kHeadOffice.text(activeL10n()), AddressDraft{}}};
    profile.defaultBranchId = QStringLiteral("0");
    return profile;
}

IssuerProfilePage::IssuerProfilePage(AppServices &services, QWidget *parent)
    : ThemedWidget(parent), m_services(services)
{
    Container &c = services.container();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    // The form stands beside this view rather than inside it, so a reload does not take the edits
    // away; render() shows one or the other. The callback invalidates the provider to have the
    // profile read again.
    m_state = new AsyncValueView(new QWidget, [this] {
        m_services.container().invalidate(m_services.settings.issuerProfileProvider);
    });
    layout->addWidget(m_state);

    m_form = new QWidget;
    auto *formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(16);

    auto *profileFields = new QWidget;
    auto *profileGrid = new FormGridLayout(profileFields, 240);
    m_rin = new SyncedTextField(QString(), QString());
    m_rin->setObjectName(QStringLiteral("rin"));
    m_rin->setKeyboard(SyncedTextField::Keyboard::number);
    m_name = new SyncedTextField(QString(), QString());
    m_name->setObjectName(QStringLiteral("companyName"));
    profileGrid->addWidget(m_rin);
    profileGrid->addWidget(m_name);
    m_profileCard = new SectionCard(QString(), std::nullopt, nullptr, profileFields, 18, IconSubject::business);
    formColumn->addWidget(m_profileCard);

    auto *activities = new QWidget;
    m_activityLayout = new QVBoxLayout(activities);
    m_activityLayout->setContentsMargins(0, 0, 0, 0);
    m_activityLayout->setSpacing(12);
    m_chips = new QWidget;
    // The chips have a grid of their own, apart from the picker below them, so renderChips() can
    // empty it without touching the picker.
    m_chipsLayout = new FormGridLayout(m_chips, 200, 8, 8);
    m_activityLayout->addWidget(m_chips);
    m_activityCard = new SectionCard(QString(), std::nullopt, nullptr, activities, 18, IconSubject::storefront);
    formColumn->addWidget(m_activityCard);

    auto *branches = new QWidget;
    m_branchesLayout = new QVBoxLayout(branches);
    m_branchesLayout->setContentsMargins(0, 0, 0, 0);
    m_branchesLayout->setSpacing(16);
    m_addBranch = new QPushButton;
    m_addBranch->setObjectName(QStringLiteral("addBranch"));
    m_addBranch->setProperty("variant", QStringLiteral("text"));
    m_branchCard = new SectionCard(QString(), std::nullopt, m_addBranch, branches, 18, IconSubject::business);
    formColumn->addWidget(m_branchCard);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("saveIssuer"));
    m_save->setProperty("variant", QStringLiteral("filled"));
    actions->addWidget(m_save);
    formColumn->addLayout(actions);
    layout->addWidget(m_form);
    layout->addStretch(1);
    auto *scroll = new GutterScrollArea(this);
    scroll->setContent(column);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(m_rin, &SyncedTextField::changed, this, [this](const QString &t) {
        update([&](IssuerProfile &p) { p.rin = t.trimmed(); });
        // Set here as well as in render(), because update() skips render() when the trimmed number
        // is the same. Typing a space into the empty field changes only the text, yet the error
        // has to follow the text.
        m_rin->setError(validRin(t) ? std::nullopt : std::optional(kRinError.text(activeL10n())));
    });
    connect(m_name, &SyncedTextField::changed, this, [this](const QString &t) { update([&](IssuerProfile &p) { p.name = t; }); });
    connect(m_addBranch, &QPushButton::clicked, this, [this] { addBranch(); });
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save(), issuerProfilePageLog()); });

    ScreenCommandSet commands;
    // The command calls save() directly, so the disabled button does not hold it back; the
    // m_saving test in save() does.
    commands.save = [this] { detach(save(), issuerProfilePageLog()); };
    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), commands, this);
    m_commands->followPage(*c.read(services.shell.routerProvider), AppRoutes::settings);

    m_subscriptions.push_back(c.listen<AsyncValue<IssuerProfile>>(services.settings.issuerProfileProvider,
                                                                  [this](const auto &) { takeStored(); }));
    // A change of environment whose profile equals the previous one's changes no state; the
    // controller made for it tells the page all the same.
    m_subscriptions.push_back(c.listen<std::shared_ptr<IssuerProfileController>>(
        services.settings.issuerProfileProvider.holder(), [this](const auto &) { takeStored(); }));
    // Takes a profile that is already loaded. The retranslate() after it needs the finished
    // widgets and renders once more with the texts in place.
    takeStored();
    retranslate();
    refreshTheme();
}

// Brings the provider's profile into the page. The key is compared along with the value: two
// environments may hold equal profiles, and the page must still learn which one its copy belongs
// to, or save() would write to the former one.
void IssuerProfilePage::takeStored()
{
    Container &c = m_services.container();
    const AsyncValue<IssuerProfile> state = c.read(m_services.settings.issuerProfileProvider);
    const QString key = c.read(m_services.settings.issuerProfileProvider.holder())->environmentKey();
    m_state->setState(state);
    // While another environment's profile loads, the value shown is still the previous one's.
    if (state.value && !state.isLoading() && (state.value != m_stored || key != m_storedKey)) {
        // Compared and edited in its normalised form. With no stored branches the working copy has
        // one, so it differs from m_stored without any edit; m_baseline has the same added branch
        // and shows that nothing was changed.
        const IssuerProfile taken = normalised(*state.value);
        // Unsaved edits stay, with the environment they were taken under.
        if (!m_working || m_working == m_baseline) {
            m_working = taken;
            m_workingKey = key;
        }
        m_stored = state.value;
        m_storedKey = key;
        // Moves after the test above, which compares against the previous baseline, and also when
        // the edits are kept: m_working and m_workingKey then still describe the environment being
        // edited, while the other three describe the current one.
        m_baseline = taken;
    }
    render();
}

// The common path of the page's edits. It works on a copy and renders just when the result
// differs, so a change that turns out to do nothing costs no rebuilding of chips or editors.
// Without a loaded profile the edit is dropped.
void IssuerProfilePage::update(const std::function<void(IssuerProfile &)> &change)
{
    if (!m_working)
        return;
    IssuerProfile next = *m_working;
    change(next);
    if (next == *m_working)
        return;
    m_working = std::move(next);
    render();
}

// Adds a code from the picker. A code missing from the tables is ignored, and one already listed
// leaves the profile equal, so update() stops. The first code added while there is no default
// becomes the default.
void IssuerProfilePage::chooseActivity(const QString &code)
{
    const auto tables = m_services.container().read(m_services.root.codeTablesProvider);
    if (!tables->activity(code))
        return;
    update([&](IssuerProfile &p) {
        if (p.activityCodes.contains(code))
            return;
        p.activityCodes.append(code);
        if (!p.defaultActivityCode)
            p.defaultActivityCode = code;
    });
}

void IssuerProfilePage::makeDefaultActivity(const QString &code)
{
    update([&](IssuerProfile &p) { p.defaultActivityCode = code; });
}

// Removing the default code leaves the profile without one; no other listed code moves up. The
// user can pick one, or the next code added takes the role.
void IssuerProfilePage::removeActivity(const QString &code)
{
    update([&](IssuerProfile &p) {
        p.activityCodes.removeAll(code);
        if (p.defaultActivityCode == code)
            p.defaultActivityCode.reset();
    });
}

// The new branch goes to the end, so the existing editors keep their positions and render() adds a
// single editor for it.
void IssuerProfilePage::addBranch()
{
    update([](IssuerProfile &p) {
        p.branches.append(IssuerBranch{QString::number(p.branches.size()), QString(), AddressDraft{}});
    });
}

// Writes the working copy to the environment it was taken under. A second call during a running
// save returns at once, whether it comes from the button or the command.
QCoro::Task<> IssuerProfilePage::save()
{
    if (!m_working || m_saving)
        co_return;
    m_saving = true;
    render();
    // Record and key are copied before the await, because both members can change while the
    // coroutine is suspended: by typing, or by a switch of environment.
    const IssuerProfile record = *m_working;
    const QString key = m_workingKey;
    QPointer<IssuerProfilePage> self(this);
    // The local keeps hold of the controller that was current at the start; a switch of
    // environment may put another one in the holder before the save ends.
    auto controller = m_services.container().read(m_services.settings.issuerProfileProvider.holder());
    std::exception_ptr failure;
    try {
        auto saving = controller->saveTo(key, record);
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been destroyed during the await, so this comes before the first use of a
    // member, the reset of m_saving included.
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        // The edits stay in the form.
        render();
        showFailureSnackBar(this, failure);
        co_return;
    }
    // Read again, since the environment may have changed during the save. Example: edits taken
    // under A are saved after a switch to B. They go to A, the key differs from the current one,
    // and the branch below drops the copy and takes B's profile.
    const QString current = m_services.container().read(m_services.settings.issuerProfileProvider.holder())->environmentKey();
    if (key == current && key == m_storedKey) {
        m_stored = record;
        m_baseline = record;
    } else {
        // Saved where they were taken; the page goes on with the current environment's profile.
        m_working.reset();
        // Emptied so that takeStored() sees a difference even when the profile and key are those
        // it already knew. If the profile is still loading, the form stays hidden until the
        // provider reports it.
        m_stored.reset();
        takeStored();
    }
    render();
    showMessage(this, kProfileSaved);
}

// Shows m_working in the widgets. The button's state is set before the early return, so it is
// right even without a profile.
void IssuerProfilePage::render()
{
    m_state->setVisible(!m_working);
    m_form->setVisible(m_working.has_value());
    m_save->setEnabled(!m_saving);
    if (!m_working)
        return;
    const IssuerProfile &w = *m_working;
    // The profile holds the trimmed number. Writing it back when only spaces differ would change
    // the text under the user's cursor, so the field is set just when the number itself differs.
    if (m_rin->text().trimmed() != w.rin)
        m_rin->setValue(w.rin);
    m_rin->setError(validRin(m_rin->text()) ? std::nullopt : std::optional(kRinError.text(activeL10n())));
    m_name->setValue(w.name);
    renderChips();
    // The test keeps the picker, and what is being typed in it, through renders caused by other
    // fields; a changed count means a code was added or removed.
    if (m_pickerCount != w.activityCodes.size())
        makePicker();
    renderBranches();
}

// Builds the chips anew from the working copy, which the caller must have checked for. The old
// ones are taken out of the layout first, so the grid does not show both sets.
void IssuerProfilePage::renderChips()
{
    // The chip that was tapped is sending its signal right now.
    takeItemsLater(m_chipsLayout);
    const auto tables = m_services.container().read(m_services.root.codeTablesProvider);
    const QString lang = language();
    const AppTheme theme = themeFor(this);
    for (const QString &code : m_working->activityCodes) {
        // Null for a code the tables do not know. The chip then shows the code without a
        // description, and the user can still remove it.
        const CodeEntry *entry = tables->activity(code);
        auto *chip = new QWidget;
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto *pick = new QPushButton;
        pick->setObjectName(QStringLiteral("activityChip"));
        pick->setCheckable(true);
        pick->setChecked(m_working->defaultActivityCode == code);
        pick->setProperty("variant", pick->isChecked() ? QStringLiteral("tonal") : QStringLiteral("text"));
        // A long description is cut with an ellipsis, whole in the tooltip.
        setElidedText(pick, code + QStringLiteral(" · ") + (entry ? entry->description(lang) : QString()),
                      kDefaultActivity.text(activeL10n()));
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeActivity"));
        remove->setAutoRaise(true);
        remove->setIcon(themedIcon(IconSubject::close, theme.tokens.inkSoft));
        remove->setToolTip(kRemove.text(activeL10n()));
        row->addWidget(pick, 1);
        row->addWidget(remove);
        // The code is captured by value: the list it comes from is replaced by update(), while the
        // chip outlives that moment.
        connect(pick, &QPushButton::clicked, this, [this, code] { makeDefaultActivity(code); });
        connect(remove, &QToolButton::clicked, this, [this, code] { removeActivity(code); });
        m_chipsLayout->addWidget(chip);
    }
    m_chips->setVisible(!m_working->activityCodes.isEmpty());
}

// Replaces the picker and notes the number of codes it was made for, which render() compares to
// decide when the next one is due.
void IssuerProfilePage::makePicker()
{
    // A new picker starts empty: made again whenever the number of codes changes.
    delete m_picker;
    const auto tables = m_services.container().read(m_services.root.codeTablesProvider);
    m_picker = new CodePickerField(QString(), tables->activities(), kAdd.text(activeL10n()));
    m_picker->setObjectName(QStringLiteral("addActivity"));
    m_activityLayout->addWidget(m_picker);
    m_pickerCount = m_working ? m_working->activityCodes.size() : 0;
    connect(m_picker, &CodePickerField::changed, this, [this](const QString &code) {
        // Later: the change may recreate the picker that is sending it.
        QMetaObject::invokeMethod(this, [this, code] { chooseActivity(code); }, Qt::QueuedConnection);
    });
}

// Finds the chips by object name, so the name given in renderChips() has to stay the same as here.
QList<QPushButton *> IssuerProfilePage::activityChips() const
{
    return m_chips->findChildren<QPushButton *>(QStringLiteral("activityChip"));
}

// Matches the number of editors to the number of branches, then fills them all. An editor belongs
// to a position, not to a branch: when the first of three branches is removed, the last editor is
// deleted and the two left are given the remaining branches.
void IssuerProfilePage::renderBranches()
{
    const QList<IssuerBranch> &branches = m_working->branches;
    while (m_editors.size() > branches.size()) {
        delete m_editors.takeLast();
        // A divider stands before each editor except the first, so three editors have two
        // dividers. The test covers the removal of the first editor, which has none.
        if (!m_dividers.isEmpty())
            delete m_dividers.takeLast();
    }
    while (m_editors.size() < branches.size()) {
        if (!m_editors.isEmpty()) {
            auto *divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setObjectName(QStringLiteral("branchDivider"));
            m_branchesLayout->addWidget(divider);
            m_dividers.append(divider);
        }
        auto *editor = new BranchEditor;
        // Taken before the append, so it is the new editor's own position. Editors are added and
        // deleted at the end alone, which keeps the captured number right for as long as the
        // editor lives.
        const qsizetype index = m_editors.size();
        connect(editor, &BranchEditor::changed, this, [this, index](const IssuerBranch &b) {
            update([&](IssuerProfile &p) {
                if (index < p.branches.size())
                    p.branches[index] = b;
            });
        });
        // Runs at once, unlike the removal below: a new default changes no count, so the render
        // deletes no editor, the sending one included.
        connect(editor, &BranchEditor::makeDefault, this, [this, index] {
            update([&](IssuerProfile &p) {
                if (index < p.branches.size())
                    p.defaultBranchId = p.branches.at(index).branchId;
            });
        });
        connect(editor, &BranchEditor::remove, this, [this, index] {
            // Later: the editor that asks is among those the removal deletes.
            QMetaObject::invokeMethod(
                this,
                [this, index] {
                    update([&](IssuerProfile &p) {
                        // Checked when the queued call runs, because the list may have become
                        // shorter since the click.
                        if (index < p.branches.size())
                            p.branches.removeAt(index);
                    });
                },
                Qt::QueuedConnection);
        });
        m_branchesLayout->addWidget(editor);
        m_editors.append(editor);
    }
    const std::optional<IssuerBranch> chosen = m_working->defaultBranch();
    for (qsizetype i = 0; i < branches.size(); ++i) {
        // The default is recognised by its id, not by its position, so it stays with its branch
        // when an earlier one is removed.
        const bool isDefault = chosen && chosen->branchId == branches.at(i).branchId;
        // A single branch cannot be removed from the form, as the button is shown from two
        // branches up.
        m_editors.at(i)->setBranch(branches.at(i), isDefault, branches.size() > 1);
    }
}

void IssuerProfilePage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_profileCard->setTitle(kProfileTitle.text(l10n));
    m_rin->setLabel(kRin.text(l10n));
    m_name->setLabel(kName.text(l10n));
    m_activityCard->setTitle(kActivitiesTitle.text(l10n));
    m_branchCard->setTitle(kBranchesTitle.text(l10n));
    m_addBranch->setText(kAddBranch.text(l10n));
    m_save->setText(kSave.text(l10n) + QStringLiteral(" (Ctrl+S)"));
    // The picker exists once a profile has been rendered, which may not have happened when the
    // constructor calls this.
    if (m_picker)
        m_picker->setLabel(kAdd.text(l10n));
    // Chip descriptions, tooltips and the number's error text are translated while rendering. The
    // branch editors translate their own labels.
    render();
}

void IssuerProfilePage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_addBranch->setIcon(themedIcon(IconSubject::add, theme.tokens.primary));
    m_save->setIcon(themedIcon(IconSubject::save, theme.tokens.onPrimary));
    // The chips get the colour of their remove icon when they are made, so a new theme means new
    // chips. Without a profile there are none, and renderChips() could not run.
    if (m_working)
        renderChips();
}

} // namespace ravlo
