/*
 * Collects the data of one item code request, sends it and reports the outcome. Each edit,
 * provider change, language change or press of the send button ends in sync, which recomputes
 * hints, errors and the default box, then emits stateChanged so that the modal can enable or
 * disable its button. submit checks the form, sends the request and may then store the brick as
 * the default. Failures of these two steps are kept apart: the first stays in the form's banner,
 * the second is shown after the dialog has closed. The form can be gone before a reply arrives, so
 * code that runs after a wait tests a QPointer first.
 */
#include "presentation/features/item_codes/view/request_code_dialog.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "l10n/failure_sentences.h"
#include "l10n/tx.h"
#include "presentation/app/container/await_value.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace ravlo {

namespace {

constexpr Tx title{u"Request new code", u"طلب كود جديد"};
constexpr Tx copyOfText{u"Copy of ", u"نسخة من "};
// In the order of Field, because retranslate picks the label by the field's index.
constexpr Tx labels[] = {
    {u"Your code", u"الكود الخاص بك"},
    {u"GPC brick code (8 digits)", u"كود GPC الأصلي (8 أرقام)"},
    {u"Name (English)", u"الاسم (بالإنجليزية)"},
    {u"Name (Arabic)", u"الاسم (بالعربية)"},
    {u"Description (English)", u"الوصف (بالإنجليزية)"},
    {u"Description (Arabic)", u"الوصف (بالعربية)"},
    {u"Reason for the request", u"سبب الطلب"},
};
constexpr Tx optionalWord{u"Optional", u"اختياري"};
constexpr Tx brickHint{u"Your default GPC brick: change it here if this item belongs to another",
                       u"كود GPC الافتراضي لديك: غيّره هنا إن كان الصنف ينتمي إلى غيره"};
constexpr Tx brickError{u"8 digits (a GS1 GPC brick)", u"8 أرقام (كود GPC من GS1)"};
constexpr Tx requiredFieldText{u"Required", u"مطلوب"};
constexpr Tx defaultBoxText{u"Use this GPC brick for every new code (the default in Settings)",
                            u"استخدم كود GPC هذا لكل كود جديد (الافتراضي في الإعدادات)"};
constexpr Tx submitted{u"Code request submitted to ETA", u"تم إرسال طلب الكود إلى المصلحة"};

// These values index labels, m_fields and the two arrays in the constructor, so a new field needs
// an entry at the same place in each. The ones from descriptionField on are optional, which
// retranslate relies on.
enum Field { codeField, brickField, nameField, nameArField, descriptionField, descriptionArField, reasonField };

bool isBrick(const QString &text)
{
    // Spaces around the digits are accepted: " 10001234 " passes, "1000123" does not. Only the
    // digits 0 to 9 count, so Arabic-Indic digits are refused.
    static const QRegularExpression brick(QStringLiteral("^[0-9]{8}$"));
    return brick.match(text.trimmed()).hasMatch();
}

std::optional<QString> optionalText(const QString &text)
{
    // A text of spaces alone counts as not given, so the request carries no value instead of an
    // empty one.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

QString RequestCodeForm::internalCode(const QString &itemCode)
{
    // The digits end at the first hyphen after them and the rest is taken whole, so "EG-123-45-A"
    // gives "45-A". With nothing after that hyphen, as in "EG-123-", there is no match and the
    // code comes back unchanged.
    static const QRegularExpression own(QStringLiteral("^EG-[0-9]+-(.+)$"));
    const QRegularExpressionMatch match = own.match(itemCode);
    return match.hasMatch() ? match.captured(1) : itemCode;
}

RequestCodeForm::RequestCodeForm(AppServices &services, QString code, std::optional<EgsCodeRequest> copyOf, QString name,
                                 QString nameAr, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_copyOf(std::move(copyOf))
{
    setObjectName(QStringLiteral("requestCodeForm"));
    Container &c = services.container();
    // Without a settings value at this moment the default brick is empty; the listener below picks
    // it up later.
    const std::optional<AppSettings> settings = c.read(services.settings.appSettingsProvider).value;
    const QString defaultParent = settings ? settings->defaultParentCode.trimmed() : QString();
    if (m_copyOf) {
        // A rejected request keeps its own code, ready to be sent again. Copies of other requests
        // start with an empty code, so a new one must be typed. The code argument is not used for
        // a copy.
        m_code = m_copyOf->status == CodeRequestStatus::rejected ? internalCode(m_copyOf->itemCode) : QString();
        // An absent parent and an empty one both fall back to the default. The dereference is
        // reached only when a value is present, because value_or turns an absent one into an empty
        // text.
        m_parent = m_copyOf->parentItemCode.value_or(QString()).isEmpty() ? defaultParent : *m_copyOf->parentItemCode;
        // Here only an absent name falls back to the argument; a present but empty one is kept.
        m_name = m_copyOf->codeName.value_or(name);
        m_nameAr = m_copyOf->codeNameAr.value_or(nameAr);
        m_description = m_copyOf->description.value_or(QString());
    } else {
        m_code = std::move(code);
        m_parent = defaultParent;
        m_name = std::move(name);
        m_nameAr = std::move(nameAr);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (m_copyOf) {
        m_copy = new QLabel(this);
        m_copy->setObjectName(QStringLiteral("copyLine"));
        m_copy->setTextFormat(Qt::PlainText);
        column->addWidget(m_copy);
    }
    auto *grid = new QWidget(this);
    auto *layout = new FormGridLayout(grid, 220);
    // In Field order. The Arabic description and the reason start empty, for a copy as well.
    const QString initial[] = {m_code, m_parent, m_name, m_nameAr, m_description, QString(), QString()};
    for (int i = 0; i < 7; ++i) {
        auto *field = new SyncedTextField(initial[i], QString(), grid);
        field->setObjectName(QStringLiteral("requestField%1").arg(i));
        layout->addWidget(field, i == reasonField ? FormGridLayout::Span::fullRow : FormGridLayout::Span::one);
        m_fields.append(field);
        connect(field, &SyncedTextField::changed, this, [this, i](const QString &text) {
            // Also in Field order. The text is stored as typed; trimming happens where it is
            // checked or sent.
            QString *targets[] = {&m_code, &m_parent, &m_name, &m_nameAr, &m_description, &m_descriptionAr, &m_reason};
            *targets[i] = text;
            sync();
        });
    }
    m_fields.at(brickField)->setKeyboard(SyncedTextField::Keyboard::number);
    column->addWidget(grid);
    m_default = new QCheckBox(this);
    m_default->setObjectName(QStringLiteral("makeDefault"));
    column->addWidget(m_default);
    m_bannerHost = new QWidget(this);
    auto *bannerLayout = new QVBoxLayout(m_bannerHost);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bannerHost);
    column->addStretch(1);
    m_bannerHost->hide();
    setFixedWidth(520);

    // The RIN and the default brick follow the connection, the profile and the settings.
    QPointer<RequestCodeForm> self = this;
    // Runs once below and again on each change of the three providers. It calls sync, which uses
    // the fields and the checkbox, so both must exist before the first run.
    const auto update = [self] {
        if (!self)
            return;
        AppServices &s = self->m_services;
        Container &c = s.container();
        const auto connection = c.read(s.data.connectionProvider).value;
        QString rin;
        // The provider may have no value, the value may hold no connection, and the connection may
        // have no on-behalf RIN. In each case, and when that RIN is blank, the issuer profile's
        // RIN is used.
        if (connection && *connection && (*connection)->onBehalfOf && !(*connection)->onBehalfOf->trimmed().isEmpty())
            rin = (*connection)->onBehalfOf->trimmed();
        else if (const auto profile = c.read(s.settings.issuerProfileProvider).value)
            rin = profile->rin.trimmed();
        // Empty when neither source gives a RIN; the dialog's button is then disabled and submit
        // sends nothing.
        self->m_rin = rin;
        const auto settings = c.read(s.settings.appSettingsProvider).value;
        // A default that changes later affects the hint and the checkbox, not the text already in
        // the brick field.
        self->m_defaultParent = settings ? settings->defaultParentCode.trimmed() : QString();
        self->sync();
    };
    m_subscriptions.push_back(c.listen<AsyncValue<std::optional<ConnectionConfig>>>(services.data.connectionProvider,
                                                                                    [update](const auto &) { update(); }));
    m_subscriptions.push_back(c.listen<AsyncValue<IssuerProfile>>(services.settings.issuerProfileProvider,
                                                                  [update](const auto &) { update(); }));
    m_subscriptions.push_back(c.listen<AsyncValue<AppSettings>>(services.settings.appSettingsProvider,
                                                                [update](const auto &) { update(); }));
    // Takes over the values the providers hold now, without waiting for a change.
    update();
    // Once shown: a widget not yet visible does not keep the focus it is given.
    if (m_copyOf && m_code.isEmpty()) {
        QPointer<QWidget> edit = m_fields.at(codeField)->lineEdit();
        QTimer::singleShot(0, this, [edit] {
            if (edit)
                edit->setFocus(Qt::OtherFocusReason);
        });
    }
    refreshTheme();
    retranslate();
}

// Covers the required fields only. The RIN is not part of it, so submit tests that separately.
bool RequestCodeForm::valid() const
{
    return !m_code.trimmed().isEmpty() && isBrick(m_parent) && !m_name.trimmed().isEmpty() &&
           !m_nameAr.trimmed().isEmpty();
}

// A tick on the hidden box does not count. isVisibleTo asks whether the box would show if the form
// did, so the answer does not depend on the form being on screen.
bool RequestCodeForm::makeDefault() const { return m_default->isVisibleTo(this) && m_default->isChecked(); }

// Does not check the fields, so call it only when valid() holds. With RIN 123456789 and the code "
// A-7 " the item code becomes "EG-123456789-A-7".
NewEgsCodeRequest RequestCodeForm::request(const QString &rin, const DateTime &now) const
{
    NewEgsCodeRequest request;
    request.itemCode = QStringLiteral("EG-") + rin + QStringLiteral("-") + m_code.trimmed();
    request.parentCode = m_parent.trimmed();
    request.codeName = m_name.trimmed();
    request.codeNameAr = m_nameAr.trimmed();
    request.activeFrom = now;
    request.description = optionalText(m_description);
    request.descriptionAr = optionalText(m_descriptionAr);
    request.requestReason = optionalText(m_reason);
    return request;
}

bool RequestCodeForm::failureShown() const { return m_banner != nullptr && m_bannerHost->isVisibleTo(this); }

QString RequestCodeForm::failureText() const { return failureShown() ? m_banner->text() : QString(); }

// Null clears the banner. An earlier banner is deleted first, so there is at most one, and
// m_banner must be reset with it because failureShown tests that pointer.
void RequestCodeForm::setFailure(std::exception_ptr failure)
{
    m_failure = std::move(failure);
    delete m_banner;
    m_banner = nullptr;
    if (m_failure) {
        m_banner = new InfoBanner(describeFailure(activeL10n(), m_failure), IconSubject::errorOutline, BannerTone::error,
                                  nullptr, m_bannerHost);
        m_banner->setObjectName(QStringLiteral("requestFailure"));
        m_bannerHost->layout()->addWidget(m_banner);
    }
    m_bannerHost->setVisible(m_banner != nullptr);
}

void RequestCodeForm::sync()
{
    const AppLocalizations &l10n = activeL10n();
    // With RIN 123456789 and no code yet this reads "EG-123456789-…". The closing left-to-right
    // mark keeps punctuation at the end of the code in place when the surrounding text runs right
    // to left.
    m_fields.at(codeField)->setHint(QStringLiteral("EG-") + m_rin + QStringLiteral("-") +
                               (m_code.isEmpty() ? QStringLiteral("…") : m_code) + QChar(0x200E));
    m_fields.at(brickField)->setHint(m_defaultParent.isEmpty() ? std::nullopt
                                                           : std::optional<QString>(brickHint.text(l10n)));
    // Gives no error until the first submit. After that a corrected field loses its message on the
    // same edit, since nullopt is passed on to setError.
    const auto error = [this, &l10n](bool wrong, const Tx &text) {
        return m_showErrors && wrong ? std::optional<QString>(text.text(l10n)) : std::nullopt;
    };
    m_fields.at(codeField)->setError(error(m_code.trimmed().isEmpty(), requiredFieldText));
    m_fields.at(brickField)->setError(error(!isBrick(m_parent), brickError));
    m_fields.at(nameField)->setError(error(m_name.trimmed().isEmpty(), requiredFieldText));
    m_fields.at(nameArField)->setError(error(m_nameAr.trimmed().isEmpty(), requiredFieldText));
    // Hidden, the box keeps its state for when the brick is valid again.
    m_default->setVisible(m_defaultParent.isEmpty() && isBrick(m_parent));
    // Emitted on every run, whether or not something changed, so listeners must cope with repeats.
    Q_EMIT stateChanged();
}

QCoro::Task<std::optional<NewEgsCodeRequest>> RequestCodeForm::submit()
{
    // Never reset, so from the first press on the errors follow each edit.
    m_showErrors = true;
    sync();
    // m_busy stops a second press from sending the same request while the first is still waiting.
    if (!valid() || m_busy || m_rin.isEmpty())
        co_return std::nullopt;
    m_busy = true;
    setFailure(nullptr);
    Q_EMIT stateChanged();
    // The form can be destroyed during a co_await. From there on members are reached only through
    // self, and the services through the local references.
    QPointer<RequestCodeForm> self = this;
    AppServices &services = m_services;
    Container &c = services.container();
    // The request and the checkbox are read before the first wait, so edits made meanwhile change
    // neither what is returned nor which brick is stored.
    const NewEgsCodeRequest sent = request(m_rin, c.read(services.root.clockProvider)->nowUtc());
    const bool storeDefault = makeDefault();
    std::optional<NewEgsCodeRequest> result;
    try {
        auto codes = c.read(services.repositories.codeRepositoryProvider);
        if (!codes)
            throw NotConfiguredFailure::instance();
        auto sending = codes->requestCode(sent);
        co_await sending;
        // Reached only when the request went through; the list of the taxpayer's codes is then out
        // of date.
        c.invalidate(services.repositories.myCodesProvider);
        result = sent;
    } catch (const Failure &) {
        if (self)
            self->setFailure(std::current_exception());
    }
    // The authority has the request: a failure to keep the brick as the default no longer keeps the
    // dialog open, or a second press would send it again.
    if (result && storeDefault) {
        try {
            auto loading = awaitValue(c, services.settings.appSettingsProvider);
            AppSettings settings = co_await loading;
            // Only this field of the loaded settings changes, so the save writes the others back
            // as they were read.
            settings.defaultParentCode = sent.parentCode;
            auto saving = c.read(services.settings.appSettingsProvider.holder())->save(settings);
            co_await saving;
        } catch (const Failure &) {
            // Kept out of the banner, and result stays set, so the caller still sees a sent
            // request and closes the dialog.
            if (self)
                self->m_settingsFailure = std::current_exception();
        }
    }
    if (self) {
        self->m_busy = false;
        Q_EMIT self->stateChanged();
    }
    // The accepted request is returned even if the form was destroyed during the wait.
    co_return result;
}

void RequestCodeForm::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    if (m_copy)
        styleLabel(m_copy, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
}

void RequestCodeForm::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    // m_copy is created only for a copy, so m_copyOf holds a value here.
    if (m_copy)
        m_copy->setText(copyOfText.text(l10n) + m_copyOf->itemCode);
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString label = labels[i].text(l10n);
        // Gives, for example, "Reason for the request (Optional)".
        m_fields.at(i)->setLabel(i >= descriptionField ? label + QStringLiteral(" (") + optionalWord.text(l10n) + QStringLiteral(")")
                                                  : label);
    }
    m_default->setText(defaultBoxText.text(l10n));
    // Hints and errors are translated texts as well, and sync writes them anew.
    sync();
}

QCoro::Task<std::optional<NewEgsCodeRequest>> showRequestCodeDialog(QPointer<QWidget> view, AppServices &services,
                                                                    QString code, std::optional<EgsCodeRequest> copyOf,
                                                                    QString name, QString nameAr)
{
    if (!view)
        co_return std::nullopt;
    // Carries the settings failure out of the form, which need not exist any more when the
    // messages are shown.
    auto settingsFailure = std::make_shared<std::exception_ptr>();
    // The builder captures by reference. That holds because the parameters live in this
    // coroutine's frame, which lasts beyond the wait for opening.
    auto opening = showFormModal<NewEgsCodeRequest>(view.data(), [&](std::function<void(NewEgsCodeRequest)> close) {
        auto *form = new RequestCodeForm(services, code, copyOf, name, nameAr);
        auto *modal = new FormModal(title.text(activeL10n()), form, title.text(activeL10n()), {}, nullptr, nullptr, 560);
        modal->setObjectName(QStringLiteral("requestCodeDialog"));
        QPointer<FormModal> held = modal;
        QPointer<RequestCodeForm> heldForm = form;
        // Validity is left out on purpose of the button's state: a press on an incomplete form is
        // what makes submit show the errors.
        const auto enable = [held, heldForm] {
            if (held && heldForm)
                held->primaryButton()->setEnabled(!heldForm->busy() && !heldForm->rin().isEmpty());
        };
        QObject::connect(form, &RequestCodeForm::stateChanged, modal, enable);
        modal->setOnPrimary([heldForm, close, settingsFailure] {
            if (!heldForm || heldForm->busy() || heldForm->rin().isEmpty())
                return;
            // A coroutine lambda without captures: its parameters are copied into the coroutine
            // frame, while captures would vanish with the closure when this handler returns.
            const auto send = [](QPointer<RequestCodeForm> form, std::function<void(NewEgsCodeRequest)> close,
                                 std::shared_ptr<std::exception_ptr> failure) -> QCoro::Task<> {
                auto sending = form->submit();
                const std::optional<NewEgsCodeRequest> sent = co_await sending;
                // After a failed send there is no value, so the dialog stays open with the banner.
                // The settings failure must be stored before close, since closing lets the outer
                // coroutine go on and read it.
                if (sent && form) {
                    *failure = form->settingsFailure();
                    close(*sent);
                }
            };
            detach(send(heldForm, close, settingsFailure), Logger::get(u"ItemCodes"));
        });
        // The form already emitted stateChanged while being built, before the connection above, so
        // the button's first state is set by hand.
        enable();
        return modal;
    });
    const std::optional<NewEgsCodeRequest> result = co_await opening;
    // The view may have been destroyed while the dialog was open; the result is returned even
    // then.
    if (result && view) {
        showMessage(view, submitted);
        if (*settingsFailure)
            showFailureSnackBar(view, *settingsFailure);
    }
    co_return result;
}

} // namespace ravlo
