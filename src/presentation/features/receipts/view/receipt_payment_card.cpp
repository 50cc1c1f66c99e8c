/*
 * Lets the user choose a receipt's payment method from tiles, with a menu for the methods that
 * have no tile, both in a full card and in a single scrolling row. Neither widget keeps a
 * selection of its own: a tap sends an edit to the draft, and refresh() reads the draft's method
 * back and decides which tile is checked. The menu is refilled from the draft in the same pass, so
 * it follows the receipt type and the language. The card also edits the contractor's and the
 * customer's amounts and shares, shown when both the industry and the method use a contractor.
 */
#include "presentation/features/receipts/view/receipt_payment_card.h"

#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_card_rules.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/synced_text_field.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Each Tx pairs the English text with the Arabic one, and text() picks by the current
// localizations. The customer's labels below belong to the draft's beneficiary fields.
constexpr Tx paymentTitle{u"Payment method", u"طريقة الدفع"};
constexpr Tx more{u"More", u"المزيد"};
constexpr Tx moreMethods{u"More methods", u"طرق أخرى"};
constexpr Tx contractorLabel{u"Contractor (e.g. insurer)", u"المتعاقد (مثل شركة التأمين)"};
constexpr Tx amountLabel{u"Contractor's amount", u"مبلغ المتعاقد"};
constexpr Tx rateLabel{u"Contractor's share", u"نسبة المتعاقد"};
constexpr Tx customerAmountLabel{u"Customer's amount", u"مبلغ العميل"};
constexpr Tx customerRateLabel{u"Customer's share", u"نسبة العميل"};

// Changes the method and nothing else, so contractor and beneficiary values already typed stay in
// the draft when the new method has no use for them.
ReceiptDraft withMethod(ReceiptDraft d, PaymentMethod method)
{
    d.paymentMethod = method;
    return d;
}

// Fills a menu with the methods and makes each entry choose its method.
void fill(QMenu *menu, const QList<PaymentMethod> &methods, const std::function<void(PaymentMethod)> &choose)
{
    // Without this, each refresh would append the methods again below the old entries.
    menu->clear();
    for (PaymentMethod method : methods) {
        QAction *action = menu->addAction(label(method, activeL10n()));
        action->setData(static_cast<int>(method));
        // Both captures are copies: the entry is triggered long after this function has returned,
        // when the caller's function object behind `choose` may be gone.
        QObject::connect(action, &QAction::triggered, menu, [choose, method] { choose(method); });
    }
}

} // namespace

MethodTile::MethodTile(int height, QWidget *parent) : QAbstractButton(parent), m_height(height)
{
    // A click flips the checked state before clicked() is emitted. The owners therefore refresh
    // after each tap, so that the check mark follows the draft and not the click.
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

// Called while the owner is being built, before the tile is first laid out: the arrow also adds 22
// px to sizeHint(), and update() repaints without asking for a new layout.
void MethodTile::setTrailingArrow(bool on)
{
    m_arrow = on;
    update();
}

void MethodTile::setTileHeight(int height)
{
    // Has to follow the fixed height, because sizeHint() and paintEvent() choose the side padding
    // and the corner radius from it.
    m_height = height;
    setFixedHeight(height);
}

QSize MethodTile::sizeHint() const
{
    // Measured in the selected weight, so that selecting never cuts the label; 3 px of glow a side.
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    // The same limit as `tall` in paintEvent(), where 54 less the 6 px of glow is 48. A 58 px tile
    // gets 14 px of padding, a 50 or 46 px tile 12 px.
    const int side = m_height >= 54 ? 14 : 12;
    // The arrow's 22 px are its 18 px square and a 4 px gap. A 60 px label on a 58 px tile with an
    // arrow asks for 60 + 28 + 6 + 4 + 22 = 120 px.
    return {QFontMetrics(f).horizontalAdvance(text()) + 2 * side + 6 + 4 + (m_arrow ? 22 : 0), m_height};
}

QSize MethodTile::minimumSizeHint() const
{
    // Lets a layout squeeze the tile below the width of its label; paintEvent() then elides the
    // text.
    return {48, m_height};
}

void MethodTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(this);
    const bool selected = isChecked();
    const bool tall = m_height - 6 >= 48; // the height includes the glow's margins
    const qreal radius = tall ? 12 : 10;
    const int side = tall ? 14 : 12;
    // The 3 px margin is exactly the room the glow needs: its 3 px pen runs 1.5 px outside the
    // box, so it covers the strip from the box's edge to the widget's edge. The radius grows by
    // the same 1.5 px to keep the corners parallel.
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (selected) {
        QColor glow = t.focusRing;
        glow.setAlphaF(0.25);
        p.setPen(QPen(glow, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
    p.setPen(QPen(selected ? t.focusRing : t.line, selected ? 1.5 : 1));
    p.setBrush(selected ? t.accentSoft : t.surface);
    p.drawRoundedRect(box, radius, radius);

    QFont f = font();
    f.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    p.setPen(selected ? t.ink : t.inkSoft);
    QRect inner = box.toRect().adjusted(side, 0, -side, 0);
    if (m_arrow) {
        // Worked out for left-to-right and mirrored by visualRect(), so the arrow sits at the
        // trailing end in Arabic too.
        const QRect arrow = QStyle::visualRect(layoutDirection(), inner,
                                               QRect(inner.right() - 18, inner.center().y() - 9, 18, 18));
        themedIcon(IconSubject::expandMore, t.inkSoft).paint(&p, arrow);
        // Takes the arrow and its gap off the side where it was drawn, the left in a right-to-left
        // layout and the right otherwise, so the label cannot run under it.
        inner.adjust(layoutDirection() == Qt::RightToLeft ? 22 : 0, 0, layoutDirection() == Qt::RightToLeft ? 0 : -22, 0);
    }
    const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, inner.width());
    p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shown);
}

ReceiptPaymentCard::ReceiptPaymentCard(AppServices &services, ReceiptEditorArgs args, bool compact, QWidget *parent)
    : ReceiptCard(services, std::move(args), parent), m_compact(compact)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title = new QLabel(this);
    layout->addWidget(m_title);
    m_tileHost = new QWidget(this);
    m_tileGrid = new QGridLayout(m_tileHost);
    m_tileGrid->setContentsMargins(0, 0, 0, 0);
    m_tileGrid->setSpacing(2); // the tiles' own 3 px margins make the 8 px gaps
    const int height = m_compact ? 44 : 52;
    for (PaymentMethod method : shownMethods()) {
        // The 6 px are the glow's margins above and below, which leaves 44 or 52 px of visible
        // tile.
        auto *tile = new MethodTile(height + 6, m_tileHost);
        tile->setProperty("method", static_cast<int>(method));
        connect(tile, &MethodTile::clicked, this, [this, method] { choose(method); });
        // Kept in the order of shownMethods(), because refresh() pairs tiles and methods by index.
        m_tiles << tile;
    }
    m_menuTile = new MethodTile(height + 6, m_tileHost);
    m_menuTile->setTrailingArrow(true);
    m_menu = new QMenu(this);
    connect(m_menuTile, &MethodTile::clicked, this, [this] {
        // The click has already flipped the check, so flipping it once more restores what
        // refresh() had set.
        m_menuTile->setChecked(!m_menuTile->isChecked()); // a tap opens the menu, it selects nothing
        m_menu->popup(m_menuTile->mapToGlobal(QPoint(0, m_menuTile->height())));
    });
    // Needs the menu tile to exist, as it is placed after the method tiles.
    place();
    layout->addWidget(m_tileHost);

    m_contractorHost = new QWidget(this);
    auto *contractorLayout = new QVBoxLayout(m_contractorHost);
    contractorLayout->setContentsMargins(0, 8, 0, 0);
    auto *gridHost = new QWidget(m_contractorHost);
    m_contractorGrid = new FormGridLayout(gridHost, 150, 16, 16);
    m_contractorGrid->setMaxColumns(4);
    contractorLayout->addWidget(gridHost);
    m_name = new SyncedTextField(QString(), QString(), gridHost);
    m_contractorGrid->addWidget(m_name, FormGridLayout::Span::fullRow);
    m_amount = new DecimalField(std::nullopt, QString(), gridHost);
    m_rate = new DecimalField(std::nullopt, QString(), gridHost);
    m_customerAmount = new DecimalField(std::nullopt, QString(), gridHost);
    m_customerRate = new DecimalField(std::nullopt, QString(), gridHost);
    // amountFields() returns the four members assigned just above, so it must not be called before
    // them.
    for (DecimalField *field : amountFields()) {
        field->setAllowNegative(false);
        m_contractorGrid->addWidget(field);
    }
    m_rate->setSuffixText(u"%"_s);
    m_customerRate->setSuffixText(u"%"_s);
    layout->addWidget(m_contractorHost);

    // Each of these connections writes one value and names its path. refresh() looks up the
    // field's error under the same path, so the two spellings have to stay equal.
    connect(m_name, &SyncedTextField::changed, this, [this](const QString &text) {
        editContractor([&text](ContractorDraft &c) { c.name = text; }, u"contractor.name"_s);
    });
    connect(m_amount, &DecimalField::changed, this, [this](const std::optional<Decimal> &v) {
        editContractor([&v](ContractorDraft &c) { c.amount = v; }, u"contractor.amount"_s);
    });
    connect(m_rate, &DecimalField::changed, this, [this](const std::optional<Decimal> &v) {
        editContractor([&v](ContractorDraft &c) { c.rate = v; }, u"contractor.rate"_s);
    });
    connect(m_customerAmount, &DecimalField::changed, this, [this](const std::optional<Decimal> &v) {
        editBeneficiary([&v](BeneficiaryDraft &b) { b.amount = v; }, u"beneficiary.amount"_s);
    });
    connect(m_customerRate, &DecimalField::changed, this, [this](const std::optional<Decimal> &v) {
        editBeneficiary([&v](BeneficiaryDraft &b) { b.rate = v; }, u"beneficiary.rate"_s);
    });
    retranslate();
    refreshTheme();
}

// The one source for which tiles are built, how refresh() matches them and what the menu leaves
// out. Its answer must not change during the card's life, and it depends on nothing but m_compact,
// which is set in the constructor.
QList<PaymentMethod> ReceiptPaymentCard::shownMethods() const
{
    if (m_compact)
        return {PaymentMethod::cash, PaymentMethod::visa};
    return {PaymentMethod::cash, PaymentMethod::visa, PaymentMethod::vouchers};
}

// The methods allowed for the draft, in their given order, less those with a tile. Empty while
// there is no state.
QList<PaymentMethod> ReceiptPaymentCard::menuMethods() const
{
    QList<PaymentMethod> out;
    if (!hasState())
        return out;
    for (PaymentMethod method : receipt_cards::methodsOf(draft())) {
        if (!shownMethods().contains(method))
            out << method;
    }
    return out;
}

bool ReceiptPaymentCard::contractorShown() const
{
    // Asks whether the section would show if the card did, so the answer holds even while the card
    // itself is on a hidden page.
    return m_contractorHost->isVisibleTo(this);
}

void ReceiptPaymentCard::choose(PaymentMethod method)
{
    edit([method](ReceiptDraft d) { return withMethod(std::move(d), method); });
    // Also needed when the selected tile is tapped: the click unchecks it while the draft's method
    // stays the same, and the refresh checks it again.
    if (hasState())
        refresh(); // a refused edit (while issuing) puts the tiles back
}

// Applies `change` to a copy of the draft's contractor, starting from an empty one if there is
// none, so the first field typed creates the whole group. `change` is captured by reference, which
// is valid only during this call to edit().
void ReceiptPaymentCard::editContractor(const std::function<void(ContractorDraft &)> &change, const QString &path) const
{
    edit(
        [&change](ReceiptDraft d) {
            ContractorDraft c = d.contractor.value_or(ContractorDraft{});
            change(c);
            d.contractor = c;
            return d;
        },
        path);
}

// The same for the customer's side, which the draft keeps in its beneficiary.
void ReceiptPaymentCard::editBeneficiary(const std::function<void(BeneficiaryDraft &)> &change,
                                         const QString &path) const
{
    edit(
        [&change](ReceiptDraft d) {
            BeneficiaryDraft b = d.beneficiary.value_or(BeneficiaryDraft{});
            change(b);
            d.beneficiary = b;
            return d;
        },
        path);
}

void ReceiptPaymentCard::place()
{
    // Compact has two tiles and the menu tile, one row of three. The full form has three and the
    // menu tile, two rows of two: index 2, Vouchers, goes to row 2 / 2 = 1, column 2 % 2 = 0.
    const int columns = m_compact ? 3 : 2;
    QList<MethodTile *> all = m_tiles;
    all << m_menuTile;
    for (int i = 0; i < all.size(); ++i)
        m_tileGrid->addWidget(all[i], i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        m_tileGrid->setColumnStretch(c, 1);
}

void ReceiptPaymentCard::resizeEvent(QResizeEvent *event)
{
    ReceiptCard::resizeEvent(event);
}

void ReceiptPaymentCard::refresh()
{
    if (!hasState())
        return;
    const AppLocalizations &t = l10n();
    const J8Tokens &k = tokens();
    QFont titleFont = font();
    titleFont.setWeight(QFont::DemiBold);
    styleLabel(m_title, titleFont, k.ink);
    m_title->setText(paymentTitle.text(t));
    const PaymentMethod current = draft().paymentMethod;
    const QList<PaymentMethod> shown = shownMethods();
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setText(label(shown[i], t));
        m_tiles[i]->setChecked(shown[i] == current);
        m_tiles[i]->setAccessibleName(m_tiles[i]->text());
    }
    // A method without a tile is shown by the menu tile, checked and under its own name. With
    // Vouchers chosen, the compact card does this, while the full card checks its Vouchers tile
    // and leaves the menu tile reading "More methods".
    const bool other = !shown.contains(current);
    m_menuTile->setText(other ? label(current, t) : (m_compact ? more : moreMethods).text(t));
    m_menuTile->setChecked(other);
    m_menuTile->setToolTip(moreMethods.text(t));
    m_menu->setToolTip(moreMethods.text(t));
    fill(m_menu, menuMethods(), [this](PaymentMethod method) { choose(method); });

    // Both the receipt's industry and the chosen method must have a contractor. Hiding the section
    // leaves its values in the draft, and the early return leaves the hidden fields as they were
    // until a refresh shows them again.
    const bool contractor = contractorRule(industry(draft().type)) != FieldRule::none && withContractor(current);
    m_contractorHost->setVisible(contractor);
    if (!contractor)
        return;
    // An absent contractor or beneficiary reads as blank fields here; the draft gains one when a
    // field is edited.
    const ContractorDraft c = draft().contractor.value_or(ContractorDraft{});
    const BeneficiaryDraft b = draft().beneficiary.value_or(BeneficiaryDraft{});
    m_name->setLabel(contractorLabel.text(t));
    m_name->setValue(c.name);
    m_name->setError(error(u"contractor.name"_s));
    // Ties each field to its label, its value and its error path. The paths must match those
    // passed to the edits in the constructor.
    const std::pair<DecimalField *, std::tuple<Tx, std::optional<Decimal>, QString>> rows[] = {
        {m_amount, {amountLabel, c.amount, u"contractor.amount"_s}},
        {m_rate, {rateLabel, c.rate, u"contractor.rate"_s}},
        {m_customerAmount, {customerAmountLabel, b.amount, u"beneficiary.amount"_s}},
        {m_customerRate, {customerRateLabel, b.rate, u"beneficiary.rate"_s}},
    };
    for (const auto &[field, row] : rows) {
        field->setLabel(std::get<0>(row).text(t));
        field->setValue(std::get<1>(row));
        field->setError(error(std::get<2>(row)));
    }
    m_contractorGrid->invalidate();
}

ReceiptPaymentMethods::ReceiptPaymentMethods(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ReceiptCard(services, std::move(args), parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *row = new QWidget(scroll);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (PaymentMethod method : {PaymentMethod::cash, PaymentMethod::visa}) {
        // 40 px of visible tile and 3 px of glow above and below. The row's fixed height of 46 px
        // is this same number, so change them together.
        auto *tile = new MethodTile(46, row);
        // Replaces the tile's expanding policy: the tiles stay near the width of their labels and
        // the stretch at the end takes the spare room.
        tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(tile, &MethodTile::clicked, this, [this, method] {
            edit([method](ReceiptDraft d) { return withMethod(std::move(d), method); });
            refresh();
        });
        layout->addWidget(tile);
        m_tiles << tile;
    }
    m_menuTile = new MethodTile(46, row);
    m_menuTile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_menuTile->setTrailingArrow(true);
    layout->addWidget(m_menuTile);
    layout->addStretch();
    scroll->setWidget(row);
    outer->addWidget(scroll);
    setFixedHeight(46);
    m_menu = new QMenu(this);
    connect(m_menuTile, &MethodTile::clicked, this, [this] {
        m_menuTile->setChecked(!m_menuTile->isChecked());
        m_menu->popup(m_menuTile->mapToGlobal(QPoint(0, m_menuTile->height())));
    });
    retranslate();
    refreshTheme();
}

// The pair left out here must be the pair that has tiles in the constructor, and the same again in
// refresh(). Otherwise a method would appear twice or could not be chosen.
QList<PaymentMethod> ReceiptPaymentMethods::menuMethods() const
{
    QList<PaymentMethod> out;
    if (!hasState())
        return out;
    for (PaymentMethod method : receipt_cards::methodsOf(draft())) {
        if (method != PaymentMethod::cash && method != PaymentMethod::visa)
            out << method;
    }
    return out;
}

void ReceiptPaymentMethods::refresh()
{
    if (!hasState())
        return;
    const AppLocalizations &t = l10n();
    const PaymentMethod current = draft().paymentMethod;
    // In the order the constructor built the tiles, as they are matched by index.
    const PaymentMethod shown[] = {PaymentMethod::cash, PaymentMethod::visa};
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setText(label(shown[i], t));
        m_tiles[i]->setChecked(shown[i] == current);
    }
    const bool other = current != PaymentMethod::cash && current != PaymentMethod::visa;
    m_menuTile->setText(other ? label(current, t) : more.text(t));
    m_menuTile->setChecked(other);
    m_menuTile->setToolTip(moreMethods.text(t));
    fill(m_menu, menuMethods(), [this](PaymentMethod method) {
        edit([method](ReceiptDraft d) { return withMethod(std::move(d), method); });
        refresh();
    });
    // The labels change width with the language, so the layout is asked to read the size hints
    // again.
    for (MethodTile *tile : m_tiles)
        tile->updateGeometry();
}

} // namespace ravlo
