/*
 * Edits the connection to the ETA service through one working copy, m_form, from which render()
 * fills the fields. A change in a field goes through edit(), which alters the copy and renders
 * again; a stored connection enters through takeStored(). The coroutines test() and save() turn
 * the form into a config, raise a busy flag, await the work and then check that the panel still
 * exists before touching it. When either succeeds, it hands its config to the live client. Words
 * and icons are set in retranslate() and refreshTheme(), so the constructor builds the widgets
 * without them.
 */
#include "presentation/features/setup/view/connection_panel.h"

#include "core/logging/logger.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/widgets/button_spinner.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kTitle{u"ETA connection", u"الاتصال بمصلحة الضرائب"};
constexpr Tx kEnvironment{u"Environment", u"البيئة"};
constexpr Tx kIdentityUrl{u"Identity service address", u"عنوان خدمة الهوية"};
constexpr Tx kApiUrl{u"API address", u"عنوان واجهة البرمجة (API)"};
constexpr Tx kClientId{u"Client ID", u"معرّف العميل"};
constexpr Tx kClientSecret{u"Client secret", u"الرمز السري للعميل"};
constexpr Tx kOnBehalfOf{u"On behalf of (RIN)", u"نيابةً عن (رقم التسجيل)"};
constexpr Tx kRinError{u"Must be a 9-digit registration number", u"يجب أن يكون رقم تسجيل من 9 أرقام"};
constexpr Tx kRequired{u"Required", u"مطلوب"};
constexpr Tx kTest{u"Test connection", u"اختبار الاتصال"};
constexpr Tx kTesting{u"Testing…", u"جارٍ الاختبار…"};
constexpr Tx kConnected{u"Connected", u"تم الاتصال"};
constexpr Tx kSaveConnection{u"Save", u"حفظ"};
constexpr Tx kSaving{u"Saving…", u"جارٍ الحفظ…"};
constexpr Tx kConnectionSaved{u"Connection saved", u"تم حفظ الاتصال"};
constexpr Tx kShow{u"Show secret", u"إظهار الرمز السري"};
constexpr Tx kHide{u"Hide secret", u"إخفاء الرمز السري"};
constexpr Tx kHttps{u"Use HTTPS (plain HTTP is only allowed for localhost)",
                    u"استخدم HTTPS (لا يُسمح بـ HTTP العادي إلا لـ localhost)"};
constexpr Tx kFullUrl{u"Enter a full URL, e.g. ", u"أدخل عنوانًا كاملًا، مثل "};

// The segments appear in this order. Each carries the enum's integer as its value, which the
// changed handler casts back to a kind.
constexpr EtaEnvironmentKind kinds[] = {EtaEnvironmentKind::testing, EtaEnvironmentKind::preprod,
                                        EtaEnvironmentKind::production, EtaEnvironmentKind::custom};

// The address check's message in the interface language.
QString urlMessage(const QString &message, const AppLocalizations &l10n)
{
    // The form's message is matched by its English wording. A message worded differently falls
    // through to the last return and is shown as it came.
    if (message == kHttps.english())
        return kHttps.text(l10n);
    const QString fullUrl = kFullUrl.english();
    // The English prefix ends in a space, so mid() leaves just the example address, which is kept
    // left to right inside the Arabic sentence.
    if (message.startsWith(fullUrl))
        return kFullUrl.text(l10n) + Formats::ltr(message.mid(fullUrl.size()));
    return message;
}

// Both texts start empty: retranslate() sets the label and render() the value.
SyncedTextField *lineField(QWidget *parent, const QString &name)
{
    auto *field = new SyncedTextField(QString(), QString(), parent);
    field->setObjectName(name);
    return field;
}

} // namespace

// Widgets are built first, then connected, then filled. The order matters because takeStored() and
// retranslate() both end in render(), which uses the fields, buttons, spinners and banner slot.
ConnectionPanel::ConnectionPanel(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_environment = new SegmentedChoice({}, content);
    m_environment->setObjectName(QStringLiteral("environment"));
    m_environment->setExpand(true);
    m_environment->setIconsWhenNarrow(false);
    column->addWidget(m_environment);
    m_environmentHint = new QLabel(content);
    m_environmentHint->setTextFormat(Qt::PlainText);
    m_environmentHint->setWordWrap(true);
    column->addWidget(m_environmentHint);

    // The two addresses share one container, so render() can show or hide them together according
    // to ownUrls().
    m_urls = new QWidget(content);
    auto *urls = new QVBoxLayout(m_urls);
    urls->setContentsMargins(0, 0, 0, 0);
    urls->setSpacing(12);
    m_identity = lineField(m_urls, QStringLiteral("identityUrl"));
    m_api = lineField(m_urls, QStringLiteral("apiUrl"));
    for (SyncedTextField *field : {m_identity, m_api}) {
        field->setKeyboard(SyncedTextField::Keyboard::url);
        urls->addWidget(field);
    }
    column->addWidget(m_urls);

    m_clientId = lineField(content, QStringLiteral("clientId"));
    m_secret = lineField(content, QStringLiteral("clientSecret"));
    m_secret->setObscureText(true);
    // Echo mode 2 is QLineEdit::Password, so the rule sets the mask character for the hidden state
    // only.
    m_secret->lineEdit()->setStyleSheet(QStringLiteral("QLineEdit[echoMode=\"2\"] { lineedit-password-character: 8226; }"));
    // Asks an on-screen keyboard or input method not to show, store or predict what is typed here.
    m_secret->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The action starts with an empty icon; refreshTheme() gives it the one that fits m_revealed
    // and the theme.
    m_secretToggle = m_secret->lineEdit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_secretToggle->setObjectName(QStringLiteral("showSecret"));
    m_onBehalfOf = lineField(content, QStringLiteral("onBehalfOf"));
    m_onBehalfOf->setKeyboard(SyncedTextField::Keyboard::number);
    for (SyncedTextField *field : {m_clientId, m_secret, m_onBehalfOf})
        column->addWidget(field);

    // Stays empty until there is an outcome; render() puts the banner here, between the fields and
    // the buttons.
    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerSlot);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_test = new QPushButton(content);
    m_test->setObjectName(QStringLiteral("testConnection"));
    m_save = new QPushButton(content);
    m_save->setObjectName(QStringLiteral("saveConnection"));
    m_save->setProperty("variant", QStringLiteral("filled"));
    // Inside a dialog, Qt would let an auto-default button react to Enter. With this off, Enter in
    // a field acts only through the submitted signal.
    for (QPushButton *button : {m_test, m_save}) {
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    actions->addStretch(1);
    column->addLayout(actions);
    m_testSpinner = new ButtonSpinner(m_test);
    m_saveSpinner = new ButtonSpinner(m_save);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new SectionCard(QString(), std::nullopt, nullptr, content, 18, IconSubject::key, this);
    layout->addWidget(m_card);

    // Each handler changes a single member of the form and leaves comparing, clearing the old
    // outcome and drawing to edit().
    connect(m_environment, &SegmentedChoice::changed, this, [this](const QVariant &value) {
        edit([&](ConnectionForm &f) { f.kind = static_cast<EtaEnvironmentKind>(value.toInt()); });
    });
    connect(m_identity, &SyncedTextField::changed, this, [this](const QString &t) { edit([&](ConnectionForm &f) { f.identityUrl = t; }); });
    connect(m_api, &SyncedTextField::changed, this, [this](const QString &t) { edit([&](ConnectionForm &f) { f.apiUrl = t; }); });
    connect(m_clientId, &SyncedTextField::changed, this, [this](const QString &t) { edit([&](ConnectionForm &f) { f.clientId = t; }); });
    connect(m_secret, &SyncedTextField::changed, this, [this](const QString &t) { edit([&](ConnectionForm &f) { f.clientSecret = t; }); });
    connect(m_onBehalfOf, &SyncedTextField::changed, this, [this](const QString &t) { edit([&](ConnectionForm &f) { f.onBehalfOf = t; }); });
    // retranslate() is called for the tooltip, which switches between show and hide, and it ends
    // in refreshTheme(), which swaps the icon.
    connect(m_secretToggle, &QAction::triggered, this, [this] {
        m_revealed = !m_revealed;
        m_secret->setObscureText(!m_revealed);
        retranslate();
    });
    for (SyncedTextField *field : {m_identity, m_api, m_clientId, m_secret, m_onBehalfOf})
        connect(field, &SyncedTextField::submitted, this, &ConnectionPanel::requestSave);
    connect(m_test, &QPushButton::clicked, this, [this] { detach(test(), Logger::get(u"Connection")); });
    connect(m_save, &QPushButton::clicked, this, &ConnectionPanel::requestSave);

    Container &c = services.container();
    // A state without a value leaves the form as it is, so a reload in progress does not blank the
    // fields. The subscription is held in m_watch.
    m_watch = c.listen<AsyncValue<std::optional<ConnectionConfig>>>(services.data.connectionProvider, [this](const auto &state) {
        if (state.value)
            takeStored(*state.value);
    });
    // Takes a value the provider already holds when the panel is built. Taking the same stored
    // value twice gives the same form.
    const auto stored = c.read(services.data.connectionProvider);
    if (stored.value)
        takeStored(*stored.value);
    retranslate();
    refreshTheme();
}

// Makes the stored connection the new baseline for dirty(). The dirty check has to come before
// m_saved is replaced: afterwards, an untouched form would differ from the new baseline and count
// as edited, so it would keep the old values.
void ConnectionPanel::takeStored(const std::optional<ConnectionConfig> &config)
{
    const ConnectionForm stored = ConnectionForm::from(config);
    // Unsaved edits win over a newer stored value.
    if (!dirty())
        m_form = stored;
    m_saved = stored;
    render();
}

// Applies the change to a copy, so that it can be compared with the current form before anything
// is replaced.
void ConnectionPanel::edit(const std::function<void(ConnectionForm &)> &change)
{
    ConnectionForm next = m_form;
    change(next);
    // A field reporting the value the form already holds ends here, which keeps the banner of the
    // last outcome and avoids another render.
    if (next == m_form)
        return;
    m_form = std::move(next);
    // An outcome of the form as it was no longer says anything about this one.
    m_success.reset();
    m_failure = nullptr;
    render();
}

void ConnectionPanel::requestSave() { detach(save(), Logger::get(u"Connection")); }

// Does nothing while a test or save runs or while canTest() is false. The config is made before
// the busy flag is raised, so a toConfig() that throws shows its failure without leaving the panel
// busy.
QCoro::Task<> ConnectionPanel::test()
{
    if (busy() || !m_form.canTest())
        co_return;
    std::optional<ConnectionConfig> config;
    try {
        config = m_form.toConfig();
    } catch (...) {
        showOutcome(std::nullopt, std::current_exception());
        co_return;
    }
    m_testing = true;
    m_success.reset();
    m_failure = nullptr;
    render();
    // The panel can be deleted while the test is awaited. The QPointer turns null then, and the
    // check after the await returns before any member is used.
    QPointer<ConnectionPanel> self(this);
    // The factory and the config are locals of the coroutine, so they outlive the panel if it goes
    // away during the await.
    const ConnectionClientFactory factory = m_services.container().read(m_services.data.connectionClientFactoryProvider);
    std::exception_ptr failure;
    try {
        auto trying = testConnection(factory, *config);
        co_await trying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure)
        signInLiveClient(*config);
    // The flag is lowered before showOutcome(), whose render() reads it to stop the spinner and
    // enable the buttons again.
    m_testing = false;
    showOutcome(failure ? std::nullopt : std::optional(kConnected.text(activeL10n())), failure);
}

// Sets m_tried before any check, so even a refused save makes the empty required fields show their
// errors. The save button therefore stays enabled for an incomplete form, unlike the test button.
QCoro::Task<> ConnectionPanel::save()
{
    m_tried = true;
    render();
    if (busy() || !m_form.canSave())
        co_return;
    std::optional<ConnectionConfig> config;
    try {
        config = m_form.toConfig();
    } catch (...) {
        showOutcome(std::nullopt, std::current_exception());
        co_return;
    }
    // The copy taken here becomes the new baseline once the write succeeds. render() locks the
    // fields while m_saving is set, so the form cannot be typed into meanwhile.
    const ConnectionForm saving = m_form;
    m_saving = true;
    m_success.reset();
    m_failure = nullptr;
    render();
    QPointer<ConnectionPanel> self(this);
    AppServices &services = m_services;
    std::exception_ptr failure;
    try {
        // The shared pointer is kept in the coroutine, so the repository lives until the write has
        // finished.
        std::shared_ptr<ConnectionRepository> repository = services.container().read(services.data.connectionRepositoryProvider);
        auto writing = repository->save(*config);
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        showOutcome(std::nullopt, failure);
        co_return;
    }
    // The baseline moves before the provider is invalidated below. The form is then no longer
    // dirty, so takeStored() accepts the value that is read back. Invalidating comes last because
    // it can lead away from this screen, and no member is used after it.
    m_saved = saving;
    render();
    showMessage(this, kConnectionSaved);
    signInLiveClient(*config);
    // The stored connection is read again: the guard leaves the setup screen once there is one.
    services.container().invalidate(services.data.connectionProvider);
}

// Detached, so neither test() nor save() waits for this sign-in, and its result does not reach the
// banner.
void ConnectionPanel::signInLiveClient(const ConnectionConfig &config)
{
    auto live = m_services.container().read(m_services.data.etaApiClientProvider);
    detach(signInAgain(std::move(live), config), Logger::get(u"Connection"), QStringLiteral("Signing in again"));
}

// The callers pass either a success text or a failure and leave the other one empty; render()
// looks at the success first.
void ConnectionPanel::showOutcome(std::optional<QString> success, std::exception_ptr failure)
{
    m_success = std::move(success);
    m_failure = std::move(failure);
    render();
}

// Brings the widgets in line with the form, the flags and the outcome. It can run at any time
// after construction, and state changes are followed by a call to it rather than by touching
// single widgets.
void ConnectionPanel::render()
{
    const AppLocalizations &l10n = activeL10n();
    m_environment->setSelected(static_cast<int>(m_form.kind));
    m_environmentHint->setText(description(m_form.kind, l10n));
    m_urls->setVisible(m_form.ownUrls());
    m_identity->setValue(m_form.identityUrl);
    m_api->setValue(m_form.apiUrl);
    m_clientId->setValue(m_form.clientId);
    m_secret->setValue(m_form.clientSecret);
    m_onBehalfOf->setValue(m_form.onBehalfOf);

    // A blank address is not reported until a save has been tried, while a wrong one is reported
    // as soon as it is typed. For example, two spaces trim to nothing and show no error while
    // m_tried is false; after a save attempt they do, if the form reports one.
    const auto urlError = [&](const QString &text, const std::optional<QString> &error) -> std::optional<QString> {
        if (!error || (!m_tried && text.trimmed().isEmpty()))
            return std::nullopt;
        return urlMessage(*error, l10n);
    };
    m_identity->setError(urlError(m_form.identityUrl, m_form.identityUrlError()));
    m_api->setError(urlError(m_form.apiUrl, m_form.apiUrlError()));
    m_clientId->setError(m_tried && m_form.clientIdRequired() ? std::optional(kRequired.text(l10n)) : std::nullopt);
    m_secret->setError(m_tried && m_form.clientSecretRequired() ? std::optional(kRequired.text(l10n)) : std::nullopt);
    // This error does not wait for a save attempt: the field is optional, so there is no
    // "required" state to hold back.
    m_onBehalfOf->setError(m_form.onBehalfOfValid() ? std::nullopt : std::optional(kRinError.text(l10n)));

    for (SyncedTextField *field : {m_identity, m_api, m_clientId, m_secret, m_onBehalfOf})
        field->setFieldEnabled(!m_saving);
    m_environment->setInteractive(!m_saving);
    // Testing needs a form that passes canTest(), whereas saving is blocked only by running work,
    // so that a click can reveal what is missing.
    m_test->setEnabled(!busy() && m_form.canTest());
    m_save->setEnabled(!busy());
    if (m_testing)
        m_testSpinner->start(kTesting.text(l10n));
    else
        m_testSpinner->stop();
    if (m_saving)
        m_saveSpinner->start(kSaving.text(l10n));
    else
        m_saveSpinner->stop();

    // The banner is rebuilt on each render. It is hidden at once because deleteLater() removes it
    // only when control is back in the event loop, and the old one would show beside the new one
    // until then.
    if (m_banner) {
        m_bannerSlot->removeWidget(m_banner);
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (m_success) {
        m_banner = new InfoBanner(*m_success, IconSubject::checkCircleOutline, BannerTone::success, nullptr, this);
    } else if (m_failure) {
        // The failure is kept as an exception and put into words here, so a change of language
        // words it anew.
        m_banner = new InfoBanner(describeFailure(l10n, m_failure), IconSubject::errorOutline, BannerTone::error, nullptr, this);
    }
    if (m_banner) {
        m_banner->setObjectName(QStringLiteral("outcome"));
        m_bannerSlot->addWidget(m_banner);
    }
}

// The segments are set before render() runs, because render() selects one of them. The call also
// renews the hint and the field errors, whose words depend on the language.
void ConnectionPanel::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_card->setTitle(kTitle.text(l10n));
    QList<ChoiceSegment> segments;
    for (EtaEnvironmentKind kind : kinds)
        segments.append(ChoiceSegment::of(static_cast<int>(kind), label(kind, l10n)));
    m_environment->setSegments(segments);
    m_environment->setSemanticLabel(kEnvironment.text(l10n));
    m_identity->setLabel(kIdentityUrl.text(l10n));
    m_api->setLabel(kApiUrl.text(l10n));
    m_clientId->setLabel(kClientId.text(l10n));
    m_secret->setLabel(kClientSecret.text(l10n));
    m_onBehalfOf->setLabel(kOnBehalfOf.text(l10n) + optionalSuffix(l10n));
    m_secretToggle->setToolTip((m_revealed ? kHide : kShow).text(l10n));
    m_test->setText(kTest.text(l10n));
    m_save->setText(kSaveConnection.text(l10n) + QStringLiteral(" (Ctrl+S)"));
    // A busy button keeps its busy label; the spinner puts the new one back when it stops.
    render();
    refreshTheme();
}

// The secret's icon depends on m_revealed as well as on the theme, so this also has to run after
// the toggle is clicked.
void ConnectionPanel::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_environmentHint, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    m_secretToggle->setIcon(themedIcon(m_revealed ? IconSubject::visibilityOff : IconSubject::visibility, theme.tokens.inkSoft));
    m_test->setIcon(themedIcon(IconSubject::checkCircleOutline, theme.tokens.ink));
}

} // namespace ravlo
