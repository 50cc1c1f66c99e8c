/*
 * Shows and edits the invoice defaults held in AppSettings. takeStored() copies the provider's
 * value into m_stored and, while the form holds no unsaved edits, into m_working. A field's signal
 * goes through set(), which changes a copy of m_working and calls render() to write the result
 * back into the fields. save() hands m_working to the settings controller and waits for the
 * outcome. The widgets must be built before takeStored(), retranslate() and refreshTheme() run,
 * because all three write to them.
 */
#include "presentation/features/settings/view/defaults_page.h"

#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/item_codes/gpc_browser.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/synced_text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ravlo {

namespace {

// Each pair holds the English text first and the Arabic one second. The texts are resolved in
// retranslate() and render(), so a change of language needs no new widgets.
constexpr Tx kTitle{u"Invoice defaults", u"الإعدادات الافتراضية للفواتير"};
constexpr Tx kVersion{u"Default document version", u"إصدار المستند الافتراضي"};
constexpr Tx kVersion09{u"0.9 · no signature (pre-production)", u"0.9 · بدون توقيع (ما قبل الإنتاج)"};
constexpr Tx kVersion10{u"1.0 · requires an eSeal signature", u"1.0 · يتطلب توقيعًا بالختم الإلكتروني"};
constexpr Tx kInternalIdPrefix{u"Internal ID prefix", u"بادئة الرقم الداخلي"};
constexpr Tx kTaxType{u"Default tax on new lines", u"الضريبة الافتراضية للبنود الجديدة"};
constexpr Tx kSubtype{u"Subtype", u"النوع الفرعي"};
constexpr Tx kRate{u"Rate %", u"النسبة %"};
constexpr Tx kUnit{u"Default unit", u"الوحدة الافتراضية"};
constexpr Tx kBrick{u"Default GPC brick", u"كود GPC الافتراضي"};
constexpr Tx kBrickHint{u"8 digits: new ETA codes go under it unless you pick another",
                        u"8 أرقام: تُطلب أكواد المصلحة الجديدة تحته ما لم تختر غيره"};
constexpr Tx kBrickError{u"8 digits (a GS1 GPC brick)", u"8 أرقام (كود GPC من GS1)"};
constexpr Tx kBrickLink{u"Find a GPC brick", u"ابحث عن كود GPC"};
constexpr Tx kThreshold{u"National ID threshold (EGP)", u"حد الرقم القومي (ج.م)"};
constexpr Tx kInterval{u"Check ETA notifications every (minutes)", u"التحقق من تنبيهات المصلحة كل (دقيقة)"};
constexpr Tx kSaveDefaults{u"Save", u"حفظ"};
constexpr Tx kDefaultsSaved{u"Defaults saved", u"تم حفظ الإعدادات الافتراضية"};

// These strings are both the segments' values and what is stored in defaultDocumentVersion;
// render() compares against the first to choose the hint, so a change here also changes what gets
// saved.
const QString kVersion09Value = QStringLiteral("0.9");
const QString kVersion10Value = QStringLiteral("1.0");

} // namespace

// Tells whether the text may stand as the default brick: blank, or exactly eight ASCII digits once
// the spaces around it are gone. "" and " 12345678 " pass; "1234567" and "1234567a" do not.
bool DefaultsPage::validParent(const QString &text)
{
    // Static, so the pattern is built on the first call and reused; render() can ask for it again
    // after any edit.
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || eightDigits.match(trimmed).hasMatch();
}

DefaultsPage::DefaultsPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    Container &c = services.container();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    // The state view gets an empty widget because the form is its sibling, not its content: a
    // reload or a failed load therefore leaves the form and its edits alone, and render() decides
    // which of the two is visible. The callback invalidates the provider so that the settings are
    // read anew.
    m_state = new AsyncValueView(new QWidget, [this] {
        m_services.container().invalidate(m_services.settings.appSettingsProvider);
    });
    layout->addWidget(m_state);

    m_form = new QWidget;
    auto *formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(16);
    auto *fields = new QWidget;
    auto *grid = new FormGridLayout(fields, 240);
    m_version = new SegmentedChoice({ChoiceSegment::of(kVersion09Value, kVersion09Value),
                                     ChoiceSegment::of(kVersion10Value, kVersion10Value)});
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setExpand(true);
    m_versionShell = new FieldShell(m_version);
    m_prefix = new SyncedTextField(QString(), QString());
    m_prefix->setObjectName(QStringLiteral("prefix"));
    m_taxType = new SelectField(QString());
    m_taxType->setObjectName(QStringLiteral("taxType"));
    m_subtype = new SelectField(QString());
    m_subtype->setObjectName(QStringLiteral("subtype"));
    m_rate = new DecimalField(std::nullopt, QString());
    m_rate->setObjectName(QStringLiteral("rate"));
    m_rate->setAllowNegative(false);
    m_rate->setSuffixText(QStringLiteral("%"));
    // The unit list is handed over once, here. The tax lists depend on the language and the chosen
    // type, so render() fills those instead.
    const std::shared_ptr<const CodeTables> tables = c.read(services.root.codeTablesProvider);
    m_unit = new CodePickerField(QString(), tables->unitTypes(), QString());
    m_unit->setObjectName(QStringLiteral("unit"));
    m_brick = new SyncedTextField(QString(), QString());
    m_brick->setObjectName(QStringLiteral("brick"));
    m_brick->setKeyboard(SyncedTextField::Keyboard::number);
    m_brick->setMono(true);
    m_brickLink = new QToolButton;
    m_brickLink->setObjectName(QStringLiteral("findBrick"));
    m_brick->setSuffixWidget(m_brickLink);
    m_threshold = new DecimalField(std::nullopt, QString());
    m_threshold->setObjectName(QStringLiteral("threshold"));
    m_threshold->setAllowNegative(false);
    m_interval = new SelectField(QString());
    m_interval->setObjectName(QStringLiteral("interval"));
    QList<SelectField::Item> minutes;
    // The minutes serve as both value and text. The choice comes back as a string, so "15" is
    // turned into the number 15 by the handler below and into "15" again by render().
    for (int m : {1, 5, 15, 30, 60})
        minutes.append({QString::number(m), QString::number(m)});
    m_interval->setItems(minutes);
    // The element type is spelled out because the widgets have different classes. The order is the
    // order in the grid, and the version choice enters through its shell, which already contains
    // it.
    for (QWidget *w : std::initializer_list<QWidget *>{m_versionShell, m_prefix, m_taxType, m_subtype, m_rate, m_unit,
                                                        m_brick, m_threshold, m_interval})
        grid->addWidget(w);
    m_card = new SectionCard(QString(), std::nullopt, nullptr, fields, 18, IconSubject::article);
    formColumn->addWidget(m_card);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("saveDefaults"));
    m_save->setProperty("variant", QStringLiteral("filled"));
    actions->addWidget(m_save);
    formColumn->addLayout(actions);
    layout->addWidget(m_form);
    // The stretch takes the spare height, which keeps the form at the top of a tall window.
    layout->addStretch(1);
    auto *scroll = new GutterScrollArea(this);
    scroll->setContent(column);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(m_version, &SegmentedChoice::changed, this, [this](const QVariant &v) {
        set([&](AppSettings &s) { s.defaultDocumentVersion = v.toString(); });
    });
    connect(m_prefix, &SyncedTextField::changed, this, [this](const QString &t) { set([&](AppSettings &s) { s.internalIdPrefix = t; }); });
    // A subtype belongs to a tax type, so a new type also replaces the subtype: by the first one
    // of that type, or by an empty string when the type has none. Both change in one set(), so
    // render() does not see the new type with the old subtype.
    connect(m_taxType, &SelectField::changed, this, [this](const QString &code) {
        const auto tables = m_services.container().read(m_services.root.codeTablesProvider);
        const QList<TaxSubtypeInfo> subtypes = tables->subtypesOf(code);
        set([&](AppSettings &s) {
            s.defaultTaxType = code;
            s.defaultTaxSubtype = subtypes.isEmpty() ? QString() : subtypes.first().code;
        });
    });
    connect(m_subtype, &SelectField::changed, this, [this](const QString &code) { set([&](AppSettings &s) { s.defaultTaxSubtype = code; }); });
    // The edit goes to defaultTaxRate as it is, including no value for an empty field, while
    // render() shows what effectiveTaxRate() returns. The threshold below is split the same way
    // between receiverIdThreshold and its effective value.
    connect(m_rate, &DecimalField::changed, this, [this](const std::optional<Decimal> &v) { set([&](AppSettings &s) { s.defaultTaxRate = v; }); });
    connect(m_unit, &CodePickerField::changed, this, [this](const QString &code) { set([&](AppSettings &s) { s.defaultUnitType = code; }); });
    connect(m_brick, &SyncedTextField::changed, this, [this](const QString &t) { set([&](AppSettings &s) { s.defaultParentCode = t; }); });
    connect(m_threshold, &DecimalField::changed, this,
            [this](const std::optional<Decimal> &v) { set([&](AppSettings &s) { s.receiverIdThreshold = v; }); });
    connect(m_interval, &SelectField::changed, this,
            [this](const QString &v) { set([&](AppSettings &s) { s.notificationPollMinutes = v.toLongLong(); }); });
    // A slot cannot await, so the coroutine is detached, with a logger to go with it. Failures of
    // the save itself are caught and shown inside save().
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save(), Logger::get(u"App")); });
    QPointer<DefaultsPage> self(this);
    connect(m_brickLink, &QToolButton::clicked, this, [this, self] {
        detach(openExternalLink(self.data(), m_services, gpcBrowserAddress()), Logger::get(u"Links"));
    });

    // The save command starts the same coroutine as the button and does not pass through the
    // button, so a check that must hold for both belongs in save().
    ScreenCommandSet commands;
    commands.save = [this] { detach(save(), Logger::get(u"App")); };
    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), commands, this);
    m_commands->followPage(*c.read(services.shell.routerProvider), AppRoutes::settings);

    m_subscriptions.push_back(c.listen<AsyncValue<AppSettings>>(services.settings.appSettingsProvider,
                                                                [this](const auto &) { takeStored(); }));
    // The connection changes no setting; it decides whether the brick field is shown, so drawing
    // the form again is enough.
    m_subscriptions.push_back(c.listen<bool>(services.data.erpConnectedProvider, [this](const bool &) { render(); }));
    // Read once by hand, so that settings which are already loaded fill the form without waiting
    // for a change. retranslate() and refreshTheme() then supply the texts and icons the widgets
    // were built without.
    takeStored();
    retranslate();
    refreshTheme();
}

// Runs at construction and when the settings provider reports a change. A state without a value,
// or with the value already known, reaches the state view but leaves m_working and m_stored as
// they are.
void DefaultsPage::takeStored()
{
    const AsyncValue<AppSettings> state = m_services.container().read(m_services.settings.appSettingsProvider);
    m_state->setState(state);
    if (state.value && state.value != m_stored) {
        // Unsaved edits win over a newer stored value.
        if (!m_working || m_working == m_stored)
            m_working = state.value;
        // Must come after the test above, which needs the previous stored value to recognise
        // unsaved edits. With 15 minutes stored and 15 in the form, a new 30 replaces both; with 5
        // in the form, the form keeps 5 and m_stored becomes 30.
        m_stored = state.value;
    }
    render();
}

// The way a field's edit reaches m_working. The change is applied to a copy and compared, so a
// field that reports the value it already has causes no new render(), and render() writing to the
// fields cannot start a loop. Before the first settings arrive there is nothing to edit and the
// call is dropped.
void DefaultsPage::set(const std::function<void(AppSettings &)> &change)
{
    if (!m_working)
        return;
    AppSettings next = *m_working;
    change(next);
    if (next == *m_working)
        return;
    m_working = std::move(next);
    render();
}

// Stores the whole working copy, not just the fields that changed. It ends early when nothing is
// loaded or when a visible brick is malformed, and in neither case does it reach the controller.
QCoro::Task<> DefaultsPage::save()
{
    if (!m_working)
        co_return;
    const bool erp = m_services.container().read(m_services.data.erpConnectedProvider);
    // A hidden brick is not judged: it is stored as it stands.
    if (erp && !validParent(m_working->defaultParentCode)) {
        // Set by the first refused save. Until then a half-typed brick shows no error; afterwards
        // render() judges it after each change and drops the message as soon as the text is valid.
        m_showErrors = true;
        render();
        co_return;
    }
    // A copy, because the user can go on typing while the save is awaited; the same record is
    // later remembered as the stored one.
    AppSettings record = *m_working;
    if (erp)
        record.defaultParentCode = record.defaultParentCode.trimmed();
    // The page can be destroyed while the coroutine is suspended. After the await no member may be
    // touched until this pointer has been checked.
    QPointer<DefaultsPage> self(this);
    auto controller = m_services.container().read(m_services.settings.appSettingsProvider.holder());
    std::exception_ptr failure;
    try {
        auto saving = controller->save(record);
        co_await saving;
    } catch (...) {
        // The exception is kept rather than handled here, because showing it needs the page and
        // the page has not been checked yet.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The edits stay in the form.
        showFailureSnackBar(this, failure);
        co_return;
    }
    // Unsaved edits are measured against this record from now on. Something typed during the save
    // makes m_working differ from it, so a later stored value will not overwrite that text.
    m_stored = record;
    showMessage(this, kDefaultsSaved);
}

// Writes m_working into the fields, and is the one place that does so. Until there is a working
// copy it shows the state view instead of the form and stops there.
void DefaultsPage::render()
{
    m_erp = m_services.container().read(m_services.data.erpConnectedProvider);
    m_state->setVisible(!m_working);
    m_form->setVisible(m_working.has_value());
    if (!m_working)
        return;
    const AppSettings &w = *m_working;
    const AppLocalizations &l10n = activeL10n();
    const QString lang = l10n.isEnglish() ? QStringLiteral("en") : QStringLiteral("ar");
    const auto tables = m_services.container().read(m_services.root.codeTablesProvider);
    m_version->setSelected(w.defaultDocumentVersion);
    // Any version other than 0.9 gets the hint for 1.0.
    m_versionShell->setHint(w.defaultDocumentVersion == kVersion09Value ? kVersion09.text(l10n) : kVersion10.text(l10n));
    m_prefix->setValue(w.internalIdPrefix);
    // The items are made again on each pass because their descriptions follow the language. They
    // are set before the value, which has to be one of them.
    QList<SelectField::Item> types;
    for (const TaxTypeInfo &t : tables->taxTypes())
        types.append({t.code, t.code + QStringLiteral(" · ") + t.description(lang)});
    m_taxType->setItems(types);
    m_taxType->setValue(w.defaultTaxType);
    QList<SelectField::Item> subtypes;
    for (const TaxSubtypeInfo &t : tables->subtypesOf(w.defaultTaxType))
        subtypes.append({t.code, t.code + QStringLiteral(" · ") + t.description(lang)});
    m_subtype->setItems(subtypes);
    // A subtype code that the tables do not know, the empty one included, is shown as no choice.
    // The working copy keeps the code until the user picks another type or subtype.
    const TaxSubtypeInfo *subtype = tables->subtype(w.defaultTaxSubtype);
    m_subtype->setValue(subtype ? std::optional(subtype->code) : std::nullopt);
    m_rate->setValue(w.effectiveTaxRate());
    m_unit->setValue(w.defaultUnitType);
    // The brick is hidden without an ERP connection but still filled, so it is up to date when the
    // connection returns.
    m_brick->setVisible(m_erp);
    m_brick->setValue(w.defaultParentCode);
    m_brick->setError(m_showErrors && !validParent(w.defaultParentCode) ? std::optional(kBrickError.text(l10n))
                                                                         : std::nullopt);
    m_threshold->setValue(w.effectiveReceiverIdThreshold());
    m_interval->setValue(QString::number(w.notificationPollMinutes));
}

void DefaultsPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_card->setTitle(kTitle.text(l10n));
    m_versionShell->setLabel(kVersion.text(l10n));
    m_version->setSemanticLabel(kVersion.text(l10n));
    m_prefix->setLabel(kInternalIdPrefix.text(l10n));
    m_taxType->setLabel(kTaxType.text(l10n));
    m_subtype->setLabel(kSubtype.text(l10n));
    m_rate->setLabel(kRate.text(l10n));
    m_unit->setLabel(kUnit.text(l10n));
    m_brick->setLabel(kBrick.text(l10n));
    m_brick->setHint(kBrickHint.text(l10n));
    m_brickLink->setToolTip(kBrickLink.text(l10n));
    m_threshold->setLabel(kThreshold.text(l10n));
    m_interval->setLabel(kInterval.text(l10n));
    m_save->setText(kSaveDefaults.text(l10n) + QStringLiteral(" (Ctrl+S)"));
    // The item descriptions, the version hint and the brick error are translated in render(), so
    // new labels alone would leave those in the old language.
    render();
}

void DefaultsPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_brickLink->setIcon(themedIcon(IconSubject::globe, theme.tokens.inkSoft));
    m_save->setIcon(themedIcon(IconSubject::save, theme.tokens.onPrimary));
}

} // namespace ravlo
