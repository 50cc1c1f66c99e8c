/*
 * Sets up signing with a USB token: finding the PKCS#11 library, reading the token and its
 * certificates, choosing one, testing a signature and saving the settings. The page edits a
 * working copy, m_working, taken once from the stored settings. Controls change it through
 * update(), which ends in render(), and render() sets the controls and rebuilds the variable parts
 * from the page's state. Nothing is stored until save() runs. Reading, testing and the other slow
 * steps are coroutines that hold a QPointer to the page and check it before they touch the page
 * after a wait. While the cloud signer is active only the method choice is shown.
 */
#include "presentation/features/signing/view/signing_page.h"

#include "data/signing/known_pkcs11_libraries.h"
#include "data/signing/pkcs11_signing_key_provider.h"
#include "domain/services/cades_bes.h"
#include "domain/services/cades_document_signer.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/signing/view/certificate_tile.h"
#include "presentation/features/signing/view/signing_method_choice.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravlo {

namespace {

// A wrapped label that clicks its button, as the button's own text would.
class PressableText final : public QLabel
{
public:
    // The button is not owned. The QPointer turns null if it is deleted first, and the click is
    // then dropped.
    PressableText(const QString &text, QAbstractButton *button, QWidget *parent) : QLabel(text, parent), m_button(button)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Clicks on release and only inside the text, so dragging off the label before letting go
        // cancels, as it does on a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_button)
            m_button->click();
    }

private:
    QPointer<QAbstractButton> m_button;
};

constexpr Tx kIntro{
    u"Version 1.0 documents are signed with the eSeal certificate on your USB token (Egypt Trust or MCDR). Install the driver that came with the token, plug the token in, then read it here.",
    u"تُوقَّع مستندات الإصدار 1.0 بشهادة الختم الإلكتروني الموجودة على التوكن USB (إيجيبت تراست أو مصر للمقاصة). ثبّت التعريف المرفق مع التوكن، ثم وصّل التوكن واقرأه من هنا."};
constexpr Tx kNoLibrary{
    u"No token library was found on this computer. Install the token's driver, then read the token again, or pick the library file yourself.",
    u"لم يُعثر على مكتبة توكن على هذا الجهاز. ثبّت تعريف التوكن ثم أعد قراءة التوكن، أو اختر ملف المكتبة بنفسك."};
constexpr Tx kLibraryMissing{
    u"The token library (PKCS#11) was not found. Install the token driver, or choose the library file under Settings → Digital signature.",
    u"لم يُعثر على مكتبة التوكن (PKCS#11). ثبّت تعريف التوكن أو اختر ملف المكتبة من الإعدادات ← التوقيع الإلكتروني."};
// In Arabic the file names and the path are isolated left to right, or the text turns them around,
// and the path is joined so that a line does not end inside it.
constexpr Tx kHelp{
    u"Egypt Trust: SignatureP11.dll (Watchdata token) or eps2003csp11.dll (ePass2003 token), installed with the token driver into C:\\Windows\\System32. MCDR: eTPKCS11.dll. On Linux the same libraries end in .so.",
    u"إيجيبت تراست: \u2066SignatureP11.dll\u2069 (توكن \u2066Watchdata\u2069) أو \u2066eps2003csp11.dll\u2069 (توكن \u2066ePass2003\u2069)، ويثبّتهما تعريف التوكن في \u2066C:\u2060\\Windows\u2060\\System32\u2069. مصر للمقاصة: \u2066eTPKCS11.dll\u2069. على لينكس تنتهي المكتبات نفسها بـ \u2066.so\u2069."};
constexpr Tx kHintBeforeRead{u"Plug the USB token in and choose Read token.", u"وصّل التوكن USB ثم اختر «قراءة التوكن»."};
constexpr Tx kNoToken{u"No token found. Plug the USB token in and read again.", u"لم يُعثر على توكن. وصّل التوكن USB ثم أعد القراءة."};
constexpr Tx kNoCertificates{u"The token holds no certificates.", u"لا توجد شهادات على التوكن."};
constexpr Tx kRememberHint{
    u"Kept in the system keyring. Otherwise the PIN is asked once per session, the first time a document is signed.",
    u"يُحفظ في حلقة مفاتيح النظام. وإلا يُطلب رقم PIN مرة واحدة في كل جلسة عند توقيع أول مستند."};
constexpr Tx kAttributeHelp{u"Both are accepted by ETA. Change this only if ETA reports a signature structure problem.",
                            u"تقبل المصلحة الخيارين. غيّر هذا الخيار فقط إذا أبلغت المصلحة عن مشكلة في بنية التوقيع."};
constexpr Tx kLibraryCard{u"Token library (PKCS#11)", u"مكتبة التوكن (PKCS#11)"};
constexpr Tx kDetect{u"Detect automatically", u"اكتشاف تلقائي"};
constexpr Tx kLibraryFile{u"Library file", u"ملف المكتبة"};
constexpr Tx kBrowse{u"Browse…", u"استعراض…"};
// The path is appended directly, so the space at the end has to stay.
constexpr Tx kFound{u"Found: ", u"تم العثور على: "};
constexpr Tx kTokenCard{u"Token", u"التوكن"};
constexpr Tx kReadToken{u"Read token", u"قراءة التوكن"};
constexpr Tx kCertificatesCard{u"Certificates on the token", u"الشهادات على التوكن"};
constexpr Tx kAutomatic{u"Choose automatically (the eSeal issued to the issuer's RIN)",
                        u"اختيار تلقائي (الختم الإلكتروني الصادر لرقم التسجيل الضريبي للمُصدر)"};
constexpr Tx kPinCard{u"PIN", u"رقم PIN"};
constexpr Tx kRemember{u"Remember the PIN on this device", u"تذكّر رقم PIN على هذا الجهاز"};
constexpr Tx kTestSignature{u"Test signature", u"اختبار التوقيع"};
constexpr Tx kForget{u"Forget the remembered PIN", u"نسيان رقم PIN المحفوظ"};
constexpr Tx kAdvancedCard{u"Advanced", u"خيارات متقدمة"};
constexpr Tx kIncludeCa{u"Embed the CA certificates from the token", u"تضمين شهادات جهة الإصدار (CA) من التوكن"};
constexpr Tx kIncludeCaHint{u"ETA accepts signatures with or without them.", u"تقبل المصلحة التوقيعات معها أو بدونها."};
constexpr Tx kAttribute{u"Signing-certificate attribute", u"سمة شهادة التوقيع"};
constexpr Tx kEtaSdk{u"As ETA's SDK sample (default)", u"كما في نموذج SDK الخاص بالمصلحة (الافتراضي)"};
constexpr Tx kRfc5035{u"Standard (RFC 5035)", u"قياسي (RFC 5035)"};
constexpr Tx kSaveSettings{u"Save", u"حفظ"};
constexpr Tx kSettingsSaved{u"Signing settings saved", u"تم حفظ إعدادات التوقيع"};
constexpr Tx kManufacturer{u"Manufacturer", u"الشركة المصنّعة"};
constexpr Tx kSerial{u"Serial number", u"الرقم المسلسل"};
constexpr Tx kSlot{u"Slot", u"الفتحة"};
// The certificate's name goes between this text and the next one; the opening quotation mark is
// here and the closing one there.
constexpr Tx kTestPassedStart{u"A test signature was created with \"", u"أُنشئ توقيع تجريبي بالشهادة «"};
constexpr Tx kTestPassedEnd{u"\" and verified. Signing works.", u"» وتم التحقق منه. التوقيع يعمل."};
constexpr Tx kTestNotVerified{u"The test signature could not be verified with the token's certificate.",
                              u"تعذّر التحقق من التوقيع التجريبي بشهادة التوكن."};
constexpr Tx kForgotten{u"The remembered PIN was removed and the token session closed.",
                        u"أُزيل رقم PIN المحفوظ وأُغلقت جلسة التوكن."};
constexpr Tx kLoading{u"Loading…", u"جارٍ التحميل…"};

// The test text: the canonical form of a document with one property.
const QByteArray kTestText = QByteArrayLiteral("\"TEST\"\"J8 E-Invoicing signature test\"");

Logger &signingPageLog() { return Logger::get(u"App"); }

// Plain text, so that labels and serial numbers read from a token are never taken for markup.
QLabel *textLabel(QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Removes what a dynamic part showed; the widgets go on the next turn of the event loop.
void clear(QWidget *part)
{
    // Expects a part that has a layout, as column() makes. Deletion is deferred because a
    // certificate tile's click gets here through update() and render() while the tile is still
    // sending its signal; deleting it at once would destroy the sender.
    QLayout *layout = part->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item but not the widget, so the item is deleted
        // separately.
        delete item;
    }
}

// The layout is always a QVBoxLayout, which the constructor relies on where it casts layout() back
// to that type.
QWidget *column(QWidget *parent = nullptr, int spacing = 10)
{
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

} // namespace

// Builds every widget without its texts, then connects the controls, then starts watching the
// container. The texts come from retranslate() at the end, and the state from takeSettings() and
// render().
SigningPage::SigningPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    QWidget *content = column(nullptr, 16);
    auto *contentLayout = static_cast<QVBoxLayout *>(content->layout());
    contentLayout->setContentsMargins(24, 24, 24, 24);
    m_choice = new SigningMethodChoice(services, content);
    contentLayout->addWidget(m_choice);
    m_loading = textLabel(content);
    contentLayout->addWidget(m_loading);

    // Holds everything that belongs to the token, so render() can show or hide it with one call.
    m_setUp = column(content, 16);
    auto *setUp = static_cast<QVBoxLayout *>(m_setUp->layout());
    m_intro = textLabel(m_setUp);
    setUp->addWidget(m_intro);

    // Library.
    QWidget *library = column();
    // Starts without segments; retranslate() adds them with their labels.
    m_mode = new SegmentedChoice({}, library);
    library->layout()->addWidget(m_mode);
    m_libraryStatus = column(library);
    library->layout()->addWidget(m_libraryStatus);
    m_fileRow = new QWidget(library);
    auto *fileRow = new QHBoxLayout(m_fileRow);
    fileRow->setContentsMargins(0, 0, 0, 0);
    m_libraryField = new SyncedTextField(QString(), QString(), m_fileRow);
    m_libraryField->setMono(true);
    m_browse = new QPushButton(m_fileRow);
    m_browse->setObjectName(QStringLiteral("outlined"));
    fileRow->addWidget(m_libraryField, 1);
    fileRow->addWidget(m_browse, 0, Qt::AlignTop);
    library->layout()->addWidget(m_fileRow);
    m_chipRow = new QWidget(library);
    auto *chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    // Offers one chip for each known library found on this computer. The search runs once, while
    // the page is built.
    for (const auto &[known, path] : KnownPkcs11Libraries::installed(services.container().read(services.root.knownPkcs11LibrariesProvider))) {
        auto *chip = new QPushButton(known.vendor + QStringLiteral(" · ") + known.fileName, m_chipRow);
        chip->setObjectName(QStringLiteral("chip"));
        // A copy for the lambda, which outlives this loop's variable.
        const QString found = path;
        connect(chip, &QPushButton::clicked, this, [this, found] {
            // The file mode is set before update(), because update() renders at once and the path
            // just chosen has to appear in the file field.
            m_fileMode = true;
            update([found](SigningSettings s) {
                s.libraryPath = found;
                return s;
            });
        });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch();
    m_chipRow->setVisible(!m_chips.isEmpty());
    library->layout()->addWidget(m_chipRow);
    m_help = textLabel(library);
    library->layout()->addWidget(m_help);

    // Token.
    QWidget *token = column();
    m_progress = new QProgressBar(token);
    // A range from 0 to 0 makes Qt show a moving busy bar, as the length of a token reading is not
    // known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    token->layout()->addWidget(m_progress);
    m_tokenBody = column(token);
    token->layout()->addWidget(m_tokenBody);
    // Has no parent here; it is passed to the token's card below as its trailing widget.
    m_readButton = new QPushButton;
    m_readButton->setObjectName(QStringLiteral("tonal"));

    // Certificates.
    m_certificatesBody = column(nullptr, 8);

    // PIN.
    QWidget *pin = column();
    m_remember = new QCheckBox(pin);
    m_rememberHint = textLabel(pin);
    pin->layout()->addWidget(m_remember);
    pin->layout()->addWidget(m_rememberHint);
    auto *pinButtons = new QHBoxLayout;
    m_testButton = new QPushButton(pin);
    m_testButton->setObjectName(QStringLiteral("tonal"));
    m_forgetButton = new QPushButton(pin);
    m_forgetButton->setObjectName(QStringLiteral("outlined"));
    pinButtons->addWidget(m_testButton);
    pinButtons->addWidget(m_forgetButton);
    pinButtons->addStretch();
    static_cast<QVBoxLayout *>(pin->layout())->addLayout(pinButtons);
    m_testBanner = column(pin);
    pin->layout()->addWidget(m_testBanner);

    // Advanced.
    QWidget *advanced = column();
    m_includeCa = new QCheckBox(advanced);
    m_includeCaHint = textLabel(advanced);
    m_attribute = new SelectField(QString(), advanced);
    advanced->layout()->addWidget(m_includeCa);
    advanced->layout()->addWidget(m_includeCaHint);
    advanced->layout()->addWidget(m_attribute);

    // The order matters twice: index 2 is taken as the certificates card just below, and
    // retranslate() hands out the titles by position.
    m_cards = {new SectionCard(QString(), std::nullopt, nullptr, library, 18, IconSubject::key, m_setUp),
               new SectionCard(QString(), std::nullopt, m_readButton, token, 18, IconSubject::lock, m_setUp),
               new SectionCard(QString(), std::nullopt, nullptr, m_certificatesBody, 18, IconSubject::checkCircleOutline, m_setUp),
               new SectionCard(QString(), std::nullopt, nullptr, pin, 18, IconSubject::key, m_setUp),
               new SectionCard(QString(), std::nullopt, nullptr, advanced, 18, IconSubject::settingsOutline, m_setUp)};
    m_certificatesCard = m_cards[2];
    for (QWidget *card : std::as_const(m_cards))
        setUp->addWidget(card);
    m_saveButton = new QPushButton(m_setUp);
    m_saveButton->setObjectName(QStringLiteral("filled"));
    setUp->addWidget(m_saveButton, 0, Qt::AlignTrailing);
    contentLayout->addWidget(m_setUp);
    contentLayout->addStretch();
    // A column at most 960 px wide, centred, taking the width there is rather than its hint.
    auto *centred = new QWidget;
    // The content's stretch of 1000 against 1 on each side gives it nearly all the width up to its
    // maximum. At 800 px it gets about 798; at 1400 px it stops at 960 and the sides share the
    // other 440, 220 each.
    auto *row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(960);
    row->addStretch(1);
    row->addWidget(content, 1000);
    row->addStretch(1);
    scroll->setWidget(centred);

    connect(m_mode, &SegmentedChoice::changed, this, [this](const QVariant &v) { setLibraryFileMode(v.toBool()); });
    // Keeps the text as typed, spaces included, because renderLibrary() writes it back into the
    // same field; effective() trims it where it is used.
    connect(m_libraryField, &SyncedTextField::changed, this, [this](const QString &text) {
        update([text](SigningSettings s) {
            s.libraryPath = text;
            return s;
        });
    });
    connect(m_browse, &QPushButton::clicked, this, [this] { detach(browse(), signingPageLog()); });
    connect(m_readButton, &QPushButton::clicked, this, [this] { detach(read(), signingPageLog()); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { detach(test(), signingPageLog()); });
    connect(m_forgetButton, &QPushButton::clicked, this, [this] { detach(forgetPin(), signingPageLog()); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { detach(save(), signingPageLog()); });
    connect(m_remember, &QCheckBox::toggled, this, [this](bool on) {
        update([on](SigningSettings s) {
            s.rememberPin = on;
            return s;
        });
    });
    connect(m_includeCa, &QCheckBox::toggled, this, [this](bool on) {
        update([on](SigningSettings s) {
            s.includeCaChain = on;
            return s;
        });
    });
    connect(m_attribute, &SelectField::changed, this, [this](const QString &value) {
        // The field reports the name of the enum value. A name that matches none leaves the
        // settings as they are.
        const auto style = enumByName<SigningCertificateStyle>(value);
        if (!style)
            return;
        update([style](SigningSettings s) {
            s.certificateAttribute = *style;
            return s;
        });
    });

    // Made before the watches below, since their callbacks can lead to render(), which hands its
    // commands to this object.
    m_commands = new ScreenCommands(services.container().read(services.shell.screenCommandRegistryProvider), {}, this);
    Container &c = services.container();
    m_settingsWatch = c.listen<AsyncValue<SigningSettings>>(services.settings.signingSettingsProvider,
                                                            [this](const auto &) { takeSettings(); });
    m_activeWatch = c.listen<bool>(services.signing.remoteSigningActive, [this](const bool &) { render(); });
    // The tiles' chips depend on the environment and on the company's own RIN, so a change of
    // either redraws only the certificates.
    m_connectionWatch = c.listen<AsyncValue<std::optional<ConnectionConfig>>>(services.data.connectionProvider,
                                                                              [this](const auto &) { renderCertificates(); });
    m_rinWatch = c.listen<std::optional<QString>>(services.data.ownRinProvider, [this](const auto &) { renderCertificates(); });
    m_commands->setActive(true);
    // Settings that are already loaded are taken now, without waiting for the next change.
    takeSettings();
    retranslate();
    refreshTheme();
}

SigningPage::~SigningPage() = default;

// Takes the stored settings once. Later publications, including the one after this page's own
// save, do not replace m_working, so edits not yet saved are kept. Until a value arrives the page
// stays on its loading line.
void SigningPage::takeSettings()
{
    if (m_loaded)
        return;
    const auto state = m_services.container().read(m_services.settings.signingSettingsProvider);
    if (state.value) {
        m_working = *state.value;
        // The mode is not stored but read from the path: an empty or blank path means automatic
        // detection.
        m_fileMode = !m_working.libraryPath.trimmed().isEmpty();
        m_loaded = true;
    }
    render();
}

// Gives the settings as they are used and saved. In automatic mode the path is left out here but
// stays in m_working, so switching back to the file mode brings the typed path back. The saved
// empty path is what takeSettings() later reads as automatic.
SigningSettings SigningPage::effective() const
{
    SigningSettings s = m_working;
    s.libraryPath = m_fileMode ? s.libraryPath.trimmed() : QString();
    return s;
}

// Empty if no library can be used; the read and test buttons are disabled in that case. It goes by
// the edited settings, not the stored ones.
std::optional<QString> SigningPage::resolvedPath() const
{
    return Pkcs11SigningKeyProvider::resolveLibraryPath(
        effective(), m_services.container().read(m_services.root.knownPkcs11LibrariesProvider));
}

// Asks whether the part would be seen if the page were shown, so the answer does not depend on the
// page being on screen.
bool SigningPage::tokenSetUpShown() const { return m_setUp->isVisibleTo(this); }

// The one way in which controls change m_working: the change gets a copy, returns the new
// settings, and the page is drawn again from them.
void SigningPage::update(const std::function<SigningSettings(SigningSettings)> &change)
{
    m_working = change(m_working);
    render();
}

void SigningPage::setLibraryFileMode(bool on)
{
    m_fileMode = on;
    render();
}

QList<CertificateTile *> SigningPage::tiles() const { return m_certificatesBody->findChildren<CertificateTile *>(); }

// Leaves out empty labels and those in hidden parts, and works for a page that is not on screen.
QStringList SigningPage::shownTexts() const
{
    QStringList out;
    for (QLabel *label : m_setUp->findChildren<QLabel *>()) {
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            out << label->text();
    }
    return out;
}

// Lists the tokens, picks one, reads its certificates and asks for the PIN only if that could
// reveal more. Results go into local variables first and reach the page together at the end, so a
// failure half way leaves the previous token and certificates in place, with the error beside
// them.
QCoro::Task<> SigningPage::read()
{
    QPointer<SigningPage> self(this);
    const SigningSettings eff = effective();
    const auto path = resolvedPath();
    if (!path) {
        // Without a path the problem is a missing setting; with one that could not be resolved it
        // is a missing file. The error is kept, not thrown, so that renderToken() can show it.
        m_readError = std::make_exception_ptr(SigningFailure(
            eff.libraryPath.trimmed().isEmpty() ? SigningProblem::notConfigured : SigningProblem::libraryNotFound,
            QStringLiteral("No PKCS#11 library")));
        render();
        co_return;
    }
    // While this is set, renderToken() and renderPin() disable the read, test and save buttons and
    // show the progress bar.
    m_busy = true;
    m_readError = nullptr;
    m_testMessage.reset();
    render();
    Container &c = m_services.container();
    // All that the waits below need is copied first, so the coroutine does not touch the page's
    // members until it has checked that the page still exists.
    auto service = c.read(m_services.signing.tokenServiceProvider);
    auto prompt = c.read(m_services.root.pinPromptProvider);
    const auto wantedSlot = m_working.slotId;
    try {
        auto listing = service->tokens(*path);
        const QList<TokenInfo> tokens = co_await listing;
        // The token in the remembered slot is preferred, otherwise the first one present is taken.
        // With slot 2 remembered and tokens in slots 0 and 2, slot 2 wins; if slot 2 is empty,
        // slot 0 is used.
        std::optional<TokenInfo> chosen;
        for (const TokenInfo &t : tokens) {
            if (t.present && wantedSlot && qint64(t.slotId) == *wantedSlot) {
                chosen = t;
                break;
            }
        }
        if (!chosen) {
            for (const TokenInfo &t : tokens) {
                if (t.present) {
                    chosen = t;
                    break;
                }
            }
        }
        QList<TokenCertificate> certificates;
        if (chosen) {
            auto reading = service->certificates(*path, chosen->slotId);
            certificates = co_await reading;
            // A PKCS#11 token may hide private keys until login, so a list without any key does
            // not yet prove that there is none.
            const bool anyKey = std::any_of(certificates.begin(), certificates.end(),
                                            [](const TokenCertificate &t) { return t.hasPrivateKey; });
            if (!anyKey) {
                auto checking = service->isLoggedIn(*path, chosen->slotId);
                const bool loggedIn = co_await checking;
                // With a login already in place the list is complete, and a PIN would add nothing.
                if (!loggedIn) {
                    auto asking = prompt(PinRequest{chosen->displayName(), false, false, false});
                    auto entry = co_await asking;
                    // If the prompt is cancelled the first list is kept, and its certificates
                    // appear without private keys.
                    if (entry) {
                        auto again = service->certificates(*path, chosen->slotId, entry->pin);
                        // Drops the entered PIN before the wait, so that this coroutine does not
                        // hold it while the token is read.
                        entry.reset();
                        certificates = co_await again;
                    }
                }
            }
        }
        // The page may have been closed during any of the waits above; from here on its members
        // are used.
        if (!self)
            co_return;
        m_tokens = tokens;
        m_token = chosen;
        m_certificates = certificates;
        if (chosen) {
            // Remembers the token in the working copy only; it is stored with the next save. If no
            // token was found, the earlier one stays remembered.
            m_working.slotId = qint64(chosen->slotId);
            m_working.tokenLabel = chosen->displayName();
            m_working.tokenSerial = chosen->serialNumber;
        }
    } catch (...) {
        if (!self)
            co_return;
        // Kept as an exception pointer and put into words at each render, so the sentence follows
        // a change of language.
        m_readError = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    render();
}

// Signs a fixed text with the settings as edited, saved or not, then parses the result and
// verifies it against the same text. Every outcome, a failure included, ends as one message with
// m_testPassed giving its tone.
QCoro::Task<> SigningPage::test()
{
    QPointer<SigningPage> self(this);
    m_busy = true;
    // An earlier result or error is removed first, so that it cannot be taken for the outcome of
    // this run.
    m_testMessage.reset();
    m_readError = nullptr;
    render();
    Container &c = m_services.container();
    const SigningSettings eff = effective();
    const Clock &clock = *c.read(m_services.root.clockProvider);
    bool passed = false;
    QString message;
    try {
        auto keys = std::make_shared<Pkcs11SigningKeyProvider>(
            c.read(m_services.root.pinPromptProvider), c.read(m_services.signing.pinStoreProvider), eff,
            c.read(m_services.signing.tokenServiceProvider), clock, c.read(m_services.root.knownPkcs11LibrariesProvider));
        auto signer = std::make_shared<CadesBesDocumentSigner>(keys, eff.certificateAttribute, eff.includeCaChain, false, clock);
        auto signing = signer->sign(kTestText, QString());
        const QList<DocumentSignature> signatures = co_await signing;
        // An empty list would make first() below invalid; thrown here, it ends in the same failure
        // message as any other error.
        if (signatures.isEmpty())
            throw UnexpectedFailure(QStringLiteral("No signature"));
        const CadesBesInfo info = CadesBesInfo::parse(QByteArray::fromBase64(signatures.first().value.toLatin1()));
        passed = info.verify(kTestText);
        const auto certificate = info.signerCertificate();
        // Prefers the common name and falls back to the whole subject; without a signer
        // certificate the name is empty.
        const QString name = certificate ? certificate->subject().commonName().value_or(certificate->subject().display())
                                         : QString();
        if (self) {
            const AppLocalizations &l10n = activeL10n();
            message = passed ? kTestPassedStart.text(l10n) + Formats::isolate(name) + kTestPassedEnd.text(l10n)
                             : kTestNotVerified.text(l10n);
        }
    } catch (...) {
        // The check may already have passed when a later step throws, so the flag is set back to
        // agree with the failure message.
        passed = false;
        if (self)
            message = describeFailure(activeL10n(), std::current_exception());
    }
    if (!self)
        co_return;
    m_testPassed = passed;
    m_testMessage = message;
    m_busy = false;
    render();
}

// The stored PIN is found by a key made from the library path and the token, so a token must have
// been read on this page first. The button is disabled until then.
QCoro::Task<> SigningPage::forgetPin()
{
    QPointer<SigningPage> self(this);
    const auto path = resolvedPath();
    if (!m_token || !path)
        co_return;
    Container &c = m_services.container();
    auto store = c.read(m_services.signing.pinStoreProvider);
    auto service = c.read(m_services.signing.tokenServiceProvider);
    auto removing = store->remove(Pkcs11SigningKeyProvider::pinKeyFor(*path, *m_token));
    co_await removing;
    // Removing the stored PIN alone would leave a token session that is still logged in, so the
    // session is closed too.
    auto closing = service->logout();
    co_await closing;
    if (!self)
        co_return;
    showMessage(this, kForgotten);
}

QCoro::Task<> SigningPage::browse()
{
    QPointer<SigningPage> self(this);
#ifdef Q_OS_WIN
    const FileTypeGroup group{QStringLiteral("PKCS#11"), {QStringLiteral("dll")}};
#else
    // The second pattern covers libraries with a version after the extension, such as name.so.2.
    const FileTypeGroup group{QStringLiteral("PKCS#11"), {QStringLiteral("so"), QStringLiteral("so.*")}};
#endif
    auto picking = NativeDialogs::openFileName(window(), group);
    const auto picked = co_await picking;
    // A cancelled dialog gives no file and leaves the path unchanged.
    if (!self || !picked)
        co_return;
    // The mode needs no change here: the browse button is in the file row, which is visible only
    // in file mode.
    update([path = *picked](SigningSettings s) {
        s.libraryPath = path;
        return s;
    });
}

// Stores what effective() gives, so in automatic mode the path is saved empty. If the page is
// closed meanwhile, the save goes on and only its message is left out.
QCoro::Task<> SigningPage::save()
{
    QPointer<SigningPage> self(this);
    auto holder = m_services.container().read(m_services.settings.signingSettingsProvider.holder());
    try {
        auto saving = holder->save(effective());
        co_await saving;
        if (self)
            showMessage(this, kSettingsSaved);
    } catch (...) {
        if (self)
            showFailureSnackBar(this, std::current_exception());
    }
}

// Draws the whole page from its state and may be called at any time after construction. Three
// cases exclude each other: the cloud signer is active and only the choice is shown, the settings
// are not loaded and the loading line is shown, or the token set-up is shown.
void SigningPage::render()
{
    const bool active = m_services.container().read(m_services.signing.remoteSigningActive);
    QPointer<SigningPage> self(this);
    ScreenCommandSet commands;
    // The commands are replaced as a set, so the save command of the token mode does not remain
    // when the cloud signer takes over. Each command checks the page first, as it may be called
    // after the page has gone.
    if (active) {
        // The choice alone: F5 reads the stations again, and nothing is saved.
        commands.refresh = [this, self] {
            if (self)
                m_services.container().invalidate(m_services.signing.cloudSignersProvider);
        };
    } else {
        commands.refresh = [this, self] {
            if (self)
                detach(read(), signingPageLog());
        };
        commands.save = [this, self] {
            if (self)
                detach(save(), signingPageLog());
        };
    }
    m_commands->setCommands(std::move(commands));
    m_loading->setVisible(!active && !m_loaded);
    m_setUp->setVisible(!active && m_loaded);
    // Hidden parts are not drawn. When the method changes or the settings arrive, a watch calls
    // render() again and they are filled then.
    if (active || !m_loaded)
        return;
    renderLibrary();
    renderToken();
    renderCertificates();
    renderPin();
}

void SigningPage::renderLibrary()
{
    const AppLocalizations &l10n = activeL10n();
    // The segments carry false and true as their values, so the mode flag itself selects one.
    m_mode->select(m_fileMode);
    clear(m_libraryStatus);
    const auto path = resolvedPath();
    m_libraryStatus->setVisible(!m_fileMode);
    // Only automatic mode reports what was found; in file mode the field below shows its own error
    // instead.
    if (!m_fileMode) {
        m_libraryStatus->layout()->addWidget(path ? new InfoBanner(kFound.text(l10n) + Formats::ltr(*path), IconSubject::check,
                                                                   BannerTone::success)
                                                  : new InfoBanner(kNoLibrary.text(l10n), IconSubject::search,
                                                                   BannerTone::warning));
    }
    m_fileRow->setVisible(m_fileMode);
    m_libraryField->setValue(m_working.libraryPath);
    const QString trimmed = m_working.libraryPath.trimmed();
    // An empty field is not an error, since nothing has been chosen yet. The trimmed text is
    // checked, as effective() would use it, so a space at the end does not make a file look
    // missing.
    m_libraryField->setError(m_fileMode && !trimmed.isEmpty() && !QFileInfo::exists(trimmed)
                                 ? std::optional(kLibraryMissing.text(l10n))
                                 : std::nullopt);
}

// Shows the first case that fits: a warning if a reading found no token, a summary of the token
// read, the token remembered in the settings, or the hint to read one. An error from the last
// reading goes above any of these.
void SigningPage::renderToken()
{
    const AppLocalizations &l10n = activeL10n();
    m_readButton->setEnabled(!m_busy && resolvedPath().has_value());
    m_progress->setVisible(m_busy);
    clear(m_tokenBody);
    auto *body = m_tokenBody->layout();
    if (m_readError)
        body->addWidget(new InfoBanner(describeFailure(l10n, m_readError), IconSubject::errorOutline, BannerTone::error));
    // m_tokens is empty until a reading has succeeded, which tells "none found" apart from "not
    // read yet".
    if (m_tokens && !m_token) {
        body->addWidget(new InfoBanner(kNoToken.text(l10n), IconSubject::warning, BannerTone::warning));
        return;
    }
    if (m_token) {
        const TokenInfo &t = *m_token;
        QStringList maker;
        // Empty parts are skipped, so a token without a model shows its manufacturer with no space
        // after it.
        for (const QString &part : {t.manufacturer, t.model}) {
            if (!part.isEmpty())
                maker << part;
        }
        QString slot = QString::number(t.slotId);
        if (!t.slotDescription.isEmpty())
            slot += QStringLiteral(" · ") + t.slotDescription;
        auto *summary = new QWidget;
        auto *grid = new QHBoxLayout(summary);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(new KeyValue(kTokenCard.text(l10n), Formats::isolate(t.displayName())));
        grid->addWidget(new KeyValue(kManufacturer.text(l10n), Formats::isolate(maker.join(QLatin1Char(' ')))));
        grid->addWidget(new KeyValue(kSerial.text(l10n), Formats::ltr(t.serialNumber)));
        grid->addWidget(new KeyValue(kSlot.text(l10n), slot));
        body->addWidget(summary);
        return;
    }
    auto *line = textLabel();
    // Nothing has been read on this page yet, so the token from the saved settings is named, with
    // its serial number if there is one.
    if (m_working.tokenLabel) {
        QString text = *m_working.tokenLabel;
        if (m_working.tokenSerial && !m_working.tokenSerial->isEmpty())
            text += QStringLiteral(" · ") + *m_working.tokenSerial;
        line->setText(text);
    } else {
        line->setText(kHintBeforeRead.text(l10n));
        // refreshTheme() finds the line by this name, which is why it is called again below once
        // the new label is in place.
        line->setObjectName(QStringLiteral("muted"));
    }
    body->addWidget(line);
    refreshTheme();
}

// Rebuilds the list of choices from m_certificates and the chosen serial. The connection and RIN
// watches call it directly, without render(), so it checks for itself that the settings are
// loaded.
void SigningPage::renderCertificates()
{
    if (!m_loaded)
        return;
    clear(m_certificatesBody);
    // No value means that the certificates were never read, and hides the card; an empty list
    // shows the card with a line saying so.
    m_certificatesCard->setVisible(m_certificates.has_value());
    if (!m_certificates)
        return;
    const AppLocalizations &l10n = activeL10n();
    if (m_certificates->isEmpty()) {
        m_certificatesBody->layout()->addWidget(new QLabel(kNoCertificates.text(l10n)));
        return;
    }
    // The long choice wraps beside its radio button instead of widening the page past its edge.
    auto *automaticRow = new QWidget;
    auto *automaticLine = new QHBoxLayout(automaticRow);
    automaticLine->setContentsMargins(0, 0, 0, 0);
    automaticLine->setSpacing(6);
    auto *automatic = new QRadioButton(automaticRow);
    automatic->setAccessibleName(kAutomatic.text(l10n));
    automaticLine->addWidget(automatic, 0, Qt::AlignTop);
    automaticLine->addWidget(new PressableText(kAutomatic.text(l10n), automatic, automaticRow), 1);
    // The choices are kept exclusive by redrawing, not by Qt: each click changes
    // certificateSerial, and the list is built again with the mark where that value puts it.
    // Clicking the checked choice restores it in the same way.
    automatic->setAutoExclusive(false);
    automatic->setChecked(!m_working.certificateSerial);
    connect(automatic, &QRadioButton::clicked, this, [this] {
        update([](SigningSettings s) {
            s.certificateSerial.reset();
            return s;
        });
    });
    m_certificatesBody->layout()->addWidget(automaticRow);
    Container &c = m_services.container();
    const auto rin = c.read(m_services.data.ownRinProvider);
    // The connection may still be loading or may not exist; both become an empty value here, and
    // testing is then false.
    const auto connection = c.read(m_services.data.connectionProvider).value.value_or(std::nullopt);
    const bool testing = connection && connection->environment.kind() == EtaEnvironmentKind::testing;
    for (const TokenCertificate &certificate : std::as_const(*m_certificates)) {
        const QString serial = certificate.certificate.serialHex();
        // With no serial chosen the comparison is false for every tile, so only the automatic
        // choice is marked. A saved serial that this token does not hold marks none of them.
        auto *tile = new CertificateTile(certificate, m_working.certificateSerial == serial, rin, testing);
        // The click stores the certificate's serial number, not its place in the list, so the
        // choice still fits when the token is read again in another order.
        connect(tile, &QRadioButton::clicked, this, [this, serial] {
            update([serial](SigningSettings s) {
                s.certificateSerial = serial;
                return s;
            });
        });
        m_certificatesBody->layout()->addWidget(tile);
    }
}

// Sets the PIN and advanced controls from the working copy, along with the buttons that depend on
// a running step.
void SigningPage::renderPin()
{
    const AppLocalizations &l10n = activeL10n();
    // Without the blockers, setting a control to a new value would emit its change signal and lead
    // through update() into another render().
    const QSignalBlocker blockRemember(m_remember), blockCa(m_includeCa), blockAttribute(m_attribute);
    m_remember->setChecked(m_working.rememberPin);
    m_includeCa->setChecked(m_working.includeCaChain);
    m_attribute->setValue(valueName(m_working.certificateAttribute));
    // A test needs a library but not an earlier reading, while forgetting the PIN needs the token
    // that was read.
    m_testButton->setEnabled(!m_busy && resolvedPath().has_value());
    m_forgetButton->setEnabled(m_token.has_value());
    m_saveButton->setEnabled(!m_busy);
    clear(m_testBanner);
    // The message lasts until the next test or reading clears it. Its text was fixed when the test
    // ended, in the language of that moment.
    if (m_testMessage) {
        m_testBanner->layout()->addWidget(new InfoBanner(*m_testMessage,
                                                         m_testPassed ? IconSubject::checkCircleOutline : IconSubject::errorOutline,
                                                         m_testPassed ? BannerTone::success : BannerTone::error));
    }
    Q_UNUSED(l10n);
}

// Sets the texts of the lasting widgets, then calls render(), because banners, token details and
// certificate choices get their texts there.
void SigningPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_loading->setText(kLoading.text(l10n));
    m_intro->setText(kIntro.text(l10n));
    // These values come back through the changed signal and reach setLibraryFileMode() as a bool.
    m_mode->setSegments({ChoiceSegment::of(false, kDetect.text(l10n), IconSubject::search),
                         ChoiceSegment::of(true, kLibraryFile.text(l10n), IconSubject::folderOpen)});
    m_mode->setSemanticLabel(kLibraryFile.text(l10n));
    m_libraryField->setLabel(kLibraryFile.text(l10n));
    m_browse->setText(kBrowse.text(l10n));
    m_help->setText(kHelp.text(l10n));
    m_readButton->setText(kReadToken.text(l10n));
    m_remember->setText(kRemember.text(l10n));
    m_rememberHint->setText(kRememberHint.text(l10n));
    m_testButton->setText(kTestSignature.text(l10n));
    m_forgetButton->setText(kForget.text(l10n));
    m_includeCa->setText(kIncludeCa.text(l10n));
    m_includeCaHint->setText(kIncludeCaHint.text(l10n));
    m_attribute->setLabel(kAttribute.text(l10n));
    // The item keys are the enum's value names, which the changed handler turns back into the enum
    // and renderPin() uses to select the current one.
    m_attribute->setItems({{valueName(SigningCertificateStyle::etaSdk), kEtaSdk.text(l10n)},
                           {valueName(SigningCertificateStyle::rfc5035), kRfc5035.text(l10n)}});
    m_attribute->setHint(kAttributeHelp.text(l10n));
    m_saveButton->setText(kSaveSettings.text(l10n) + QStringLiteral(" (Ctrl+S)"));
    // Must list the titles in the order of m_cards and hold one for each card: the loop runs over
    // the cards, so a further card without a title would read past the end of this array.
    const Tx titles[] = {kLibraryCard, kTokenCard, kCertificatesCard, kPinCard, kAdvancedCard};
    for (int i = 0; i < m_cards.size(); ++i)
        static_cast<SectionCard *>(m_cards[i])->setTitle(titles[i].text(l10n));
    render();
}

// Covers only the labels that the page styles itself. The muted line is made anew with each
// render, so it is looked up by name and not kept in a member.
void SigningPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    for (QLabel *label : {m_help, m_rememberHint, m_includeCaHint})
        styleLabel(label, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    for (QLabel *label : m_tokenBody->findChildren<QLabel *>(QStringLiteral("muted")))
        styleLabel(label, theme.font(TextRole::bodyMedium), theme.tokens.inkMuted);
}

} // namespace ravlo
