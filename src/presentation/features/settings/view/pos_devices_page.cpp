/*
 * Shows the list of points of sale and a full-screen editor for one of them, both fed by providers
 * from the service container. The list page rebuilds its clickable rows when the profiles provider
 * delivers a changed list, and a row or the add button opens the editor. The editor loads a
 * profile, builds its form once that exists, and from then on an edit changes member state first
 * and refresh() copies the state to the widgets. Its coroutines hold a QPointer to the page and
 * test it after waiting, because the page can be closed meanwhile.
 */
#include "presentation/features/settings/view/pos_devices_page.h"

#include "core/logging/logger.h"
#include "core/logging/redactor.h"
#include "domain/entities/code_tables.h"
#include "domain/receipts/receipt_hash.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/container/await_value.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/button_spinner.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

using namespace Qt::Literals::StringLiterals;

namespace {

// Each Tx holds the English text first and the Arabic one second; text(l10n) is called at the
// moment of display, so the constants can be built at compile time and still follow a language
// change.
constexpr Tx kPosBanner{u"Register each POS on the ETA portal to get its serial number, client ID, client secret and "
                     u"pre-shared key. This app issues receipts as the POS marked \"This device\"; receipts imported "
                     u"from the others are sent with their own credentials.",
                     u"سجّل كل نقطة بيع على بوابة المصلحة للحصول على رقمها التسلسلي ومعرّف العميل والرمز السري "
                     u"والمفتاح المشترك. يُصدر التطبيق الإيصالات باسم نقطة البيع المحددة كـ«هذا الجهاز»، وتُرسل "
                     u"الإيصالات المستوردة من النقاط الأخرى ببيانات دخولها."};
constexpr Tx kEmpty{u"No POS devices yet", u"لا توجد نقاط بيع بعد"};
constexpr Tx kThisDevice{u"This device", u"هذا الجهاز"};
constexpr Tx kAddDevice{u"Add POS device", u"إضافة نقطة بيع"};

// The editor.
constexpr Tx kRemovePos{u"Remove", u"إزالة"};
constexpr Tx kSavePos{u"Save", u"حفظ"};
constexpr Tx kDeviceCard{u"Device", u"الجهاز"};
constexpr Tx kSerial{u"Serial number", u"الرقم التسلسلي"};
constexpr Tx kSerialHint{u"As registered on the ETA portal", u"كما هو مسجل على بوابة المصلحة"};
constexpr Tx kPosName{u"Name", u"الاسم"};
constexpr Tx kOs{u"Operating system", u"نظام التشغيل"};
constexpr Tx kOsHint{u"Sent to ETA when signing in, e.g. Android 14", u"يُرسل للمصلحة عند تسجيل الدخول، مثل Android 14"};
constexpr Tx kModel{u"Model / framework", u"الطراز / الإطار"};
constexpr Tx kThisDeviceLine{u"Receipts issued in this app are signed as this POS.",
                             u"تُصدر الإيصالات في هذا التطبيق باسم نقطة البيع هذه."};
constexpr Tx kCredentialsCard{u"ETA credentials", u"بيانات الدخول للمصلحة"};
constexpr Tx kCredentialsLine{u"Issued for this POS on the ETA portal", u"الصادرة لنقطة البيع هذه من بوابة المصلحة"};
constexpr Tx kClientId{u"Client ID", u"معرّف العميل (Client ID)"};
constexpr Tx kClientSecret{u"Client secret", u"الرمز السري (Client Secret)"};
constexpr Tx kPresharedKey{u"Pre-shared key", u"المفتاح المشترك"};
// Promises what save() does: with all three credential fields blank it passes no credentials to
// the repository.
constexpr Tx kSavedKeep{u"Saved. Leave empty to keep.", u"محفوظة. اتركها فارغة للإبقاء عليها."};
constexpr Tx kShowSecret{u"Show secret", u"إظهار الرمز السري"};
constexpr Tx kHideSecret{u"Hide secret", u"إخفاء الرمز السري"};
constexpr Tx kConnected{u"Connected", u"تم الاتصال"};
constexpr Tx kLockNote{u"Credentials never leave this device except to authenticate with ETA.",
                       u"لا تغادر بيانات الاعتماد هذا الجهاز إلا للمصادقة مع مصلحة الضرائب."};
constexpr Tx kTest{u"Test connection", u"اختبار الاتصال"};
constexpr Tx kTesting{u"Testing…", u"جارٍ الاختبار…"};
constexpr Tx kSellerCard{u"Seller on the receipt", u"البائع على الإيصال"};
constexpr Tx kSellerLine{u"Printed on every receipt and checked by ETA", u"يُطبع على كل إيصال وتتحقق منه المصلحة"};
constexpr Tx kPosRin{u"Registration number (RIN)", u"رقم التسجيل الضريبي"};
constexpr Tx kTradeName{u"Trade name", u"الاسم التجاري"};
constexpr Tx kBranch{u"Branch ID", u"رقم الفرع"};
constexpr Tx kBranchHint{u"As registered on the ETA portal (0 is usually the head office).",
                         u"كما هو مسجل في بوابة المصلحة (0 عادةً للمركز الرئيسي)."};
constexpr Tx kActivity{u"Activity code", u"كود النشاط"};
constexpr Tx kReceiptType{u"Receipt type", u"نوع الإيصال"};
constexpr Tx kReceiptTypeHint{u"Must match the activity registered with ETA", u"يجب أن يتوافق مع النشاط المسجل لدى المصلحة"};
constexpr Tx kSyndicate{u"Syndicate license number", u"رقم ترخيص النقابة"};
constexpr Tx kSyndicateHint{u"At least 10 digits, or C for a company", u"10 أرقام على الأقل، أو C للشركات"};
constexpr Tx kPosGovernorate{u"Governorate", u"المحافظة"};
constexpr Tx kPosCity{u"City / region", u"المدينة / المنطقة"};
constexpr Tx kPosStreet{u"Street", u"الشارع"};
constexpr Tx kPosBuilding{u"Building", u"رقم المبنى"};
constexpr Tx kPostal{u"Postal code", u"الرمز البريدي"};
constexpr Tx kReceiptsCard{u"Receipts", u"الإيصالات"};
constexpr Tx kReceiptPrefix{u"Receipt number prefix", u"بادئة رقم الإيصال"};
// A fragment that ends in a space, because refresh() appends the sample number straight after it.
// The two fragments of the chain line further down are joined in the same way.
constexpr Tx kPrefixHint{u"The next receipt is numbered like ", u"سيُرقَّم الإيصال بالشكل "};
constexpr Tx kPayment{u"Default payment method", u"طريقة الدفع الافتراضية"};
constexpr Tx kDelivery{u"Default delivery", u"طريقة التسليم الافتراضية"};
constexpr Tx kNotSet{u"Not set", u"غير محدد"};
constexpr Tx kChain{u"Receipt chain", u"سلسلة الإيصالات"};
constexpr Tx kNextNumber{u"Next number ", u"الرقم التالي "};
constexpr Tx kLastUuid{u" · last UUID ", u" · آخر معرّف "};
constexpr Tx kChainNote{u"Each receipt carries the UUID of the one before it. Only if this POS already issued receipts "
                        u"with other software, enter the UUID of its last receipt so the chain continues.",
                        u"يحمل كل إيصال معرّف الإيصال السابق له. إذا كانت نقطة البيع هذه قد أصدرت إيصالات ببرنامج آخر "
                        u"فقط، أدخل معرّف آخر إيصال لها لتستمر السلسلة."};
constexpr Tx kChainField{u"UUID of the last receipt issued with other software", u"معرّف آخر إيصال صدر ببرنامج آخر"};

constexpr Tx kRequired{u"Required", u"مطلوب"};
// The limits in this text and the next are repeated as numbers in errors(), so a limit has to be
// changed in both places.
constexpr Tx kAtMost50{u"At most 50 characters", u"الحد الأقصى 50 حرفًا"};
constexpr Tx kAtMost10{u"At most 10 characters", u"الحد الأقصى 10 حرفًا"};
constexpr Tx kRinRule{u"Must be a 9-digit registration number", u"يجب أن يكون رقم تسجيل من 9 أرقام"};
constexpr Tx kNotEtaCode{u"Not a valid ETA code", u"ليس كودًا صحيحًا لدى مصلحة الضرائب"};
constexpr Tx kSyndicateRule{u"At least 10 digits (add leading zeros), or C for a company",
                            u"10 أرقام على الأقل (أضف أصفارًا في البداية)، أو C للشركات"};
// Asks for the last receipt's UUID, as the field does: the chain continues from it.
constexpr Tx kChainRule{u"Use the 64-character UUID of the last receipt", u"استخدم معرّف UUID المكوّن من 64 حرفًا لآخر إيصال"};

constexpr Tx kEnterCredentials{u"Enter the POS credentials first", u"أدخل بيانات دخول نقطة البيع أولًا"};
constexpr Tx kFixFields{u"Fix the highlighted fields", u"صحّح الحقول المحددة"};
constexpr Tx kDuplicate{u"A POS with this serial number already exists", u"توجد نقطة بيع بهذا الرقم التسلسلي بالفعل"};
constexpr Tx kPosSaved{u"POS saved", u"تم حفظ نقطة البيع"};
constexpr Tx kRemoveTitle{u"Remove this POS?", u"حذف نقطة البيع هذه؟"};
constexpr Tx kRemoveMessage{u"Its credentials are deleted from this device. Its receipts stay here, and adding it again "
                            u"continues its numbering.",
                            u"تُحذف بيانات دخولها من هذا الجهاز. تبقى إيصالاتها هنا، وإعادة إضافتها تُكمل ترقيمها."};

// Handed to detach() together with each coroutine that is started from a slot, where nobody awaits
// the result.
Logger &posDevicesPageLog() { return Logger::get(u"Settings"); }

QString withOptional(const Tx &label, const AppLocalizations &l10n)
{
    return label.text(l10n) + optionalSuffix(l10n);
}

// The order here is the order in the drop-down. The stored value is the enumerator's own number,
// so entries can be moved without changing what a saved profile means.
constexpr ReceiptIndustry kIndustries[] = {
    ReceiptIndustry::general,      ReceiptIndustry::coffeeRestaurant, ReceiptIndustry::generalServices,
    ReceiptIndustry::retail,       ReceiptIndustry::transportation,   ReceiptIndustry::banking,
    ReceiptIndustry::education,    ReceiptIndustry::entertainment,    ReceiptIndustry::professional,
    ReceiptIndustry::shipping,     ReceiptIndustry::utility,
};
constexpr PaymentMethod kPayments[] = {
    PaymentMethod::cash,     PaymentMethod::visa,      PaymentMethod::cashWithContractor,
    PaymentMethod::visaWithContractor, PaymentMethod::vouchers, PaymentMethod::promotion,
    PaymentMethod::giftCard, PaymentMethod::points,    PaymentMethod::others,
};
constexpr DeliveryMode kDeliveries[] = {DeliveryMode::fromCompany, DeliveryMode::transportByOthers,
                                        DeliveryMode::transportedByCompany};

// One device of the list: a card that is one clickable row.
class PosDeviceRow final : public QAbstractButton
{
public:
    // The row keeps its own copy of the profile, so it can restyle itself later without asking the
    // page for the list. A changed profile needs a new row, which is what PosDevicesPage::render()
    // makes.
    PosDeviceRow(const PosProfile &profile, QWidget *parent) : QAbstractButton(parent), m_profile(profile)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        setEdgeMargins(row, 16, 12, 12, 12);
        row->setSpacing(16);
        m_avatar = new QLabel(this);
        m_avatar->setFixedSize(40, 40);
        m_avatar->setAlignment(Qt::AlignCenter);
        row->addWidget(m_avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = new QLabel(this);
        // Names and serials are typed by users, so they are shown as plain text; otherwise QLabel
        // could take a name containing tags for rich text.
        m_title->setTextFormat(Qt::PlainText);
        m_subtitle = new QLabel(this);
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        m_chevron = new MirroredIcon(IconSubject::chevronEnd, 20, std::nullopt, this);
        row->addWidget(m_chevron);
        // The labels and the chevron lie on top of the button and would receive the mouse
        // themselves. Passing the events through makes the whole card react as one button.
        for (QWidget *w : {static_cast<QWidget *>(m_avatar), static_cast<QWidget *>(m_title),
                           static_cast<QWidget *>(m_subtitle), static_cast<QWidget *>(m_chevron)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        restyle();
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool filledIcon() const { return m_profile.thisDevice; }

    // Sets texts as well as fonts and colours, so one call serves a new theme, a new language and
    // the first display. It must run after all the labels exist, which is why the constructor
    // calls it last.
    void restyle()
    {
        const AppTheme theme = themeFor(this);
        const J8Tokens &t = theme.tokens;
        m_title->setText(PosDevicesPage::rowTitle(m_profile));
        m_subtitle->setText(PosDevicesPage::rowSubtitle(m_profile, activeL10n()));
        styleLabel(m_title, theme.font(TextRole::bodyLarge), t.ink);
        styleLabel(m_subtitle, theme.font(TextRole::bodySmall), t.inkSoft);
        m_avatar->setPixmap(themedIcon(m_profile.thisDevice ? IconSubject::pointOfSaleFilled : IconSubject::pointOfSale,
                                       t.accentInk)
                                .pixmap(20, 20, QIcon::Normal));
        // The button has no text of its own, so a screen reader gets the title as its name.
        setAccessibleName(m_title->text());
        update();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
            restyle();
    }
    // Replaces the button's painting completely. The card is drawn here and the child labels paint
    // over it afterwards.
    void paintEvent(QPaintEvent *) override
    {
        const J8Tokens &t = J8Tokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hasFocus() ? t.focusRing : t.line, 1));
        p.setBrush(underMouse() ? t.surfaceAlt : t.surface);
        // The half-pixel inset puts the 1 px pen on pixel centres: in a row 300 px wide the
        // outline runs from 0.5 to 299.5. Without it half of the line would fall outside the
        // widget and be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The avatar's circle.
        const QRect a = m_avatar->geometry();
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        // Drawn by the row at the label's position; the label holds just the icon and comes on
        // top, so the circle follows wherever the layout puts the avatar.
        p.drawEllipse(a);
    }

private:
    PosProfile m_profile;
    QLabel *m_avatar;
    QLabel *m_title;
    QLabel *m_subtitle;
    MirroredIcon *m_chevron;
};

// Sets no font or colour: the caller has to style the label in its refreshTheme(), otherwise it
// keeps the default look.
QLabel *mutedLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- the list

QCoro::Task<> showPosEditor(QWidget *context, AppServices &services, std::optional<QString> serial)
{
    // With a serial the editor opens that device, with nullopt it starts a new one. The coroutine
    // ends when the page is closed, so a caller that awaits it continues after the editing is
    // over.
    auto *page = new FullScreenPage(context->window(), nullptr);
    auto *editor = new PosEditorPage(services, std::move(serial));
    // The editor merely asks to be closed and knows nothing of the page around it; without this
    // connection its close button and a successful save would leave it open.
    QObject::connect(editor, &PosEditorPage::closeRequested, page, &FullScreenPage::close);
    page->setContent(editor);
    co_await untilClosed(page);
}

// A label of nothing but spaces counts as missing: label "  " with serial "POS-7" gives "POS-7". A
// label with real text is returned as it was entered, without trimming.
QString PosDevicesPage::rowTitle(const PosProfile &profile)
{
    return profile.label.trimmed().isEmpty() ? profile.serial : profile.label;
}

// The serial is listed only when the title shows the label, so it never appears twice in a row.
// For label "Front desk" and serial "POS-7" on this device the parts are "POS-7", the receipt type
// and "This device"; without the label the first part drops out.
QString PosDevicesPage::rowSubtitle(const PosProfile &profile, const AppLocalizations &l10n)
{
    QStringList parts;
    if (!profile.label.trimmed().isEmpty())
        parts << profile.serial;
    parts << label(profile.industry, l10n);
    if (profile.thisDevice)
        parts << kThisDevice.text(l10n);
    return Formats::join(parts);
}

// The widgets are created with empty texts and without icons. The three calls at the end fill
// them, and they need every member widget to exist, so new widgets belong above those calls.
PosDevicesPage::PosDevicesPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    m_banner = new InfoBanner(QString(), IconSubject::info, BannerTone::info, nullptr, content);
    column->addWidget(m_banner);
    column->addSpacing(16);
    m_empty = new EmptyView(IconSubject::pointOfSale, QString(), std::nullopt, nullptr, content);
    m_empty->setObjectName(u"noPosDevices"_s);
    column->addWidget(m_empty);
    m_rowsBox = new QWidget(content);
    m_rows = new QVBoxLayout(m_rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    column->addWidget(m_rowsBox);
    column->addSpacing(16);
    auto *end = new QHBoxLayout;
    end->addStretch(1);
    m_add = new QPushButton(content);
    m_add->setObjectName(u"addPosDevice"_s);
    m_add->setProperty("variant", u"filled"_s);
    end->addWidget(m_add);
    column->addLayout(end);
    column->addStretch(1);

    auto *scroll = new GutterScrollArea;
    scroll->setContent(content);
    Container &c = services.container();
    // The callback invalidates the provider rather than loading anything itself; the new state
    // comes back through the listener registered below.
    m_state = new AsyncValueView(scroll, [this] { m_services.container().invalidate(m_services.receipts.posProfilesProvider); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_state);

    QPointer<PosDevicesPage> self(this);
    connect(m_add, &QPushButton::clicked, this, [this, self] {
        // A slot cannot wait for a coroutine, so the editor runs detached. The list needs no
        // result from it, because a stored change reaches the page through the profiles provider.
        detach(showPosEditor(this, m_services), posDevicesPageLog());
    });
    // The callback captures the page as a plain pointer, so the subscription is kept in a member
    // and has to end with the page. It ignores the delivered value, because render() reads the
    // current state itself.
    m_subscriptions.push_back(c.listen<AsyncValue<QList<PosProfile>>>(
        services.receipts.posProfilesProvider, [this](const AsyncValue<QList<PosProfile>> &) { render(); }));
    // Shows the state the provider has now; waiting for the listener alone would leave the page
    // blank until the next change.
    render();
    retranslate();
    refreshTheme();
}

// Finds direct children only, in other words the widgets render() created with m_rowsBox as
// parent. retranslate() and refreshTheme() cast each of them to PosDeviceRow without a check, so
// no other kind of button may be put directly into that box.
QList<QAbstractButton *> PosDevicesPage::rows() const
{
    return m_rowsBox->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
}

void PosDevicesPage::render()
{
    const AsyncValue<QList<PosProfile>> state = m_services.container().read(m_services.receipts.posProfilesProvider);
    // Passed on in every case, also without a value, so that the state view can switch between its
    // displays.
    m_state->setState<QList<PosProfile>>(state);
    // While there is no value the existing rows are left alone, and m_profiles still describes
    // them when the next list arrives.
    if (!state.value)
        return;
    const QList<PosProfile> &profiles = *state.value;
    m_empty->setVisible(profiles.isEmpty());
    // An equal list keeps its widgets, so a reload that changes nothing does not destroy the row
    // that has the keyboard focus. The count is compared too, so that rows and list cannot drift
    // apart unnoticed.
    if (profiles == m_profiles && m_rows->count() == profiles.size())
        return;
    m_profiles = profiles;
    // takeAt() hands over the layout item but deletes neither it nor its widget, so both are
    // deleted here. The widgets go at once, because rows() searches the children of the box and
    // would still find rows that were waiting for a later deletion.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PosProfile &profile : profiles) {
        auto *row = new PosDeviceRow(profile, m_rowsBox);
        row->setObjectName(u"posDevice"_s);
        // Copied for the slot: the list being walked belongs to a local variable that is gone when
        // the user clicks.
        const QString serial = profile.serial;
        connect(row, &QAbstractButton::clicked, this, [this, serial] { detach(showPosEditor(this, m_services, serial), posDevicesPageLog()); });
        m_rows->addWidget(row);
    }
}

// Rows hold translated text in their subtitles, so they are restyled here as well as on a theme
// change.
void PosDevicesPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_banner->setText(kPosBanner.text(l10n));
    m_empty->setTexts(kEmpty.text(l10n));
    m_add->setText(kAddDevice.text(l10n));
    for (QAbstractButton *row : rows())
        static_cast<PosDeviceRow *>(row)->restyle();
}

void PosDevicesPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    // The icon is produced in a fixed colour of the theme, so a new theme needs a new icon.
    m_add->setIcon(themedIcon(IconSubject::add, theme.tokens.onPrimary));
    for (QAbstractButton *row : rows())
        static_cast<PosDeviceRow *>(row)->restyle();
}

// ---- the editor

QString PosEditorPage::defaultOsVersion()
{
#ifdef Q_OS_WIN
    return u"Windows"_s;
#else
    // Qt reports the kernel in lower case, so "linux" becomes "Linux" and "darwin" becomes
    // "Darwin". The result is only a starting value for a new device; the user can overwrite it in
    // the form.
    QString name = QSysInfo::kernelType();
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
#endif
}

// Works from its arguments alone and reports every broken rule in one pass. The keys equal the
// object names of the input widgets, which is how refresh() finds the message for a field; a new
// rule needs a key that matches its widget. An empty map means that save() may go on.
QMap<QString, QString> PosEditorPage::errors(const PosEditorInput &input, const CodeTables &tables,
                                             const AppLocalizations &l10n)
{
    // Both patterns are anchored at the two ends and are applied to trimmed text. They are static
    // so that they are built once, although this function runs on each refresh while errors are
    // shown.
    static const QRegularExpression nineDigits(u"^[0-9]{9}$"_s);
    static const QRegularExpression licence(u"^[0-9]{10,30}$"_s);
    QMap<QString, QString> out;
    const PosProfile &p = input.profile;
    const QString required = kRequired.text(l10n);
    if (p.serial.trimmed().isEmpty())
        out[u"serial"_s] = required;
    const QString os = p.osVersion.trimmed();
    if (os.isEmpty())
        out[u"osVersion"_s] = required;
    // Can never overwrite the message above, since an empty text is not longer than 50. Exactly 50
    // characters pass and 51 do not.
    if (os.size() > 50)
        out[u"osVersion"_s] = kAtMost50.text(l10n);
    // The field is optional, so nothing is said about an empty value; 10 characters pass and 11
    // fail.
    if (p.modelFramework.trimmed().size() > 10)
        out[u"modelFramework"_s] = kAtMost10.text(l10n);
    if (!nineDigits.match(p.rin.trimmed()).hasMatch())
        out[u"rin"_s] = kRinRule.text(l10n);
    if (p.companyTradeName.trimmed().isEmpty())
        out[u"companyTradeName"_s] = required;
    if (p.branchCode.trimmed().isEmpty())
        out[u"branchCode"_s] = required;
    // The address parts that must be filled. The postal code is left out of the list, so it may
    // stay empty, which agrees with its label.
    const std::pair<QString, QString> parts[] = {
        {u"governate"_s, p.branchAddress.governate},
        {u"regionCity"_s, p.branchAddress.regionCity},
        {u"street"_s, p.branchAddress.street},
        {u"buildingNumber"_s, p.branchAddress.buildingNumber},
    };
    for (const auto &[key, value] : parts) {
        if (value.trimmed().isEmpty())
            out[key] = required;
    }
    const QString activity = p.activityCode.trimmed();
    // The code is tried as it stands and then in upper case; only a miss in both is an error.
    // Codes picked in the form are already upper case, but a loaded profile reaches this check
    // without passing through the picker.
    if (!tables.activity(activity) && !tables.activity(activity.toUpper()))
        out[u"activityCode"_s] = kNotEtaCode.text(l10n);
    // Checked only for receipt types that require the number. Where it is optional or unused,
    // whatever it contains does not block saving.
    if (syndicateLicenseRule(p.industry) == FieldRule::required) {
        const QString number = p.syndicateLicenseNumber.trimmed();
        // "C" counts only as a capital letter. "123456789" fails with nine digits, while
        // "0123456789" passes with ten.
        if (number != u"C"_s && !licence.match(number).hasMatch())
            out[u"syndicate"_s] = kSyndicateRule.text(l10n);
    }
    // The three credentials are stored as one set, so a single filled field makes all three
    // required. For an existing device with all three blank this is false and nothing is reported;
    // once a client ID alone is typed, the secret and the key are both reported as required.
    const bool typing = !input.clientId.trimmed().isEmpty() || !input.clientSecret.trimmed().isEmpty() ||
                        !input.presharedKey.trimmed().isEmpty();
    // A new device has nothing to fall back on, so its credentials are required even when the user
    // has typed none of them.
    if (typing || (input.isNew && !input.storedCredentials)) {
        const std::pair<QString, QString> typed[] = {
            {u"clientId"_s, input.clientId},
            {u"clientSecret"_s, input.clientSecret},
            {u"presharedKey"_s, input.presharedKey},
        };
        for (const auto &[key, value] : typed) {
            if (value.trimmed().isEmpty())
                out[key] = required;
        }
    }
    // Prepared exactly as in save(), so the value that is checked here is the value that gets
    // stored there. Blank is valid and means that no earlier chain is continued.
    const QString head = input.chainHead.trimmed().toLower();
    if (!head.isEmpty() && !ReceiptHash::looksLikeUuid(head))
        out[u"chainHead"_s] = kChainRule.text(l10n);
    return out;
}

// m_isNew is computed from m_serial, and members are initialised in the order of their
// declaration, so m_serial has to be declared first. Only the title bar is made here; the form
// waits for the profile.
PosEditorPage::PosEditorPage(AppServices &services, std::optional<QString> serial, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_serial(std::move(serial)), m_isNew(!m_serial)
{
    Container &c = services.container();
    m_tables = c.read(services.root.codeTablesProvider);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_bar = new PageTitleBar(QString(), this);
    connect(m_bar, &PageTitleBar::closeRequested, this, &PosEditorPage::close);
    m_remove = new QToolButton;
    m_remove->setObjectName(u"removePos"_s);
    m_remove->setAutoRaise(true);
    m_remove->setIconSize({22, 22});
    m_bar->addAction(m_remove);
    m_save = new QPushButton;
    m_save->setObjectName(u"savePos"_s);
    m_save->setProperty("variant", u"filled"_s);
    m_bar->addAction(m_save);
    m_layout->addWidget(m_bar);
    connect(m_remove, &QToolButton::clicked, this, [this] { detach(remove(), posDevicesPageLog()); });
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save(), posDevicesPageLog()); });

    ScreenCommandSet commands;
    QPointer<PosEditorPage> self(this);
    // Checks the button's enabled state, so the shortcut obeys the same rule as the click: nothing
    // happens while the page is busy or has no profile. The QPointer covers a command that is
    // still held when the page is gone.
    commands.save = [self] {
        if (self && self->m_save->isEnabled())
            detach(self->save(), posDevicesPageLog());
    };
    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), commands, this);
    m_commands->setActive(true);

    showBody();
    retranslate();
    refreshTheme();
    // Started last because a coroutine runs at once up to its first real wait, and load() calls
    // showBody() and refresh() before that. Both use the title bar and its buttons.
    detach(load(), posDevicesPageLog());
}

PosEditorPage::~PosEditorPage() = default;

void PosEditorPage::close() { Q_EMIT closeRequested(); }

// Fills m_profile either with suggestions for a new device or with the stored data. Members are
// assigned only after the last wait of each branch, so a failure half way leaves no partly loaded
// profile and showBody() offers the error view. That view's retry runs this method again.
QCoro::Task<> PosEditorPage::load()
{
    QPointer<PosEditorPage> self(this);
    // Taken before the first wait. After a wait no member may be touched until self has been
    // tested.
    AppServices &services = m_services;
    Container &c = services.container();
    // Clearing the failure before showBody() brings the loading view back when the user retries.
    m_loadFailure = nullptr;
    showBody();
    auto repository = c.read(services.receipts.posRepositoryProvider);
    std::exception_ptr failure;
    try {
        if (m_isNew) {
            auto issuerLoad = awaitValue(c, services.settings.issuerProfileProvider);
            const IssuerProfile issuer = co_await issuerLoad;
            if (!self)
                co_return;
            auto listing = repository->profiles();
            const QList<PosProfile> stored = co_await listing;
            if (!self)
                co_return;
            PosProfile p;
            p.osVersion = defaultOsVersion();
            // The provider's own number comes first, and the issuer's number is used only if that
            // one is absent.
            p.rin = c.read(services.data.ownRinProvider).value_or(issuer.rin);
            p.companyTradeName = issuer.name;
            if (const std::optional<IssuerBranch> branch = issuer.defaultBranch()) {
                p.branchCode = branch->branchId;
                p.branchAddress = branch->address;
            } else {
                // Without a default branch the code is preset to "0", but the address stays empty,
                // so errors() will ask for its four required parts before the device can be saved.
                p.branchCode = u"0"_s;
                p.branchAddress = AddressDraft{};
            }
            p.activityCode = issuer.defaultActivityCode.value_or(QString());
            // The first device becomes this device by itself: none_of is true for an empty list.
            // If one of the stored devices has the mark already, the new one starts without it.
            p.thisDevice = std::none_of(stored.begin(), stored.end(), [](const PosProfile &s) { return s.thisDevice; });
            m_profile = p;
        } else {
            const QString serial = *m_serial;
            auto reading = repository->profile(serial);
            const std::optional<PosProfile> stored = co_await reading;
            if (!self)
                co_return;
            auto keys = repository->credentials(serial);
            const std::optional<PosCredentials> credentials = co_await keys;
            if (!self)
                co_return;
            auto chainRead = repository->chain(serial);
            const PosChainState chain = co_await chainRead;
            if (!self)
                co_return;
            // A serial that is not stored still opens the form, with a blank profile that carries
            // only the serial.
            if (stored) {
                m_profile = *stored;
            } else {
                PosProfile blank;
                blank.serial = serial;
                m_profile = blank;
            }
            // A stored set with a missing part counts as no set, so the fields do not claim that
            // something is saved.
            m_storedCredentials = credentials && credentials->isComplete();
            m_chain = chain;
        }
    } catch (...) {
        // Kept instead of handled here, because the page may have been closed during the wait and
        // its members may be touched only after the test below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loadFailure = failure;
    showBody();
    refresh();
}

// Chooses what stands below the title bar: the form as soon as there is a profile, otherwise the
// error view if loading failed, otherwise the loading view. A profile wins over a failure, so the
// form is never replaced once it is there.
void PosEditorPage::showBody()
{
    QWidget *next = nullptr;
    if (m_profile) {
        if (!m_form)
            build();
        next = m_body;
    } else if (m_loadFailure) {
        // Retry is pressed inside the old view: it goes later.
        if (m_error)
            m_error->deleteLater();
        m_error = new ErrorView(m_loadFailure, [this] { detach(load(), posDevicesPageLog()); }, false, this);
        m_error->setObjectName(u"posLoadFailure"_s);
        next = m_error;
    } else {
        // Set to null as well as scheduled for deletion, so that the next failure does not delete
        // the same view again. Until the event loop removes it, the old view is still in the
        // layout and the loop below hides it.
        if (m_error) {
            m_error->deleteLater();
            m_error = nullptr;
        }
        if (!m_loading)
            m_loading = new LoadingView(this);
        next = m_loading;
    }
    // The form and the loading view are reused when they are shown again, so each may be added to
    // the layout only once.
    if (m_layout->indexOf(next) < 0)
        m_layout->addWidget(next, 1);
    // Starts at 1 because item 0 is the title bar, which stays visible in every state.
    for (int i = 1; i < m_layout->count(); ++i) {
        if (QWidget *w = m_layout->itemAt(i)->widget())
            w->setVisible(w == next);
    }
    refresh();
}

// Runs once, from showBody(), when a profile is present and m_form is still null. Fields are
// created first, then the cards, then the connections; texts and values come last through
// retranslate(), which ends in refresh(). A new field needs a place in each of these steps.
void PosEditorPage::build()
{
    m_form = new QWidget;
    m_form->setObjectName(u"posForm"_s);
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);

    auto grid = [](QWidget *box) {
        auto *g = new FormGridLayout(box, 240);
        g->setContentsMargins(0, 0, 0, 0);
        return g;
    };
    // The name given here does three jobs: it is the object name, the key of the field's message
    // in errors() and the key that field() searches for. Renaming it in one place alone makes the
    // message disappear without any error.
    auto field = [this](const QString &name) {
        auto *f = new SyncedTextField(QString(), QString(), m_form);
        f->setObjectName(name);
        return f;
    };

    // Card 1: the device.
    auto *device = new QWidget;
    auto *deviceColumn = new QVBoxLayout(device);
    deviceColumn->setContentsMargins(0, 0, 0, 0);
    deviceColumn->setSpacing(8);
    auto *deviceFields = new QWidget(device);
    auto *deviceGrid = grid(deviceFields);
    m_serialField = field(u"serial"_s);
    m_label = field(u"posName"_s);
    m_os = field(u"osVersion"_s);
    m_model = field(u"modelFramework"_s);
    for (SyncedTextField *f : {m_serialField, m_label, m_os, m_model})
        deviceGrid->addWidget(f);
    deviceColumn->addWidget(deviceFields);
    auto *thisRow = new QHBoxLayout;
    auto *thisTexts = new QVBoxLayout;
    thisTexts->setSpacing(2);
    m_thisTitle = mutedLabel(device);
    m_thisSubtitle = mutedLabel(device);
    thisTexts->addWidget(m_thisTitle);
    thisTexts->addWidget(m_thisSubtitle);
    thisRow->addLayout(thisTexts, 1);
    m_thisDevice = new TillSwitch(device);
    m_thisDevice->setObjectName(u"thisDevice"_s);
    thisRow->addWidget(m_thisDevice);
    deviceColumn->addLayout(thisRow);

    // Card 2: the credentials.
    auto *credentials = new QWidget;
    auto *credentialsColumn = new QVBoxLayout(credentials);
    credentialsColumn->setContentsMargins(0, 0, 0, 0);
    credentialsColumn->setSpacing(8);
    auto *credentialFields = new QWidget(credentials);
    auto *credentialGrid = grid(credentialFields);
    m_clientIdField = field(u"clientId"_s);
    m_secretField = field(u"clientSecret"_s);
    m_keyField = field(u"presharedKey"_s);
    for (SyncedTextField *f : {m_clientIdField, m_secretField, m_keyField})
        credentialGrid->addWidget(f);
    for (SyncedTextField *f : {m_secretField, m_keyField}) {
        auto *toggle = new QToolButton;
        toggle->setObjectName(u"secretToggle"_s);
        toggle->setAutoRaise(true);
        toggle->setIconSize({20, 20});
        toggle->setCursor(Qt::PointingHandCursor);
        f->setSuffixWidget(toggle);
        m_secretToggles.append(toggle);
        // One flag serves both fields, so either button shows or hides the secret and the key
        // together. refreshTheme() changes the icons and refresh() changes the masking and the
        // tooltips, so both calls are needed.
        connect(toggle, &QToolButton::clicked, this, [this] {
            m_secretsShown = !m_secretsShown;
            refreshTheme();
            refresh();
        });
    }
    credentialsColumn->addWidget(credentialFields);
    m_connectedBanner = new InfoBanner(QString(), IconSubject::checkCircleOutline, BannerTone::success, nullptr, credentials);
    m_connectedBanner->setObjectName(u"connectedBanner"_s);
    credentialsColumn->addWidget(m_connectedBanner);
    m_failureBanner = new InfoBanner(QString(), IconSubject::errorOutline, BannerTone::error, nullptr, credentials);
    m_failureBanner->setObjectName(u"testFailure"_s);
    credentialsColumn->addWidget(m_failureBanner);
    auto *lockRow = new QHBoxLayout;
    lockRow->setSpacing(8);
    m_lock = new QLabel(credentials);
    m_lock->setFixedSize(14, 14);
    lockRow->addWidget(m_lock);
    m_lockNote = mutedLabel(credentials);
    lockRow->addWidget(m_lockNote, 1);
    m_test = new QPushButton(credentials);
    m_test->setObjectName(u"testConnection"_s);
    m_test->setProperty("variant", u"outlined"_s);
    lockRow->addWidget(m_test);
    m_testSpinner = new ButtonSpinner(m_test);
    credentialsColumn->addLayout(lockRow);
    connect(m_test, &QPushButton::clicked, this, [this] { detach(test(), posDevicesPageLog()); });

    // Card 3: the seller.
    auto *seller = new QWidget;
    auto *sellerGrid = grid(seller);
    m_rin = field(u"rin"_s);
    m_rin->setKeyboard(SyncedTextField::Keyboard::number);
    m_trade = field(u"companyTradeName"_s);
    m_branch = field(u"branchCode"_s);
    // The choices come from the same code tables that errors() checks the activity against.
    m_activity = new CodePickerField(QString(), m_tables->activities(), QString(), m_form);
    m_activity->setObjectName(u"activityCode"_s);
    m_industry = new SelectField(QString(), m_form);
    m_industry->setObjectName(u"industry"_s);
    m_syndicate = field(u"syndicate"_s);
    m_governate = field(u"governate"_s);
    m_city = field(u"regionCity"_s);
    m_street = field(u"street"_s);
    m_building = field(u"buildingNumber"_s);
    m_postal = field(u"postalCode"_s);
    for (QWidget *w : std::initializer_list<QWidget *>{m_rin, m_trade, m_branch, m_activity, m_industry, m_syndicate,
                                                       m_governate, m_city, m_street, m_building, m_postal})
        sellerGrid->addWidget(w);

    // Card 4: the receipts.
    auto *receipts = new QWidget;
    auto *receiptsGrid = grid(receipts);
    m_prefix = field(u"receiptNumberPrefix"_s);
    m_payment = new SelectField(QString(), m_form);
    m_payment->setObjectName(u"defaultPaymentMethod"_s);
    m_delivery = new SelectField(QString(), m_form);
    m_delivery->setObjectName(u"defaultDeliveryMode"_s);
    receiptsGrid->addWidget(m_prefix);
    receiptsGrid->addWidget(m_payment);
    receiptsGrid->addWidget(m_delivery);

    // Card 5: the chain, opened by its heading.
    auto *chain = new QWidget;
    auto *chainColumn = new QVBoxLayout(chain);
    chainColumn->setContentsMargins(0, 0, 0, 0);
    chainColumn->setSpacing(4);
    m_chainHeader = new QToolButton(chain);
    m_chainHeader->setObjectName(u"chainHeader"_s);
    m_chainHeader->setAutoRaise(true);
    m_chainHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_chainHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_chainHeader->setCursor(Qt::PointingHandCursor);
    chainColumn->addWidget(m_chainHeader);
    m_chainSubtitle = mutedLabel(chain);
    m_chainSubtitle->setObjectName(u"chainSubtitle"_s);
    chainColumn->addWidget(m_chainSubtitle);
    m_chainBody = new QWidget(chain);
    auto *body = new QVBoxLayout(m_chainBody);
    body->setContentsMargins(0, 8, 0, 0);
    body->setSpacing(8);
    m_chainNote = mutedLabel(m_chainBody);
    body->addWidget(m_chainNote);
    m_chainField = field(u"chainHead"_s);
    m_chainField->setMono(true);
    body->addWidget(m_chainField);
    chainColumn->addWidget(m_chainBody);
    // Only the flag changes here; refresh() derives the visibility of the body from it.
    connect(m_chainHeader, &QToolButton::clicked, this, [this] {
        m_chainExpanded = !m_chainExpanded;
        refresh();
        refreshTheme();
    });
    // Starts closed unless a message that is already on display lies inside. A message that
    // appears later opens the card through refresh().
    m_chainExpanded = currentErrors().contains(u"chainHead"_s) && m_errorsShown;

    // The order is fixed: retranslate() sets the titles by index 0 to 3. The last card has no
    // title because its header button serves as the heading, so it needs no index there.
    m_cards = {new SectionCard(QString(), std::nullopt, nullptr, device, 18, IconSubject::pointOfSale),
               new SectionCard(QString(), QString(), nullptr, credentials, 18, IconSubject::key),
               new SectionCard(QString(), QString(), nullptr, seller, 18, IconSubject::storefront),
               new SectionCard(QString(), std::nullopt, nullptr, receipts, 18, IconSubject::receiptLong),
               new SectionCard(std::nullopt, std::nullopt, nullptr, chain, 16)};
    for (SectionCard *card : m_cards)
        column->addWidget(card);
    column->addStretch(1);

    auto *scroll = new GutterScrollArea(this);
    // Centred at most 960 px wide; a centring alignment would give it only its preferred width.
    auto *centre = new QWidget;
    auto *row = new QHBoxLayout(centre);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_form->setMaximumWidth(960);
    row->addStretch(0);
    row->addWidget(m_form, 1);
    row->addStretch(0);
    scroll->setContent(centre);
    m_body = scroll;

    // Every field passes its whole text.
    using Set = void (*)(PosProfile &, const QString &);
    // A table of plain function pointers, possible because these lambdas capture nothing. The
    // registration number, branch code and licence are trimmed as they come in; the other texts
    // are kept as typed, so a space between two words survives while the user is still typing.
    const std::pair<SyncedTextField *, Set> setters[] = {
        {m_serialField, [](PosProfile &p, const QString &t) { p.serial = t; }},
        {m_label, [](PosProfile &p, const QString &t) { p.label = t; }},
        {m_os, [](PosProfile &p, const QString &t) { p.osVersion = t; }},
        {m_model, [](PosProfile &p, const QString &t) { p.modelFramework = t; }},
        {m_rin, [](PosProfile &p, const QString &t) { p.rin = t.trimmed(); }},
        {m_trade, [](PosProfile &p, const QString &t) { p.companyTradeName = t; }},
        {m_branch, [](PosProfile &p, const QString &t) { p.branchCode = t.trimmed(); }},
        {m_syndicate, [](PosProfile &p, const QString &t) { p.syndicateLicenseNumber = t.trimmed(); }},
        {m_governate, [](PosProfile &p, const QString &t) { p.branchAddress.governate = t; }},
        {m_city, [](PosProfile &p, const QString &t) { p.branchAddress.regionCity = t; }},
        {m_street, [](PosProfile &p, const QString &t) { p.branchAddress.street = t; }},
        {m_building, [](PosProfile &p, const QString &t) { p.branchAddress.buildingNumber = t; }},
        {m_postal, [](PosProfile &p, const QString &t) { p.branchAddress.postalCode = t; }},
        {m_prefix, [](PosProfile &p, const QString &t) { p.receiptNumberPrefix = t; }},
    };
    for (const auto &[f, set] : setters) {
        // Copied for the slot, because the table disappears when build() returns.
        const Set apply = set;
        connect(f, &SyncedTextField::changed, this, [this, apply](const QString &t) {
            update([&](PosProfile &p) { apply(p, t); });
        });
    }
    connect(m_thisDevice, &QAbstractButton::toggled, this, [this](bool on) {
        update([on](PosProfile &p) { p.thisDevice = on; });
    });
    connect(m_activity, &CodePickerField::changed, this, [this](const QString &code) {
        // Stored in one form whatever the picker reports: " c1 " becomes "C1".
        update([&](PosProfile &p) { p.activityCode = code.trimmed().toUpper(); });
    });
    connect(m_industry, &SelectField::changed, this, [this](const QString &value) {
        const auto industry = ReceiptIndustry(value.toInt());
        update([industry](PosProfile &p) {
            p.industry = industry;
            // refresh() hides the delivery field for these receipt types. Dropping the value here
            // keeps a choice the user can no longer see from being saved.
            if (deliveryModeRule(industry) == FieldRule::none)
                p.defaultDeliveryMode.reset();
        });
    });
    connect(m_payment, &SelectField::changed, this, [this](const QString &value) {
        // The text is the enumerator's number, as retranslate() wrote it into the items. The cast
        // does no range check, so both sides have to use the same numbers.
        update([&](PosProfile &p) { p.defaultPaymentMethod = PaymentMethod(value.toInt()); });
    });
    connect(m_delivery, &SelectField::changed, this, [this](const QString &value) {
        update([&](PosProfile &p) {
            // The empty value belongs to the "Not set" entry and must be handled before toInt(),
            // which would turn it into 0 and so into a real enumerator number.
            if (value.isEmpty())
                p.defaultDeliveryMode.reset();
            else
                p.defaultDeliveryMode = DeliveryMode(value.toInt());
        });
    });
    // The client ID is passed without a holder, so setTyped() creates no HeldSecret for it; the
    // secret and the key each have their own.
    connect(m_clientIdField, &SyncedTextField::changed, this, [this](const QString &t) { setTyped(m_clientId, nullptr, t); });
    connect(m_secretField, &SyncedTextField::changed, this,
            [this](const QString &t) { setTyped(m_clientSecret, &m_heldSecret, t); });
    connect(m_keyField, &SyncedTextField::changed, this, [this](const QString &t) { setTyped(m_presharedKey, &m_heldKey, t); });
    connect(m_chainField, &SyncedTextField::changed, this, [this](const QString &t) {
        // The chain head is no part of the profile, so it bypasses update() and is stored by a
        // separate call in save().
        m_chainHead = t;
        refresh();
    });
    retranslate();
    refreshTheme();
}

// The one way for the form to change the profile. The change is applied to a copy and compared: if
// nothing differs, it stops here, so a field that reports the value it already has causes no
// refresh. The member is replaced before refresh(), which reads it.
void PosEditorPage::update(const std::function<void(PosProfile &)> &change)
{
    if (!m_profile)
        return;
    PosProfile next = *m_profile;
    change(next);
    if (next == *m_profile)
        return;
    m_profile = std::move(next);
    refresh();
}

// Keeps the text as typed, while the holder gets the trimmed text, the form in which
// typedCredentials() passes it on. Blank text releases the holder.
void PosEditorPage::setTyped(QString &typed, std::unique_ptr<HeldSecret> *held, const QString &text)
{
    typed = text;
    if (held) {
        // Masked in every log line while the field holds it.
        const QString secret = text.trimmed();
        // The new holder is created before the old one is released by the assignment, so there is
        // no moment without one while the text changes from one secret to the next.
        std::unique_ptr<HeldSecret> next = secret.isEmpty() ? nullptr : std::make_unique<HeldSecret>(secret);
        *held = std::move(next);
    }
    refresh();
}

// The same test as in errors(). If the two differed, a half-filled set could pass the check and
// then be stored.
bool PosEditorPage::typingCredentials() const
{
    return !m_clientId.trimmed().isEmpty() || !m_clientSecret.trimmed().isEmpty() || !m_presharedKey.trimmed().isEmpty();
}

// May return an incomplete set. save() relies on errors() having refused that case, while test()
// asks isComplete() itself.
PosCredentials PosEditorPage::typedCredentials() const
{
    return PosCredentials{m_clientId.trimmed(), m_clientSecret.trimmed(), m_presharedKey.trimmed()};
}

// Collects the state spread over the members into one value, so that the rules in errors() need no
// page to run.
PosEditorInput PosEditorPage::input() const
{
    PosEditorInput in;
    if (m_profile)
        in.profile = *m_profile;
    in.clientId = m_clientId;
    in.clientSecret = m_clientSecret;
    in.presharedKey = m_presharedKey;
    in.chainHead = m_chainHead;
    in.isNew = m_isNew;
    in.storedCredentials = m_storedCredentials;
    return in;
}

// Empty also means that nothing is loaded yet, so callers that act on the result test m_profile
// first, as save() does.
QMap<QString, QString> PosEditorPage::currentErrors() const
{
    if (!m_profile)
        return {};
    return errors(input(), *m_tables, activeL10n());
}

// Null before the form is built and for an unknown key. The search goes through all levels below
// the form, so object names used as keys have to be unique there.
QWidget *PosEditorPage::field(const QString &key) const
{
    if (!m_form)
        return nullptr;
    if (key == u"chainHead"_s)
        return m_chainField;
    return m_form->findChild<QWidget *>(key);
}

// Null also for keys whose widget is of another kind, such as "industry" and "activityCode".
SyncedTextField *PosEditorPage::textField(const QString &key) const { return qobject_cast<SyncedTextField *>(field(key)); }

// The single place that copies the page's state to its widgets. It may be called at any time and
// as often as needed: the first part manages without a form, and the rest writes the state as it
// is now. Code that changes a member shown on screen calls this afterwards.
void PosEditorPage::refresh()
{
    const AppLocalizations &l10n = activeL10n();
    m_bar->setTitle(m_isNew ? kAddDevice.text(l10n) : m_serial.value_or(QString()));
    m_remove->setVisible(!m_isNew);
    m_remove->setEnabled(!m_busy && m_profile.has_value());
    m_save->setEnabled(!m_busy && m_profile.has_value());
    if (!m_profile || !m_form)
        return;
    const PosProfile &p = *m_profile;
    // Messages stay hidden until a save or a test without usable credentials turns them on. After
    // that they are recomputed on each refresh, so a message disappears as soon as its field is
    // corrected.
    const QMap<QString, QString> errs = m_errorsShown ? currentErrors() : QMap<QString, QString>();
    auto error = [&errs](const QString &key) -> std::optional<QString> {
        if (errs.contains(key))
            return errs.value(key);
        return std::nullopt;
    };

    const std::pair<SyncedTextField *, QString> values[] = {
        {m_serialField, p.serial},
        {m_label, p.label},
        {m_os, p.osVersion},
        {m_model, p.modelFramework},
        {m_rin, p.rin},
        {m_trade, p.companyTradeName},
        {m_branch, p.branchCode},
        {m_syndicate, p.syndicateLicenseNumber},
        {m_governate, p.branchAddress.governate},
        {m_city, p.branchAddress.regionCity},
        {m_street, p.branchAddress.street},
        {m_building, p.branchAddress.buildingNumber},
        {m_postal, p.branchAddress.postalCode},
        {m_prefix, p.receiptNumberPrefix},
    };
    // A field is rewritten only if its text means something else than the profile. Typing "123 "
    // as registration number stores "123"; the trimmed text equals it, so the space and the cursor
    // stay. A freshly built empty field with the value "123" differs in every test and is filled.
    for (const auto &[f, value] : values) {
        // A trimmed value keeps what was typed while it means the same.
        if (f->text().trimmed() != value || f->text().isEmpty() != value.isEmpty())
            if (f->text() != value && f->text().trimmed() != value)
                f->setValue(value);
        f->setError(error(f->objectName()));
    }
    // The serial is the key for the profile, the credentials and the chain in the repository, so
    // it can be entered only while the device is new.
    m_serialField->setFieldEnabled(m_isNew);
    {
        // setChecked() emits toggled, which would lead into update() and from there back into this
        // method. The blocker lasts to the end of the inner braces.
        const QSignalBlocker quiet(m_thisDevice);
        m_thisDevice->setChecked(p.thisDevice);
    }
    m_activity->setValue(p.activityCode);
    m_activity->setError(error(u"activityCode"_s));
    m_industry->setValue(QString::number(int(p.industry)));
    m_payment->setValue(QString::number(int(p.defaultPaymentMethod)));
    // No choice becomes the empty text, the value of the "Not set" entry.
    m_delivery->setValue(p.defaultDeliveryMode ? QString::number(int(*p.defaultDeliveryMode)) : QString());
    m_delivery->setVisible(deliveryModeRule(p.industry) != FieldRule::none);
    const FieldRule syndicateRule = syndicateLicenseRule(p.industry);
    m_syndicate->setVisible(syndicateRule != FieldRule::none);
    m_syndicate->setLabel(syndicateRule == FieldRule::optional ? withOptional(kSyndicate, l10n) : kSyndicate.text(l10n));

    const QString prefix = p.receiptNumberPrefix.trimmed();
    // Shows how a number will look. With an empty prefix and the serial "POS-7" it gives
    // "POS-7-000001"; with the prefix "A" it gives "A000001", as no hyphen is added to a prefix
    // the user has chosen.
    const QString example = (prefix.isEmpty() ? p.serial.trimmed() + u'-' : prefix) + u"000001"_s;
    m_prefix->setHint(kPrefixHint.text(l10n) + Formats::ltr(example));

    const std::pair<SyncedTextField *, QString *> typed[] = {
        {m_clientIdField, &m_clientId}, {m_secretField, &m_clientSecret}, {m_keyField, &m_presharedKey}};
    for (const auto &[f, text] : typed) {
        // Compared without trimming, because these members hold exactly what was typed. Writing
        // only on a difference leaves the cursor alone during typing.
        if (f->text() != *text)
            f->setValue(*text);
        f->setHint(m_storedCredentials ? std::optional<QString>(kSavedKeep.text(l10n)) : std::nullopt);
        f->setError(error(f->objectName()));
    }
    m_secretField->setObscureText(!m_secretsShown);
    m_keyField->setObscureText(!m_secretsShown);
    for (QToolButton *toggle : std::as_const(m_secretToggles))
        toggle->setToolTip((m_secretsShown ? kHideSecret : kShowSecret).text(l10n));
    m_connectedBanner->setVisible(m_connected);
    m_failureBanner->setVisible(m_testFailure != nullptr);
    if (m_testFailure)
        m_failureBanner->setText(describeFailure(l10n, m_testFailure));
    m_test->setEnabled(!m_busy);
    // The spinner is started and stopped only when the busy state has changed, since this method
    // also runs for other reasons in between. The normal caption is put back only when idle, after
    // the spinner has stopped.
    if (m_busy && !m_testSpinner->running())
        m_testSpinner->start(kTesting.text(l10n));
    else if (!m_busy && m_testSpinner->running())
        m_testSpinner->stop();
    if (!m_busy)
        m_test->setText(kTest.text(l10n));

    if (m_chainField->text() != m_chainHead)
        m_chainField->setValue(m_chainHead);
    m_chainField->setError(error(u"chainHead"_s));
    // Opens the card but never closes it: a message inside a closed card would leave the user
    // without a visible reason, and closing is left to the user.
    if (errs.contains(u"chainHead"_s))
        m_chainExpanded = true;
    m_chainBody->setVisible(m_chainExpanded);
    m_chainSubtitle->setVisible(m_chain.has_value());
    if (m_chain) {
        // Shortened to the first 12 characters, enough to recognise it; an empty UUID is shown as
        // "Not set".
        const QString last = m_chain->lastUuid.isEmpty() ? kNotSet.text(l10n)
                                                         : Formats::ltr(m_chain->lastUuid.left(12) + u"…"_s);
        m_chainSubtitle->setText(kNextNumber.text(l10n) + Formats::ltr(QString::number(m_chain->nextSequence)) +
                                 kLastUuid.text(l10n) + last);
    }
}

// Checks, stores the profile with any typed credentials, then sets the chain head if needed. All
// values are copied before the first wait, so what was checked is what is stored, and the work can
// finish even if the page is closed meanwhile.
QCoro::Task<> PosEditorPage::save()
{
    if (m_busy || !m_profile)
        co_return;
    QPointer<PosEditorPage> self(this);
    // Stays on after a refused attempt, so the messages follow the user's corrections.
    m_errorsShown = true;
    if (!currentErrors().isEmpty()) {
        refresh();
        showMessage(this, kFixFields);
        co_return;
    }
    PosProfile profile = *m_profile;
    profile.serial = profile.serial.trimmed();
    profile.rin = profile.rin.trimmed();
    profile.activityCode = profile.activityCode.trimmed();
    const bool typing = typingCredentials();
    const PosCredentials credentials = typedCredentials();
    const QString head = m_chainHead.trimmed().toLower();
    const std::optional<PosChainState> chain = m_chain;
    const bool isNew = m_isNew;
    // Set before the first wait, so a second click or shortcut returns at the guard above. Every
    // path that leaves the page open has to clear it again, or the buttons stay disabled.
    m_busy = true;
    refresh();
    auto repository = m_services.container().read(m_services.receipts.posRepositoryProvider);
    std::exception_ptr failure;
    bool profileStored = false;
    try {
        if (isNew) {
            // Only for a new device: an existing one would find itself. The check comes before the
            // save, so a serial already in use stops the operation with nothing written.
            auto checking = repository->profile(profile.serial);
            const std::optional<PosProfile> existing = co_await checking;
            if (existing) {
                if (self) {
                    showMessage(self, kDuplicate);
                    self->m_busy = false;
                    self->refresh();
                }
                co_return;
            }
        }
        // nullopt stands for credentials that were not touched, which is different from passing
        // empty ones.
        auto saving = repository->save(profile, typing ? std::optional<PosCredentials>(credentials) : std::nullopt);
        co_await saving;
        // Reached only if the save did not throw, so a failure below can be told apart from a
        // failed save.
        profileStored = true;
        // The head is written only if one was entered and it differs from the last UUID known when
        // saving began. For a new device no chain is loaded, so any entered head is written. Doing
        // this after the save means that a refused profile leaves the chain alone.
        if (!head.isEmpty() && (!chain || head != chain->lastUuid)) {
            auto heading = repository->setChainHead(profile.serial, head);
            co_await heading;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        showMessage(this, kPosSaved);
        m_busy = false;
        close();
        co_return;
    }
    // If the save threw, it is still unclear whether the profile was written, so the repository is
    // asked. When that question fails too, the answer stays "not stored" and the first failure is
    // the one reported.
    if (isNew && !profileStored) {
        // The profile may be stored though the credentials were not.
        try {
            auto again = repository->profile(profile.serial);
            profileStored = (co_await again).has_value();
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    // Without this switch the next save would find the profile just written and refuse it as a
    // duplicate. The refresh below then shows the serial as title, locks its field and makes the
    // remove button visible.
    if (isNew && profileStored) {
        // From now on this edits the stored device: saving again updates it and sets the head.
        m_isNew = false;
        m_serial = profile.serial;
        // The loaded chain state no longer counts, and without one an entered head is written on
        // the next attempt.
        m_chain.reset();
    }
    m_busy = false;
    refresh();
    showFailureSnackBar(this, failure);
}

// Asks first and closes the editor only after the repository has removed the device; on a failure
// the page stays open with its content.
QCoro::Task<> PosEditorPage::remove()
{
    if (m_busy || !m_profile)
        co_return;
    QPointer<PosEditorPage> self(this);
    const AppLocalizations &l10n = activeL10n();
    auto asking = confirmDialog(this, kRemoveMessage.text(l10n), kRemovePos.text(l10n), kRemoveTitle.text(l10n), true);
    const bool yes = co_await asking;
    // The page can be closed while the question is open, so self is tested before any member is
    // read.
    if (!yes || !self || !m_profile)
        co_return;
    auto repository = m_services.container().read(m_services.receipts.posRepositoryProvider);
    std::exception_ptr failure;
    try {
        auto removing = repository->remove(m_profile->serial);
        co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showFailureSnackBar(this, failure);
    else
        close();
}

// Tries to sign in with the typed credentials, or with the stored ones if none are typed, so a new
// set can be tried out before it is saved. Nothing is written to the repository.
QCoro::Task<> PosEditorPage::test()
{
    if (m_busy || !m_profile)
        co_return;
    QPointer<PosEditorPage> self(this);
    AppServices &services = m_services;
    std::optional<PosCredentials> credentials;
    if (typingCredentials()) {
        credentials = typedCredentials();
    } else {
        auto repository = services.container().read(services.receipts.posRepositoryProvider);
        try {
            auto reading = repository->credentials(m_profile->serial);
            credentials = co_await reading;
        } catch (...) {
            // A failed read is treated like missing credentials, so the user is asked to enter
            // them.
            credentials.reset();
        }
        if (!self)
            co_return;
    }
    // Also catches a typed set with a part missing. Turning the messages on marks the empty
    // fields, because typing one of the three makes all of them required.
    if (!credentials || !credentials->isComplete()) {
        m_errorsShown = true;
        refresh();
        showMessage(this, kEnterCredentials);
        co_return;
    }
    m_busy = true;
    // The result of an earlier test is removed first, so that no old banner stands beside a test
    // that is still running.
    m_connected = false;
    m_testFailure = nullptr;
    refresh();
    // A copy, because the fields remain editable during the wait; the test uses the values of the
    // moment it was started.
    PosProfile profile = *m_profile;
    profile.serial = profile.serial.trimmed();
    const PosLoginTester tester = services.container().read(services.receipts.posLoginTesterProvider);
    std::exception_ptr failure;
    try {
        auto signingIn = tester(profile, *credentials);
        co_await signingIn;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The tester reports a refusal by throwing, so a return without an exception is the success.
    // The two members are set together and only one of the banners can appear.
    m_testFailure = failure;
    m_connected = !failure;
    m_busy = false;
    refresh();
}

// Runs from the constructor before there is a form and again at the end of build(). Texts that
// depend on the state, such as the title, the licence label and the secret tooltips, are set by
// the final refresh() and not here.
void PosEditorPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_remove->setToolTip(kRemovePos.text(l10n));
    m_remove->setAccessibleName(kRemovePos.text(l10n));
    m_save->setText(kSavePos.text(l10n));
    if (m_form) {
        m_cards[0]->setTitle(kDeviceCard.text(l10n));
        m_cards[1]->setTitle(kCredentialsCard.text(l10n));
        m_cards[1]->setSubtitle(kCredentialsLine.text(l10n));
        m_cards[2]->setTitle(kSellerCard.text(l10n));
        m_cards[2]->setSubtitle(kSellerLine.text(l10n));
        m_cards[3]->setTitle(kReceiptsCard.text(l10n));
        m_serialField->setLabel(kSerial.text(l10n));
        m_serialField->setHint(kSerialHint.text(l10n));
        m_label->setLabel(withOptional(kPosName, l10n));
        m_os->setLabel(kOs.text(l10n));
        m_os->setHint(kOsHint.text(l10n));
        m_model->setLabel(withOptional(kModel, l10n));
        m_thisTitle->setText(kThisDevice.text(l10n));
        m_thisSubtitle->setText(kThisDeviceLine.text(l10n));
        m_thisDevice->setAccessibleName(kThisDevice.text(l10n));
        m_clientIdField->setLabel(kClientId.text(l10n));
        m_secretField->setLabel(kClientSecret.text(l10n));
        m_keyField->setLabel(kPresharedKey.text(l10n));
        m_connectedBanner->setText(kConnected.text(l10n));
        m_lockNote->setText(kLockNote.text(l10n));
        m_rin->setLabel(kPosRin.text(l10n));
        m_trade->setLabel(kTradeName.text(l10n));
        m_branch->setLabel(kBranch.text(l10n));
        m_branch->setHint(kBranchHint.text(l10n));
        m_activity->setLabel(kActivity.text(l10n));
        m_industry->setLabel(kReceiptType.text(l10n));
        m_industry->setHint(kReceiptTypeHint.text(l10n));
        QList<SelectField::Item> industries;
        // Each entry shows the receipt type followed by its sale and return codes in brackets,
        // while the value stays the plain number, so a new language changes the texts and not the
        // selection.
        for (ReceiptIndustry industry : kIndustries)
            industries.append({QString::number(int(industry)), label(industry, l10n) + u" ("_s + saleCode(industry) +
                                                                    u'/' + returnCode(industry) + u')'});
        m_industry->setItems(industries);
        m_syndicate->setHint(kSyndicateHint.text(l10n));
        m_governate->setLabel(kPosGovernorate.text(l10n));
        m_city->setLabel(kPosCity.text(l10n));
        m_street->setLabel(kPosStreet.text(l10n));
        m_building->setLabel(kPosBuilding.text(l10n));
        m_postal->setLabel(withOptional(kPostal, l10n));
        m_prefix->setLabel(withOptional(kReceiptPrefix, l10n));
        m_payment->setLabel(kPayment.text(l10n));
        QList<SelectField::Item> payments;
        for (PaymentMethod method : kPayments)
            payments.append({QString::number(int(method)), label(method, l10n)});
        m_payment->setItems(payments);
        m_delivery->setLabel(kDelivery.text(l10n));
        // The entry without a value comes first and makes the delivery optional. The payment list
        // above has no such entry, as the profile always holds a payment method.
        QList<SelectField::Item> deliveries{{QString(), kNotSet.text(l10n)}};
        for (DeliveryMode mode : kDeliveries)
            deliveries.append({QString::number(int(mode)), label(mode, l10n)});
        m_delivery->setItems(deliveries);
        m_chainHeader->setText(kChain.text(l10n));
        m_chainNote->setText(kChainNote.text(l10n));
        m_chainField->setLabel(kChainField.text(l10n));
    }
    // Has to follow the setItems() calls: it selects the profile's current values in the lists
    // that have just been replaced.
    refresh();
}

// Icons and label styles carry fixed colours, so they are made anew for each theme. Before the
// form exists only the two buttons of the title bar are handled; build() calls this again for the
// rest.
void PosEditorPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    m_remove->setIcon(themedIcon(IconSubject::deleteOutline, t.inkSoft));
    m_save->setIcon(themedIcon(IconSubject::save, t.onPrimary));
    if (!m_form)
        return;
    styleLabel(m_thisTitle, theme.font(TextRole::bodyLarge), t.ink);
    styleLabel(m_thisSubtitle, theme.font(TextRole::bodySmall), t.inkSoft);
    styleLabel(m_lockNote, theme.font(TextRole::bodySmall), t.inkMuted);
    styleLabel(m_chainSubtitle, theme.font(TextRole::bodySmall), t.inkSoft);
    styleLabel(m_chainNote, theme.font(TextRole::bodySmall), t.inkSoft);
    m_lock->setPixmap(themedIcon(IconSubject::lock, t.successInk).pixmap(14, 14));
    m_test->setIcon(themedIcon(IconSubject::sync, t.primary));
    // The icon stands for what a click will do, as the tooltip does: the crossed-out eye appears
    // while the secrets are visible.
    for (QToolButton *toggle : std::as_const(m_secretToggles))
        toggle->setIcon(themedIcon(m_secretsShown ? IconSubject::visibilityOff : IconSubject::visibility, t.inkSoft));
    m_chainHeader->setIcon(themedIcon(IconSubject::link, t.accentInk));
    keepStyle(m_chainHeader, theme.font(TextRole::titleMedium), t.ink);
}

} // namespace ravlo
