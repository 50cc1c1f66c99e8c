/*
 * Renders a receipt's content as stacked cards, along with the small widgets they are made of: the
 * QR square, the related-receipt row, the item row and the divider. ReceiptContentCards::build()
 * makes the cards; a change of language, of light or dark theme or of the ETA environment throws
 * them all away and runs it again. State that must outlive a rebuild, such as whether the JSON is
 * open, therefore sits in the object and not in the child widgets. After that, place() moves only
 * the QR code, beside or above the facts, as the width changes.
 */
#include "presentation/features/receipts/view/receipt_content_cards.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace ravlo {

namespace {

// Each pair holds the English text and then the Arabic one. The text is picked while a card is
// being built, so a new language shows only after a rebuild.
constexpr Tx tDocumentType{u"Document type", u"نوع المستند"};
constexpr Tx tCardDate{u"Date", u"التاريخ"};
constexpr Tx tCardTotal{u"Total", u"الإجمالي"};
constexpr Tx tPayment{u"Payment method", u"طريقة الدفع"};
constexpr Tx tCardCustomer{u"Customer", u"العميل"};
constexpr Tx tNationalId{u"National ID", u"الرقم القومي"};
constexpr Tx tRin{u"Registration number (RIN)", u"رقم التسجيل الضريبي"};
constexpr Tx tForeignId{u"Foreign tax ID", u"الرقم الضريبي الأجنبي"};
constexpr Tx tOrder{u"Order / table", u"الطلب / الطاولة"};
constexpr Tx tDelivery{u"Delivery", u"طريقة التسليم"};
constexpr Tx tNoReference{u"Why there is no reference", u"سبب عدم وجود مرجع"};
constexpr Tx tCardEtaUuid{u"ETA UUID", u"معرّف المستند (UUID)"};
constexpr Tx tScan{u"Scan to verify this receipt on the ETA portal", u"امسح الرمز للتحقق من الإيصال على بوابة مصلحة الضرائب"};
constexpr Tx tItems{u"Items", u"الأصناف"};
constexpr Tx tTotals{u"Totals", u"الإجماليات"};
constexpr Tx tSalesTotal{u"Sales total", u"إجمالي المبيعات"};
constexpr Tx tDiscounts{u"Discounts", u"الخصومات"};
constexpr Tx tNet{u"Net amount", u"الصافي"};
constexpr Tx tItemsDiscount{u"Items discount", u"خصم الأصناف"};
// Stands in for an extra discount that carries no description of its own.
constexpr Tx tExtraDiscount{u"Extra discount", u"خصم إضافي"};
constexpr Tx tJson{u"Receipt JSON", u"بيانات الإيصال (JSON)"};

// Receipt data is shown through this label. PlainText matters: by default QLabel guesses the
// format, and a description such as "<b>Tea</b>" would be rendered as markup instead of shown as
// written.
QLabel *plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Empties a layout but keeps the layout itself for reuse. Widgets are deleted at once, not with
// deleteLater, so this must not run from inside a signal or event handler of a widget it is about
// to delete.
void deleteContents(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *inner = item->layout())
            deleteContents(inner);
        // A taken item belongs to the caller. For a nested layout the item is that layout, so it
        // may go only after its own contents are gone.
        delete item;
    }
}

} // namespace

// ---- QR

QrImage::QrImage(const QString &text, int side, QWidget *parent)
    : QWidget(parent), m_text(text), m_matrix(QrMatrix::encode(text)), m_side(side)
{
    // The text is encoded once, in the constructor; painting only draws the finished matrix into
    // this fixed square.
    setFixedSize(side, side);
}

void QrImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // White in the dark theme too, because scanners need dark modules on a light ground.
    p.fillRect(rect(), Qt::white);
    // With a side of 148 the 8 px margins leave 132 by 132 for the code.
    paintQr(p, QRectF(rect()).adjusted(8, 8, -8, -8), m_matrix);
}

// ---- reference row

ReferenceLink::ReferenceLink(AppServices &services, QString label, QString uuid, QWidget *parent)
    : ThemedWidget(parent),
      m_router(services.container().read(services.shell.routerProvider)),
      m_label(std::move(label)),
      m_uuid(std::move(uuid))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(20, 20);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = plain(m_label, this);
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    // The width of the text is ignored by the layout, so a long UUID cannot force the row wider.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    m_end = new QWidget(this);
    auto *end = new QHBoxLayout(m_end);
    end->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_end, 0, Qt::AlignVCenter);
    // Gives the row its UUID and copy button first, so it is complete even while the lookup has no
    // answer yet.
    follow(std::nullopt);
    // The callback may be called after the row is gone; the QPointer is null by then and the call
    // does nothing.
    QPointer<ReferenceLink> self(this);
    const auto &entry = services.receiptViews.storedReceiptProvider(m_uuid);
    m_subscription = services.container().listen(
        entry,
        std::function<void(const AsyncValue<std::optional<LocalReceipt>> &)>(
            [self](const AsyncValue<std::optional<LocalReceipt>> &state) {
                // Two levels of optional: without an outer value the lookup has no result and the
                // row stays as it is. An outer value holding nullopt is a real answer, not stored,
                // and is followed.
                if (self && state.value)
                    self->follow(*state.value);
            }),
        true);
    refreshTheme();
}

// Returns the text as displayed, which can be cut with an ellipsis. The whole text is in the
// label's tooltip and its "fullText" property.
QString ReferenceLink::subtitle() const
{
    return m_subtitle->text();
}

// Switches the row between its two forms. The subtitle is renewed on every call, since the receipt
// number may change while the receipt stays stored; the end widget is replaced only when the form
// changes.
void ReferenceLink::follow(const std::optional<LocalReceipt> &receipt)
{
    const bool stored = receipt.has_value();
    const QString text = stored ? receipt->receiptNumber : m_uuid;
    // At least 80 px are assumed, so a label that has hardly any width yet still gets readable
    // text.
    m_subtitle->setText(QFontMetrics(m_subtitle->font()).elidedText(text, Qt::ElideRight, std::max(80, m_subtitle->width())));
    m_subtitle->setToolTip(text);
    m_subtitle->setProperty("fullText", text);
    // m_stored starts as false, so the first call with nullopt looks unchanged. The test for an
    // empty layout lets that call through to create the copy button.
    if (stored == m_stored && !m_end->layout()->isEmpty())
        return;
    m_stored = stored;
    deleteContents(m_end->layout());
    if (stored)
        m_end->layout()->addWidget(new MirroredIcon(IconSubject::chevronEnd, 20, std::nullopt, m_end));
    else
        m_end->layout()->addWidget(new CopyButton(m_uuid, m_end));
    setCursor(stored ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ReferenceLink::activate()
{
    if (m_stored && m_router)
        m_router->go(AppRoutes::receipt(m_uuid));
}

void ReferenceLink::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must also fall inside the row, so pressing and then dragging away cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    ThemedWidget::mouseReleaseEvent(event);
}

void ReferenceLink::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_icon->setPixmap(themedIcon(IconSubject::link, theme.tokens.inkSoft).pixmap(20, 20));
    styleLabel(m_title, theme.font(TextRole::bodyMedium), theme.tokens.ink);
    styleLabel(m_subtitle, theme.font(TextRole::bodySmall), theme.tokens.inkSoft);
}

// ---- line row

namespace {

class LineRow final : public ThemedWidget
{
public:
    // The tax names and the money format come in as functions, so the row needs neither the code
    // tables nor the currency. They are called only here and are not kept.
    LineRow(const ReceiptContentLine &line, const std::function<QString(const QString &)> &taxName,
            const std::function<QString(const Decimal &)> &money, QWidget *parent)
        : ThemedWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        auto *start = new QVBoxLayout;
        start->setSpacing(2);
        m_description = plain(line.description, this);
        start->addWidget(m_description);
        // Data of either script keeps its own order inside the interface's direction.
        const QString amounts = Formats::amount(line.quantity).remove(QChar(0x2066)).remove(QChar(0x2069)) + QLatin1Char(' ') +
                                line.unitType + QStringLiteral(" \u00D7 ") +
                                Formats::amount(line.unitPrice).remove(QChar(0x2066)).remove(QChar(0x2069));
        // U+2066 and U+2069 open and close a left-to-right isolate. They are taken out of the
        // single amounts above, so that quantity, unit, multiplication sign and price form one
        // run, which Formats::ltr then handles as a whole.
        m_muted << plain(Formats::join({Formats::ltr(amounts), line.itemCode}), this);
        for (const ReceiptContentDiscount &d : line.discounts)
            m_muted << plain(Formats::join({d.description, QStringLiteral("\u2212") + Formats::amount(d.amount)}, QStringLiteral(" ")),
                             this);
        // A tax reads as name, rate, amount. With a rate of 14 the middle part is "14%"; without a
        // rate that part is left out.
        for (const ReceiptContentTax &t : line.taxes) {
            QStringList parts{taxName(t.taxType)};
            if (t.rate)
                parts << Formats::amount(*t.rate) + QLatin1Char('%');
            parts << Formats::amount(t.amount);
            m_muted << plain(Formats::join(parts), this);
        }
        // Added only now, which gives the order amounts, discounts, taxes under the description.
        for (QLabel *label : m_muted)
            start->addWidget(label);
        layout->addLayout(start, 1);
        m_total = plain(money(line.total), this);
        // An amount must not break over two lines; the description column has the stretch and
        // wraps instead.
        m_total->setWordWrap(false);
        layout->addWidget(m_total, 0, Qt::AlignTop);
        // Must come last: it styles the labels created above, including all those gathered in
        // m_muted.
        refreshTheme();
    }

protected:
    void refreshTheme() override
    {
        const AppTheme theme = themeFor(this);
        styleLabel(m_description, theme.font(TextRole::bodyMedium), theme.tokens.ink);
        for (QLabel *label : m_muted)
            styleLabel(label, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
        styleLabel(m_total, theme.font(TextRole::bodyMedium), theme.tokens.ink);
    }

private:
    QLabel *m_description;
    QList<QLabel *> m_muted;
    QLabel *m_total;
};

class Divider final : public ThemedWidget
{
public:
    explicit Divider(QWidget *parent) : ThemedWidget(parent) { setFixedHeight(24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // One pixel at mid-height: in the 24 px set above, the line is drawn at y = 12 with the
        // rest as space around it.
        p.fillRect(QRect(0, height() / 2, width(), 1), tokens().line);
    }
};

} // namespace

// ---- cards

ReceiptContentCards::ReceiptContentCards(AppServices &services, ReceiptContent content, QString json, Facts extraFacts,
                                         References references, QWidget *parent)
    : ThemedWidget(parent),
      m_services(services),
      m_content(std::move(content)),
      m_json(std::move(json)),
      m_extra(std::move(extraFacts)),
      m_references(std::move(references))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    QPointer<ReceiptContentCards> self(this);
    // Read before listening and before the first build, which needs the environment to decide on
    // the QR code.
    m_environment = services.container().read(services.receipts.receiptEnvironmentProvider);
    // Rebuilds only when the environment differs from the one already held, so a repeated notice
    // does not throw the cards away for nothing.
    m_environmentWatch = services.container().listen(
        services.receipts.receiptEnvironmentProvider, std::function<void(const EtaEnvironment &)>([self](const EtaEnvironment &e) {
            if (self && !(self->m_environment && *self->m_environment == e)) {
                self->m_environment = e;
                self->build();
            }
        }));
    build();
}

// Searched anew at each call, because a rebuild deletes the rows. Pointers from an earlier call
// must not be kept across one.
QList<ReferenceLink *> ReceiptContentCards::referenceLinks() const
{
    return findChildren<ReferenceLink *>();
}

// Before the first build m_builtDark is empty and there is nothing to renew. Afterwards only a
// change between light and dark leads to a rebuild.
void ReceiptContentCards::refreshTheme()
{
    // Icons and colours are set when built: a switch of theme builds again.
    if (m_builtDark && *m_builtDark != themeFor(this).isDark)
        build();
}

void ReceiptContentCards::retranslate()
{
    build();
}

// Creates every card from the stored content. All child pointers held in members are replaced
// here, so none of them may be carried over from before the call.
void ReceiptContentCards::build()
{
    m_builtDark = themeFor(this).isDark;
    const AppLocalizations &l10n = activeL10n();
    const QString currency = m_content.currency.toUpper();
    const auto tables = m_services.container().read(m_services.root.codeTablesProvider);
    const QString language = Formats::language();
    // Falls back to the bare tax code when the tables are not there or do not know it, so a row is
    // never left without a name.
    auto taxName = [tables, language](const QString &code) {
        const TaxTypeInfo *info = tables ? tables->taxType(code) : nullptr;
        return info ? info->description(language) : code;
    };
    auto money = [currency](const Decimal &amount) { return Formats::money(amount, currency); };

    deleteContents(m_layout);
    // The old QR widget has just been deleted and a new one is not certain to follow; place()
    // relies on null meaning that there is none.
    m_qr = nullptr;

    // Header facts.
    m_facts = new QWidget;
    auto *factsLayout = new QVBoxLayout(m_facts);
    factsLayout->setContentsMargins(0, 0, 0, 0);
    factsLayout->setSpacing(16);
    auto *flowHost = new QWidget(m_facts);
    auto *flow = new LineFlowLayout(flowHost, 32, 16);
    // Adds one label and value pair to the flow. The two flags are off unless given; the total is
    // the one fact here that sets emphasis.
    auto fact = [flowHost, flow](const QString &label, const std::optional<QString> &value, bool copy = false,
                                 bool emphasis = false) { flow->addWidget(new KeyValue(label, value, copy, emphasis, flowHost)); };
    fact(tDocumentType.text(l10n), receiptTypeLabel(l10n, m_content.receiptType));
    fact(tCardDate.text(l10n), Formats::dateTime(m_content.dateTimeIssued));
    fact(tCardTotal.text(l10n), money(m_content.totalAmount), false, true);
    fact(tPayment.text(l10n), paymentMethodLabel(l10n, m_content.paymentMethod));
    if (!m_content.buyer.name.isEmpty())
        fact(tCardCustomer.text(l10n), m_content.buyer.name);
    if (!m_content.buyer.id.isEmpty()) {
        // Labelled by the buyer's kind, as the printed receipt does.
        const Tx &idLabel = m_content.buyer.type == PartyType::business    ? tRin
                            : m_content.buyer.type == PartyType::foreigner ? tForeignId
                                                                           : tNationalId;
        fact(idLabel.text(l10n), m_content.buyer.id);
    }
    if (!m_content.orderNameCode.isEmpty())
        fact(tOrder.text(l10n), m_content.orderNameCode);
    if (m_content.deliveryMode)
        fact(tDelivery.text(l10n), label(*m_content.deliveryMode, l10n));
    if (m_content.returnReason)
        fact(tNoReference.text(l10n), label(*m_content.returnReason, l10n));
    // Calling an empty std::function throws, so callers that pass no extra facts are sorted out
    // first.
    if (m_extra) {
        for (const ReceiptFact &extra : m_extra())
            fact(extra.label, extra.value, extra.copy);
    }
    factsLayout->addWidget(flowHost);
    auto *uuidBlock = new QWidget(m_facts);
    auto *uuidLayout = new QVBoxLayout(uuidBlock);
    uuidLayout->setContentsMargins(0, 0, 0, 0);
    uuidLayout->setSpacing(0);
    uuidLayout->addWidget(new KeyValue(tCardEtaUuid.text(l10n), m_content.uuid, true, false, uuidBlock));
    if (m_references) {
        for (const ReceiptReference &reference : m_references())
            uuidLayout->addWidget(new ReferenceLink(m_services, reference.label, reference.uuid, uuidBlock));
    }
    factsLayout->addWidget(uuidBlock);
    // A UUID is one long word: it is cut rather than widening the page.
    for (QLabel *label : uuidBlock->findChildren<QLabel *>())
        label->setMinimumWidth(1);

    m_headerInner = new QWidget;
    auto *headerBox = new QBoxLayout(QBoxLayout::LeftToRight, m_headerInner);
    headerBox->setContentsMargins(0, 0, 0, 0);
    headerBox->setSpacing(16);
    headerBox->addWidget(m_facts, 1);
    // No QR code while the environment is unknown or when receiptQrFor gives no link; the facts
    // then have the header to themselves.
    if (const auto link = m_environment ? receiptQrFor(*m_environment, m_content) : std::nullopt) {
        m_qr = new QrImage(*link, 148, m_headerInner);
        m_qr->setToolTip(tScan.text(l10n));
        headerBox->addWidget(m_qr, 0, Qt::AlignTop);
    }
    // The 18 px of padding is counted in place() as 36 px for both sides. Change the two together.
    m_header = new SectionCard(std::nullopt, std::nullopt, nullptr, m_headerInner, 18);
    m_layout->addWidget(m_header);

    // Items.
    auto *items = new QWidget;
    auto *itemsLayout = new QVBoxLayout(items);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    itemsLayout->setSpacing(0);
    for (qsizetype i = 0; i < m_content.lines.size(); ++i) {
        // Dividers go between rows only: three lines get two dividers, one line or none gets no
        // divider.
        if (i > 0)
            itemsLayout->addWidget(new Divider(items));
        itemsLayout->addWidget(new LineRow(m_content.lines[i], taxName, money, items));
    }
    m_items = new SectionCard(tItems.text(l10n), std::nullopt, nullptr, items, 18, IconSubject::basket);
    m_layout->addWidget(m_items);

    // Totals.
    auto *totals = new QWidget;
    auto *totalsLayout = new QVBoxLayout(totals);
    totalsLayout->setContentsMargins(0, 0, 0, 0);
    totalsLayout->setSpacing(0);
    totalsLayout->addWidget(new AmountRow(tSalesTotal.text(l10n), money(m_content.totalSales)));
    // Without a commercial discount both rows are left out, the net amount along with the
    // discount.
    if (!m_content.totalCommercialDiscount.isZero()) {
        totalsLayout->addWidget(new AmountRow(tDiscounts.text(l10n), money(m_content.totalCommercialDiscount), false, true));
        totalsLayout->addWidget(new AmountRow(tNet.text(l10n), money(m_content.netAmount)));
    }
    // One row for each tax total, in the order of the content and under the same names as in the
    // item rows.
    for (const ReceiptContentTaxTotal &t : m_content.taxTotals)
        totalsLayout->addWidget(new AmountRow(taxName(t.taxType), money(t.amount)));
    if (!m_content.totalItemsDiscount.isZero())
        totalsLayout->addWidget(new AmountRow(tItemsDiscount.text(l10n), money(m_content.totalItemsDiscount), false, true));
    for (const ReceiptContentDiscount &d : m_content.extraDiscounts)
        totalsLayout->addWidget(new AmountRow(d.description.isEmpty() ? tExtraDiscount.text(l10n) : d.description,
                                              money(d.amount), false, true));
    totalsLayout->addWidget(new Divider(totals));
    totalsLayout->addWidget(new AmountRow(tCardTotal.text(l10n), money(m_content.totalAmount), true));
    m_totals = new SectionCard(tTotals.text(l10n), std::nullopt, nullptr, totals, 18, IconSubject::calculate);
    m_layout->addWidget(m_totals);

    // The JSON, collapsed at first.
    auto *json = new QWidget;
    auto *jsonLayout = new QVBoxLayout(json);
    jsonLayout->setContentsMargins(0, 0, 0, 0);
    m_jsonToggle = new QToolButton(json);
    m_jsonToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_jsonToggle->setAutoRaise(true);
    m_jsonToggle->setCheckable(true);
    // Restores the state from before a rebuild. It is set before toggled is connected, so the
    // handler does not run for it.
    m_jsonToggle->setChecked(m_jsonOpen);
    m_jsonToggle->setText(tJson.text(l10n));
    m_jsonToggle->setIcon(themedIcon(IconSubject::code, tokens().inkSoft));
    jsonLayout->addWidget(m_jsonToggle);
    m_jsonText = new QLabel(m_json, json);
    m_jsonText->setTextFormat(Qt::PlainText);
    m_jsonText->setWordWrap(true);
    m_jsonText->setLayoutDirection(Qt::LeftToRight);
    // JSON reads from left to right in the Arabic interface too. AlignAbsolute keeps Qt from
    // mirroring AlignLeft.
    m_jsonText->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
    m_jsonText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_jsonText->setContentsMargins(16, 16, 16, 16);
    keepStyle(m_jsonText, AppTheme::mono(12), tokens().ink);
    m_jsonText->setVisible(m_jsonOpen);
    jsonLayout->addWidget(m_jsonText);
    connect(m_jsonToggle, &QToolButton::toggled, this, [this](bool open) {
        m_jsonOpen = open;
        m_jsonText->setVisible(open);
    });
    m_jsonCard = new SectionCard(std::nullopt, std::nullopt, nullptr, json, 8);
    m_layout->addWidget(m_jsonCard);
    // Takes up spare height at the bottom, so the cards stay at the top and are not pulled apart.
    m_layout->addStretch(1);
    // Matches the order in which the header was just filled, facts first and QR code second.
    // place() then corrects it if the width is too small.
    m_beside = true;
    place();
}

// Puts the QR code after the facts in a row, or above them in a column. It is called on each
// resize and so returns early when nothing has to move.
void ReceiptContentCards::place()
{
    if (!m_headerInner || !m_qr)
        return;
    // The width inside the header card: the cards' width less the card's 18 px each side.
    const int inner = width() - 36;
    // Example: cards 556 px wide leave 520 inside and the code goes beside the facts; at 555 it
    // moves above them. A width of 0 means not laid out yet and counts as beside.
    const bool beside = inner >= qrBesideFrom || width() == 0;
    // The flag alone is not enough: the position in the layout is checked as well, 1 when beside
    // and 0 when above.
    if (beside == m_beside && m_headerInner->layout()->indexOf(m_qr) >= 0 &&
        (beside ? m_headerInner->layout()->indexOf(m_qr) == 1 : m_headerInner->layout()->indexOf(m_qr) == 0))
        return;
    m_beside = beside;
    auto *box = static_cast<QBoxLayout *>(m_headerInner->layout());
    // removeWidget only takes a widget out of the layout and leaves it alive. Both are taken out
    // so they can be added again in the new order, with stretch and alignment given afresh.
    box->removeWidget(m_qr);
    box->removeWidget(m_facts);
    if (beside) {
        box->setDirection(QBoxLayout::LeftToRight);
        box->addWidget(m_facts, 1);
        box->addWidget(m_qr, 0, Qt::AlignTop);
    } else {
        box->setDirection(QBoxLayout::TopToBottom);
        box->addWidget(m_qr, 0, Qt::AlignHCenter);
        box->addWidget(m_facts, 1);
    }
}

void ReceiptContentCards::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    place();
}

} // namespace ravlo
