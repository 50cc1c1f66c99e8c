/*
 * Shows and edits the buyer of a receipt draft, either as a single walk-in row or as a form with
 * receiver type, ID, name, mobile and payment reference. Input goes one way: a field's signal
 * calls editBuyer(), which changes the buyer in a copy of the draft and hands it to edit() with
 * the path of the field. refresh() goes the other way and writes labels, values and errors from
 * the draft into the widgets. Saved receivers feed the suggestions of the ID and name fields, and
 * picking one fills in the buyer in a single edit.
 */
#include "presentation/features/receipts/view/receipt_customer_card.h"

#include "core/logging/logger.h"
#include "domain/receipts/receipt_validator.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_card_rules.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/receiver_block.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/synced_text_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx customerTitle{u"Customer", u"العميل"};
// The amount is written out in both texts, while the labels below ask
// ReceiptValidator::atBuyerIdThreshold. If the limit changes, these texts have to change with it.
constexpr Tx optionalBelow{u"Optional under EGP 150,000", u"اختياري حتى 150,000 ج.م"};
constexpr Tx walkIn{u"Walk-in customer", u"عميل نقدي"};
constexpr Tx addDetails{u"Add details", u"إضافة بيانات"};
constexpr Tx receiverTypeLabel{u"Receiver type", u"نوع المُستلِم"};
constexpr Tx individual{u"Individual", u"شخص طبيعي"};
constexpr Tx business{u"Business", u"شركة"};
constexpr Tx foreign{u"Foreign", u"أجنبي"};
constexpr Tx rinLabel{u"Registration number (RIN)", u"رقم التسجيل الضريبي"};
constexpr Tx nationalIdLabel{u"National ID", u"الرقم القومي"};
constexpr Tx foreignIdLabel{u"Foreign tax ID", u"الرقم الضريبي الأجنبي"};
constexpr Tx nameLabel{u"Name", u"الاسم"};
constexpr Tx mobileLabel{u"Mobile", u"رقم المحمول"};
constexpr Tx paymentLabel{u"Payment reference", u"مرجع الدفع"};

Logger &receiptCustomerCardLog()
{
    return Logger::get(u"ReceiptEditor");
}

} // namespace

// Builds the widgets without text or colours; refresh() fills them in. Signals are connected and
// the saved receivers read before the first fill at the end.
ReceiptCustomerCard::ReceiptCustomerCard(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ReceiptCard(services, std::move(args), parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(this);
    m_badge = new QLabel(this);
    // Its text does not count towards the card's width; elideBadge() cuts the text to the room
    // that is left.
    m_badge->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title);
    header->addWidget(m_badge, 1);
    layout->addLayout(header);

    // The walk-in row: one tap opens the form for the card's life.
    m_walkIn = new QWidget(this);
    m_walkIn->setFixedHeight(48);
    m_walkIn->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(m_walkIn);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    m_walkInIcon = new QLabel(m_walkIn);
    m_walkInIcon->setFixedSize(30, 30);
    m_walkInIcon->setAlignment(Qt::AlignCenter);
    m_walkInText = new QLabel(m_walkIn);
    m_walkInAction = new QLabel(m_walkIn);
    row->addWidget(m_walkInIcon);
    row->addWidget(m_walkInText, 1);
    row->addWidget(m_walkInAction);
    m_outline = new DashedOutline(m_walkIn, 12, 1.5, false, this);
    // The filter goes on the row and on its child widgets alike, since a click on the icon or a
    // text is delivered to that label first.
    m_walkIn->installEventFilter(this);
    for (QWidget *w : m_walkIn->findChildren<QWidget *>())
        w->installEventFilter(this);
    layout->addWidget(m_outline);

    m_form = new QWidget(this);
    auto *formLayout = new QVBoxLayout(m_form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(16);
    // Starts without segments, because their labels depend on the language; refresh() sets them.
    m_type = new SegmentedChoice({}, m_form);
    m_type->setExpand(true);
    formLayout->addWidget(m_type);
    auto *gridHost = new QWidget(m_form);
    m_grid = new FormGridLayout(gridHost, 170, 16, 16);
    m_grid->setMaxColumns(4);
    m_id = new SavedReceiverField(QString(), QString(), true, gridHost);
    m_name = new SavedReceiverField(QString(), QString(), false, gridHost);
    m_mobile = new SyncedTextField(QString(), QString(), gridHost);
    m_mobile->setKeyboard(SyncedTextField::Keyboard::phone);
    m_payment = new SyncedTextField(QString(), QString(), gridHost);
    m_grid->addWidget(m_id);
    m_grid->addWidget(m_name);
    m_grid->addWidget(m_mobile);
    m_grid->addWidget(m_payment);
    formLayout->addWidget(gridHost);
    layout->addWidget(m_form);

    // Changes the type alone. An ID or name typed before the switch is not cleared by this edit.
    connect(m_type, &SegmentedChoice::changed, this, [this](const QVariant &value) {
        const auto type = value.value<PartyType>();
        editBuyer([type](ReceiptBuyerDraft &b) { b.type = type; }, u"buyer.type"_s);
    });
    connect(m_id, &SavedReceiverField::changed, this, [this](const QString &text) {
        // Blanks around the ID are dropped, so a pasted " 123 " is stored as "123".
        editBuyer([&text](ReceiptBuyerDraft &b) { b.id = text.trimmed(); }, u"buyer.id"_s);
    });
    connect(m_name, &SavedReceiverField::changed, this, [this](const QString &text) {
        // Kept as typed: a blank between two words must not go while the user types.
        editBuyer([&text](ReceiptBuyerDraft &b) { b.name = text; }, u"buyer.name"_s);
    });
    connect(m_mobile, &SyncedTextField::changed, this, [this](const QString &text) {
        editBuyer([&text](ReceiptBuyerDraft &b) { b.mobileNumber = text.trimmed(); }, u"buyer.mobileNumber"_s);
    });
    connect(m_payment, &SyncedTextField::changed, this, [this](const QString &text) {
        editBuyer([&text](ReceiptBuyerDraft &b) { b.paymentNumber = text.trimmed(); }, u"buyer.paymentNumber"_s);
    });
    // Both fields share one handler, because a saved receiver fills the buyer as a whole,
    // whichever field it was picked from.
    connect(m_id, &SavedReceiverField::picked, this, &ReceiptCustomerCard::pick);
    connect(m_name, &SavedReceiverField::picked, this, &ReceiptCustomerCard::pick);
    // Leaving a field reports it as touched. The path must be spelled the same in the edit, in
    // touch() and in the error() lookup in refresh(), or the three no longer speak of the same
    // field.
    connect(m_id, &SavedReceiverField::blurred, this, [this] { controller()->touch(u"buyer.id"_s); });
    connect(m_name, &SavedReceiverField::blurred, this, [this] { controller()->touch(u"buyer.name"_s); });
    connect(m_payment, &SyncedTextField::blurred, this, [this] { controller()->touch(u"buyer.paymentNumber"_s); });

    Container &c = services.container();
    m_savedWatch = c.listen(services.repositories.savedReceiversProvider,
                            std::function<void(const AsyncValue<QList<SavedReceiver>> &)>(
                                [this](const AsyncValue<QList<SavedReceiver>> &list) {
                                    // While the list is loading or has failed without a value, the
                                    // fields simply get no suggestions.
                                    m_saved = list.value.value_or(QList<SavedReceiver>{});
                                    refresh();
                                }));
    // Takes what is already loaded, so the first fill does not have to wait for the next change of
    // the list.
    m_saved = c.read(services.repositories.savedReceiversProvider).value.value_or(QList<SavedReceiver>{});
    retranslate();
    refreshTheme();
}

// isVisibleTo asks whether the row would show if the card did. The answer is therefore right even
// before the card is on screen, when isVisible would be false.
bool ReceiptCustomerCard::walkInShown() const
{
    return m_outline->isVisibleTo(this);
}

// The flag alone changes nothing on screen; the refresh swaps the row for the form and fills its
// fields.
void ReceiptCustomerCard::openDetails()
{
    m_opened = true;
    refresh();
}

// The watched object is not looked at, so a widget given this filter opens the form on a left
// click. The event is passed on and not swallowed.
bool ReceiptCustomerCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        openDetails();
    return ReceiptCard::eventFilter(watched, event);
}

void ReceiptCustomerCard::resizeEvent(QResizeEvent *event)
{
    ReceiptCard::resizeEvent(event);
    elideBadge();
}

// On one line, cut with an ellipsis when short of room.
void ReceiptCustomerCard::elideBadge()
{
    // The 8 is the header's spacing. Example: a card 300 px wide with a title of 60 leaves 232 for
    // the badge; on a very narrow card 40 is used as the least.
    const int room = width() - m_title->sizeHint().width() - 8;
    m_badge->setText(m_badge->fontMetrics().elidedText(optionalBelow.text(l10n()), Qt::ElideRight, qMax(40, room)));
}

// The change is captured by reference and lives only as long as this call, so edit() has to run
// the function before it returns.
void ReceiptCustomerCard::editBuyer(const std::function<void(ReceiptBuyerDraft &)> &change, const QString &path) const
{
    edit(
        [&change](ReceiptDraft d) {
            change(d.buyer);
            return d;
        },
        path);
}

void ReceiptCustomerCard::pick(const SavedReceiver &saved)
{
    // The whole buyer is replaced in one edit, not field by field, and the edit is filed under the
    // name's path.
    edit([saved](ReceiptDraft d) {
        d.buyer = receipt_cards::withSavedCustomer(d.buyer, saved);
        return d;
    },
         u"buyer.name"_s);
    // Only the order of later suggestions depends on it: its outcome is not shown.
    detach(services().container().read(services().repositories.receiverRepositoryProvider)->markUsed(saved.id), receiptCustomerCardLog(),
           u"Marking a customer used failed"_s);
}

// Brings the widgets in line with the draft, the language and the theme. It can be called at any
// time: without a state it does nothing, and it derives all it shows anew.
void ReceiptCustomerCard::refresh()
{
    if (!hasState())
        return;
    const AppLocalizations &t = l10n();
    const J8Tokens &k = tokens();
    const ReceiptBuyerDraft &b = draft().buyer;
    QFont titleFont = font();
    titleFont.setWeight(QFont::DemiBold);
    styleLabel(m_title, titleFont, k.ink);
    m_title->setText(customerTitle.text(t));
    const bool person = b.type == PartyType::person;
    // The note on the limit concerns individuals only, so it goes away for businesses and
    // foreigners.
    m_badge->setVisible(person);
    styleLabel(m_badge, font(), k.inkMuted);
    // Measured after the title's text and both fonts are set, since the room left depends on them.
    elideBadge();

    const bool walk = receipt_cards::showsWalkIn(state(), m_opened);
    // Exactly one of the two is shown, the row or the form.
    m_outline->setVisible(walk);
    m_form->setVisible(!walk);
    if (walk) {
        m_walkInIcon->setPixmap(themedIcon(IconSubject::person, k.inkSoft).pixmap(18, 18));
        // The radius is half of the icon's fixed 30 px, which makes the background a circle.
        m_walkInIcon->setStyleSheet(u"background: %1; border-radius: 15px;"_s.arg(k.surfaceAlt.name()));
        styleLabel(m_walkInText, font(), k.ink);
        m_walkInText->setText(walkIn.text(t));
        styleLabel(m_walkInAction, font(), k.accentInk);
        m_walkInAction->setText(addDetails.text(t));
        // The hidden form is left as it was. Its fields are filled by the first refresh that shows
        // it.
        return;
    }
    m_type->setSemanticLabel(receiverTypeLabel.text(t));
    m_type->setSegments({ChoiceSegment::of(PartyType::person, individual.text(t)),
                         ChoiceSegment::of(PartyType::business, business.text(t)),
                         ChoiceSegment::of(PartyType::foreigner, foreign.text(t))});
    // Comes after the segments are set, so that the type to select is among them.
    m_type->select(b.type);

    const Tx &idLabel = b.type == PartyType::business ? rinLabel : b.type == PartyType::person ? nationalIdLabel : foreignIdLabel;
    // A person's ID and name are optional below the threshold; from it on the tag says required.
    const bool personOptional = person && !ReceiptValidator::atBuyerIdThreshold(draft(), state().calc);
    // Three cases: a person below the limit gets the optional label, a person from the limit on
    // gets the required one, and a business or foreigner gets the label without the optional mark.
    const auto personLabel = [person, personOptional](const QString &label) {
        return person && !personOptional ? requiredLabel(label) : optionalLabel(label, personOptional);
    };
    m_id->setLabel(personLabel(idLabel.text(t)));
    m_id->setNumberKeyboard(b.type != PartyType::foreigner);
    m_id->setSavedReceivers(m_saved);
    m_id->setValue(b.id);
    m_id->setError(error(u"buyer.id"_s));
    m_name->setLabel(personLabel(nameLabel.text(t)));
    m_name->setSavedReceivers(m_saved);
    m_name->setValue(b.name);
    m_name->setError(error(u"buyer.name"_s));
    m_mobile->setLabel(optionalLabel(mobileLabel.text(t), true));
    m_mobile->setValue(b.mobileNumber);
    m_mobile->setError(error(u"buyer.mobileNumber"_s));
    // Depends on the type of the receipt through its industry, not on the type of the buyer.
    const bool paymentRequired = paymentNumberRule(industry(draft().type)) == FieldRule::required;
    m_payment->setLabel(optionalLabel(paymentLabel.text(t), !paymentRequired));
    m_payment->setValue(b.paymentNumber);
    m_payment->setError(error(u"buyer.paymentNumber"_s));
    // The labels and errors set above can change the size of the fields, so the grid has to
    // measure them again.
    m_grid->invalidate();
}

} // namespace ravlo
