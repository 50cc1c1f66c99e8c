/*
 * Edits the order or return details of a receipt, and offers a compact one-line row that sums them
 * up and reports taps. The card's fields turn changes into edit() calls, and refresh() decides
 * from the draft's rules which fields show, whether they are marked optional and what they hold.
 * The row only reads the state. openReceiptFieldsModal() hosts a receipt card in a modal: it fills
 * the card with the current state, then forwards later states to it while the modal runs. It needs
 * a loaded receipt state and otherwise returns without opening anything.
 */
#include "presentation/features/receipts/view/receipt_order_card.h"

#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_card_rules.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/date_time_fields.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/synced_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx orderTitle{u"Order", u"الطلب"};
constexpr Tx returnTitle{u"Return details", u"تفاصيل المرتجع"};
constexpr Tx returnOf{u"Return of receipt", u"مرتجع للإيصال"};
constexpr Tx reasonLabel{u"Why there is no reference", u"سبب عدم وجود مرجع"};
constexpr Tx dateLabel{u"Original sale date", u"تاريخ البيع الأصلي"};
constexpr Tx orderLabel{u"Order / table", u"الطلب / الطاولة"};
constexpr Tx deliveryLabel{u"Delivery", u"طريقة التسليم"};
constexpr Tx grossLabel{u"Gross weight (kg)", u"الوزن الإجمالي (كجم)"};
constexpr Tx netLabel{u"Net weight (kg)", u"الوزن الصافي (كجم)"};
constexpr Tx done{u"Done", u"تم"};

IconSubject iconOf(const ReceiptDraft &d)
{
    // The shipped icon font has no bell or return arrow: a shop front for an order, an arrow back
    // for a return.
    return isReturn(d.type) ? IconSubject::arrowBack : IconSubject::storefront;
}

QString titleOf(const ReceiptDraft &d)
{
    return (isReturn(d.type) ? returnTitle : orderTitle).text(activeL10n());
}

// Builds one item per enum value by casting 0, 1, 2 and so on up to the size of the name table, so
// the enumerators must run from 0 without gaps. The item's value is the valueName() that
// enumByName() turns back into the enum in the change handlers; its label is in the active
// language, which is why refresh() builds the list anew.
template<typename E>
QList<SelectField::Item> itemsOf()
{
    QList<SelectField::Item> items;
    for (int i = 0; i < int(EnumNames<E>::values.size()); ++i)
        items.append({valueName(static_cast<E>(i)), label(static_cast<E>(i), activeL10n())});
    return items;
}

bool shown(FieldRule rule)
{
    return rule != FieldRule::none;
}

} // namespace

// Creates the fields without labels or values, since those depend on the language and the draft
// and are filled in by refresh(). The order of the addWidget() calls is the order of the fields in
// the grid.
ReceiptOrderCard::ReceiptOrderCard(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ReceiptCard(services, std::move(args), parent)
{
    m_gridHost = new QWidget(this);
    m_grid = new FormGridLayout(m_gridHost, 170, 16, 16);
    m_grid->setMaxColumns(4);
    m_reference = new QWidget(m_gridHost);
    auto *refLayout = new QVBoxLayout(m_reference);
    refLayout->setContentsMargins(0, 0, 0, 0);
    refLayout->setSpacing(2);
    m_referenceLabel = new QLabel(m_reference);
    m_referenceValue = new QLabel(m_reference);
    // Plain text keeps a receipt number or reference from being interpreted as rich text; the
    // label stays selectable so that it can be copied.
    m_referenceValue->setTextFormat(Qt::PlainText);
    m_referenceValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    refLayout->addWidget(m_referenceLabel);
    refLayout->addWidget(m_referenceValue);
    m_grid->addWidget(m_reference, FormGridLayout::Span::fullRow);
    m_reason = new SelectField(QString(), m_gridHost);
    m_date = new DateField(std::nullopt, QString(), m_gridHost);
    m_date->setClearable(true);
    m_order = new SyncedTextField(QString(), QString(), m_gridHost);
    m_delivery = new SelectField(QString(), m_gridHost);
    m_gross = new DecimalField(std::nullopt, QString(), m_gridHost);
    m_net = new DecimalField(std::nullopt, QString(), m_gridHost);
    for (QWidget *w : {static_cast<QWidget *>(m_reason), static_cast<QWidget *>(m_date),
                       static_cast<QWidget *>(m_order), static_cast<QWidget *>(m_delivery),
                       static_cast<QWidget *>(m_gross), static_cast<QWidget *>(m_net)})
        m_grid->addWidget(w);
    m_gross->setAllowNegative(false);
    m_net->setAllowNegative(false);

    m_card = new SectionCard(QString(), std::nullopt, nullptr, m_gridHost, 18, IconSubject::storefront, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);

    // The handlers give edit() a function that takes a draft and returns it with one field
    // changed, so the other fields keep whatever the draft holds when the function runs. The path
    // names the edited field and matches the one refresh() uses to look up its error.
    connect(m_reason, &SelectField::changed, this, [this](const QString &value) {
        const std::optional<ReturnReason> reason = enumByName<ReturnReason>(value);
        edit(
            [reason](ReceiptDraft d) {
                d.returnReason = reason;
                return d;
            },
            u"returnReason"_s);
    });
    connect(m_date, &DateField::changed, this, [this](const std::optional<DateTime> &picked) {
        // Stays empty when the date was cleared, which removes the sale date from the draft.
        std::optional<DateTime> stored;
        if (picked) {
            // Only the local calendar day is taken from the picked value; originalSaleDate() gets
            // that day together with the current time from the clock provider.
            const DateTime::Fields f = picked->toLocal().fields();
            // this-> is needed because the constructor's services parameter hides the method of
            // the same name, and the lambda does not capture that parameter.
            const DateTime now = this->services().container().read(this->services().root.clockProvider)->now();
            stored = receipt_cards::originalSaleDate(QDate(f.year, f.month, f.day), now);
        }
        edit(
            [stored](ReceiptDraft d) {
                d.salesIssuedDateTime = stored;
                return d;
            },
            u"salesIssuedDateTime"_s);
    });
    connect(m_order, &SyncedTextField::changed, this, [this](const QString &text) {
        edit(
            [text](ReceiptDraft d) {
                d.orderNameCode = text;
                return d;
            },
            u"orderNameCode"_s);
    });
    connect(m_delivery, &SelectField::changed, this, [this](const QString &value) {
        const std::optional<DeliveryMode> mode = enumByName<DeliveryMode>(value);
        edit(
            [mode](ReceiptDraft d) {
                d.deliveryMode = mode;
                return d;
            },
            u"deliveryMode"_s);
    });
    // The two weights are edited without a path, and refresh() accordingly sets no error on them.
    connect(m_gross, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
        edit([value](ReceiptDraft d) {
            d.grossWeight = value;
            return d;
        });
    });
    connect(m_net, &DecimalField::changed, this, [this](const std::optional<Decimal> &value) {
        edit([value](ReceiptDraft d) {
            d.netWeight = value;
            return d;
        });
    });
    retranslate();
    refreshTheme();
}

bool ReceiptOrderCard::hasFields(const ReceiptEditorState &state)
{
    return receipt_cards::orderHasFields(state.draft);
}

// isVisibleTo(this) asks whether the reference would show if the card did, so the answer is right
// even while the card itself is not on screen.
QString ReceiptOrderCard::referenceText() const
{
    return m_reference->isVisibleTo(this) ? m_referenceValue->text() : QString();
}

// Lists the fields in grid order, again judged relative to the card and not to the screen.
QList<QWidget *> ReceiptOrderCard::shownFields() const
{
    QList<QWidget *> out;
    for (QWidget *w : {m_reference, static_cast<QWidget *>(m_reason), static_cast<QWidget *>(m_date),
                       static_cast<QWidget *>(m_order), static_cast<QWidget *>(m_delivery),
                       static_cast<QWidget *>(m_gross), static_cast<QWidget *>(m_net)}) {
        if (w->isVisibleTo(this))
            out << w;
    }
    return out;
}

void ReceiptOrderCard::refresh()
{
    if (!hasState())
        return;
    const AppLocalizations &t = l10n();
    const ReceiptDraft &d = draft();
    // The rules are worked out from the draft on each refresh, so a changed draft can show, hide
    // or relabel fields at once.
    const receipt_cards::OrderRules rules = receipt_cards::orderRules(d);
    m_card->setTitle(titleOf(d));

    m_reference->setVisible(rules.referenceShown);
    if (rules.referenceShown) {
        styleLabel(m_referenceLabel, m_referenceLabel->font(), tokens().inkSoft);
        m_referenceLabel->setText(returnOf.text(t));
        // A return made from a known sale shows that sale's receipt number; in other cases the
        // reference UUID stored in the draft is shown.
        const bool sale = state().mode == ReceiptEditorMode::returnOf && state().baseReceipt;
        m_referenceValue->setText(sale ? state().baseReceipt->receiptNumber : d.referenceUuid);
    }

    // One rule governs both the reason and the date, so they appear and disappear together.
    const bool returnShown = shown(rules.returnDetails);
    const bool returnOptional = rules.returnDetails == FieldRule::optional;
    m_reason->setVisible(returnShown);
    m_date->setVisible(returnShown);
    if (returnShown) {
        m_reason->setLabel(optionalLabel(reasonLabel.text(t), returnOptional));
        m_reason->setItems(itemsOf<ReturnReason>());
        m_reason->setValue(d.returnReason ? std::optional(valueName(*d.returnReason)) : std::nullopt);
        m_reason->setError(error(u"returnReason"_s));
        const DateTime now = services().container().read(services().root.clockProvider)->now();
        const DateTime::Fields today = now.toLocal().fields();
        // The last day is today in local time, not UTC: at 22:30 UTC on 9 March, a till at UTC+2
        // is already on 10 March. It is set on each refresh, so it moves on when a form stays open
        // past midnight.
        m_date->setLastDate(QDate(today.year, today.month, today.day));
        m_date->setLabel(optionalLabel(dateLabel.text(t), returnOptional));
        m_date->setValue(d.salesIssuedDateTime);
        m_date->setError(error(u"salesIssuedDateTime"_s));
    }

    // This field and those below are filled even while hidden, so they are up to date when a rule
    // brings them back.
    m_order->setVisible(shown(rules.orderNameCode));
    m_order->setLabel(optionalLabel(orderLabel.text(t), rules.orderNameCode == FieldRule::optional));
    m_order->setValue(d.orderNameCode);
    m_order->setError(error(u"orderNameCode"_s));

    m_delivery->setVisible(shown(rules.deliveryMode));
    m_delivery->setLabel(optionalLabel(deliveryLabel.text(t), rules.deliveryMode == FieldRule::optional));
    m_delivery->setItems(itemsOf<DeliveryMode>());
    m_delivery->setValue(d.deliveryMode ? std::optional(valueName(*d.deliveryMode)) : std::nullopt);
    m_delivery->setError(error(u"deliveryMode"_s));

    const bool weights = shown(rules.weights);
    const bool weightsOptional = rules.weights == FieldRule::optional;
    m_gross->setVisible(weights);
    m_net->setVisible(weights);
    m_gross->setLabel(optionalLabel(grossLabel.text(t), weightsOptional));
    m_net->setLabel(optionalLabel(netLabel.text(t), weightsOptional));
    m_gross->setValue(d.grossWeight);
    m_net->setValue(d.netWeight);
    m_grid->invalidate();
}

// A row of fixed height: the minimum and maximum are both 46, so its layout cannot stretch or
// squeeze it.
ReceiptOrderRow::ReceiptOrderRow(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ReceiptCard(services, std::move(args), parent)
{
    setMinimumHeight(46);
    setMaximumHeight(46);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(10);
    m_icon = new QLabel(this);
    m_title = new QLabel(this);
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // Ignored width keeps a long summary from widening the row; the label takes the room left over
    // and refresh() cuts the text to fit.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_summary, 1);
    setAccessibleName(orderTitle.english());
    retranslate();
    refreshTheme();
}

QString ReceiptOrderRow::summary() const
{
    return hasState() ? receipt_cards::orderSummary(draft(), l10n()) : QString();
}

void ReceiptOrderRow::refresh()
{
    if (!hasState())
        return;
    // Cleared first so that the warning goes away once the issues do. An issue counts only if its
    // path belongs to the order and the state reports it as visible, so a problem not yet shown to
    // the user does not turn the row red.
    m_warned = false;
    for (const ValidationIssue &issue : state().issues) {
        if (receipt_cards::isOrderPath(issue.path) && state().visibleIssue(issue.path))
            m_warned = true;
    }
    const J8Tokens &t = tokens();
    const QColor ink = m_warned ? t.dangerInk : t.inkSoft;
    m_icon->setPixmap(themedIcon(iconOf(draft()), ink).pixmap(18, 18));
    m_title->setText(titleOf(draft()));
    styleLabel(m_title, font(), t.ink);
    const QString text = summary();
    // Styled before the text is measured, because the cut below depends on the label's font.
    styleLabel(m_summary, font(), ink);
    // At the row's end whatever the summary's own direction (a Latin order code in Arabic).
    m_summary->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignLeft : Qt::AlignRight));
    // The floor of 40 px covers a label that has little or no width yet: at width 0 the text is
    // cut for 40 px, at width 200 for 200 px. The tooltip keeps the uncut text.
    m_summary->setText(m_summary->fontMetrics().elidedText(text, Qt::ElideRight, qMax(40, m_summary->width())));
    m_summary->setToolTip(text);
    update();
}

void ReceiptOrderRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    p.setPen(QPen(m_warned ? t.dangerInk : t.line, 1));
    p.setBrush(t.surface);
    // The half-pixel inset centres the 1 px border on the outermost pixels: at a width of 300 it
    // runs from 0.5 to 299.5. Without it, half of the line would fall outside the widget and be
    // clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void ReceiptOrderRow::resizeEvent(QResizeEvent *event)
{
    ReceiptCard::resizeEvent(event);
    // The summary is cut to the room it has now.
    if (hasState())
        refresh();
}

// A tap counts on release and only inside the row, so pressing and then dragging off cancels it.
void ReceiptOrderRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    ReceiptCard::mouseReleaseEvent(event);
}

QCoro::Task<> openReceiptFieldsModal(QWidget *context, AppServices &services, ReceiptEditorArgs args,
                                     std::function<QString(const ReceiptEditorState &)> title,
                                     std::function<ReceiptCard *(QWidget *parent)> body)
{
    Container &c = services.container();
    const auto &entry = services.editors.receiptEditorProvider(args);
    const AsyncValue<ReceiptEditorState> now = c.read(entry);
    // Without a loaded state there is nothing to fill the card or title with, so no modal opens.
    if (!now.value)
        co_return;
    auto *host = new QWidget;
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    SectionFlags::setBare(host, true);
    ReceiptCard *card = body(host);
    layout->addWidget(card);
    // Set before the modal is built, so it opens with its fields filled in; the listener below
    // brings the later states.
    card->setState(*now.value);
    // The title is computed once, from the state at opening. The button merely closes the modal,
    // as the fields have already sent their edits when they changed.
    auto *modal = new FormModal(title(*now.value), host, done.text(activeL10n()), {}, nullptr, nullptr, 560);
    // The callback is stored in the modal it closes; a QPointer becomes null when the modal is
    // destroyed, where a raw pointer would dangle.
    QPointer<FormModal> guard(modal);
    modal->setOnPrimary([guard] { closeFormModal(guard); });
    // The card follows each edit as it lands, for as long as the modal is open.
    auto subscription = std::make_shared<Subscription>(
        c.listen<AsyncValue<ReceiptEditorState>>(entry, [card = QPointer<ReceiptCard>(card)](const auto &v) {
            if (card && v.value)
                card->setState(*v.value);
        }));
    auto running = runFormModal(context, modal);
    co_await running;
}

// The title follows the draft's type, so the same card opens as order or as return details.
QCoro::Task<> openOrderDetails(QWidget *context, AppServices &services, ReceiptEditorArgs args)
{
    auto opening = openReceiptFieldsModal(
        context, services, args, [](const ReceiptEditorState &s) { return titleOf(s.draft); },
        [&services, args](QWidget *parent) -> ReceiptCard * { return new ReceiptOrderCard(services, args, parent); });
    co_await opening;
}

} // namespace ravlo
