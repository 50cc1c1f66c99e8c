/*
 * Shows the sale being rung up at the till, as a side panel, as a bar with a summary, and as a
 * sheet with the same lines and details. All of them draw from a ReceiptEditorState and keep no
 * sale data of their own beyond a copy for redrawing. A tap or a quantity step travels up as a
 * signal carrying the line's id, and the widgets change only when the next state comes down.
 * SalePanel and CartBar are handed that state through setState, while CartSheet listens to the
 * editor's provider and calls the controller itself.
 */
#include "presentation/features/receipts/view/receipt_till_sale.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/container/container.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_card_rules.h"
#include "presentation/features/receipts/receipt_till_rules.h"
#include "presentation/features/receipts/view/receipt_customer_card.h"
#include "presentation/features/receipts/view/receipt_form_body.h"
#include "presentation/features/receipts/view/receipt_item_editor.h"
#include "presentation/features/receipts/view/receipt_order_card.h"
#include "presentation/features/receipts/view/receipt_payment_card.h"
#include "presentation/features/receipts/view/receipt_till_look.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/form_modal.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx decreaseTip{u"Decrease quantity", u"إنقاص الكمية"};
constexpr Tx increaseTip{u"Increase quantity", u"زيادة الكمية"};
constexpr Tx saleNewLine{u"New line", u"بند جديد"};
// Ends in a space because the line's title is appended to it directly.
constexpr Tx editPrefix{u"Edit ", u"تعديل "};
constexpr Tx emptySaleTitle{u"Tap a product to start the sale", u"اضغط على منتج لبدء البيع"};
constexpr Tx emptyText{u"Or scan its barcode.", u"أو امسح الباركود الخاص به."};
constexpr Tx hintText{u"Tap a line to change its price, discount or tax", u"اضغط على بند لتغيير سعره أو خصمه أو ضريبته"};
constexpr Tx currentSale{u"Current sale", u"البيع الحالي"};
constexpr Tx clearTip{u"Clear the sale", u"مسح البيع"};
constexpr Tx closeTip{u"Close", u"إغلاق"};
constexpr Tx saveTip{u"Save draft", u"حفظ كمسودة"};
constexpr Tx totalWord{u"Total", u"الإجمالي"};
constexpr Tx viewSale{u"View sale", u"عرض البيع"};
// The five key texts stand in the same order as the key caps in TillKeys.
constexpr Tx keySearch{u"search", u"بحث"};
constexpr Tx keyEnter{u"adds the first match", u"يضيف أول نتيجة"};
constexpr Tx keyPlusMinus{u"quantity of the selected line", u"كمية البند المحدد"};
constexpr Tx keyDelete{u"removes it", u"يحذفه"};
constexpr Tx keyIssue{u"issues", u"يُصدر"};


Logger &receiptTillSaleLog() { return Logger::get(u"Till"); }

// Plain text keeps a label from reading its content as rich text, so a name with angle brackets
// appears as typed.
QLabel *plain(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The scroll area takes ownership of content and has no parent until the caller adds it to a
// layout. The horizontal bar is off, so content has to fit the width by wrapping or eliding.
QScrollArea *scrollOf(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// Used by both CartBar and CartSheet, so the two show the same total in the draft's currency.
QString amountOf(const ReceiptEditorState &s) { return Formats::money(s.calc.totalAmount, s.draft.currencyCode()); }

} // namespace

// ---------------------------------------------------------------------------------------------

MiniStepper::MiniStepper(QWidget *parent) : ThemedWidget(parent)
{
    // The 1 px margin leaves room for the border that paintEvent draws around the three children.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    m_minus = new QToolButton(this);
    m_quantity = plain(this);
    m_plus = new QToolButton(this);
    for (QToolButton *b : {m_minus, m_plus}) {
        // The theme's icon-button minimum would make them 44 px square, over the quantity.
        b->setStyleSheet(u"QToolButton { min-width: 0; min-height: 0; }"_s);
        // The width is fixed but the height follows the stepper, so setHeightPx also sets how tall
        // the buttons are to press.
        b->setFixedWidth(34);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        b->setAutoRaise(true);
        b->setIconSize({17, 17});
        // Without focus of their own, the buttons leave the keyboard where it was when they are
        // clicked.
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_quantity->setFixedWidth(34);
    m_quantity->setAlignment(Qt::AlignCenter);
    // Numbers read left to right in the Arabic interface too.
    m_quantity->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(m_minus);
    row->addWidget(m_quantity);
    row->addWidget(m_plus);
    // A click only reports the step. The number shown stays as it is until setQuantity brings the
    // new one.
    connect(m_minus, &QToolButton::clicked, this, [this] { Q_EMIT stepped(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { Q_EMIT stepped(1); });
    setHeightPx(36);
    refreshTheme();
    retranslate();
}

void MiniStepper::setHeightPx(int height) { setFixedHeight(height); }

void MiniStepper::setQuantity(const Decimal &quantity)
{
    // Minus is off at 1 and below: 1 and 0.5 disable it, 1.5 leaves it on.
    m_minus->setEnabled(quantity > Decimal(1));
    // The minus icon's colour depends on whether the button is enabled, so this has to follow
    // setEnabled.
    refreshTheme();
    const QString text = till::quantityText(quantity);
    m_quantity->setText(text);
    m_quantity->setToolTip(text);
    // refreshTheme above measured the previous text, so the width is fitted again for the new one.
    fitQuantity();
}

// 34 px, or what the quantity needs: a quantity of a million (999999.999) is shown whole.
void MiniStepper::fitQuantity()
{
    // The 8 px are air around the digits: a text 20 px wide keeps the 34 px, one 40 px wide gets
    // 48.
    const int wanted = std::max(34, m_quantity->fontMetrics().horizontalAdvance(m_quantity->text()) + 8);
    // Setting the width only when it differs saves a new layout pass for a quantity that already
    // fits.
    if (m_quantity->width() != wanted || m_quantity->minimumWidth() != wanted)
        m_quantity->setFixedWidth(wanted);
}

// Reads the tooltip, which setQuantity fills with the same text as the label. It is empty before
// the first quantity.
QString MiniStepper::quantityText() const { return m_quantity->toolTip(); }

void MiniStepper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens().line, 1));
    p.setBrush(tokens().surface);
    // The pen is centred on the path, so half a pixel inwards puts the line on whole pixels: at a
    // height of 36 the border runs from 0.5 to 35.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void MiniStepper::refreshTheme()
{
    const J8Tokens &t = tokens();
    m_minus->setIcon(themedIcon(IconSubject::remove, m_minus->isEnabled() ? t.ink : t.inkMuted));
    m_plus->setIcon(themedIcon(IconSubject::add, t.ink));
    styleLabel(m_quantity, bodyFont(this, 14, 600), t.ink);
    // A new font changes the width of the digits, so the label is measured again after styling.
    fitQuantity();
}

void MiniStepper::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_minus->setToolTip(decreaseTip.text(l10n));
    m_minus->setAccessibleName(decreaseTip.text(l10n));
    m_plus->setToolTip(increaseTip.text(l10n));
    m_plus->setAccessibleName(increaseTip.text(l10n));
}

// ---------------------------------------------------------------------------------------------

SaleLine::SaleLine(QWidget *parent) : ThemedWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 8, 8, 16, 8);
    row->setSpacing(10);
    m_main = new QWidget(this);
    m_main->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal; eventFilter turns a mouse release on this area into
    // tapped.
    m_main->installEventFilter(this);
    auto *mainLayout = new QVBoxLayout(m_main);
    mainLayout->setContentsMargins(8, 6, 8, 6);
    mainLayout->setSpacing(2);
    m_title = new ElidedLabel(m_main);
    // The labels let the mouse through, so a press on the text reaches m_main and its event
    // filter. Without this the click area would have holes where the texts are.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *sub = new QHBoxLayout;
    sub->setSpacing(6);
    m_subtitle = new ElidedLabel(m_main);
    m_badge = plain(m_main);
    m_badge->setContentsMargins(6, 0, 6, 0);
    for (QLabel *l : std::initializer_list<QLabel *>{m_subtitle, m_badge})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    sub->addWidget(m_subtitle, 1);
    sub->addWidget(m_badge);
    mainLayout->addWidget(m_title);
    mainLayout->addLayout(sub);
    m_stepper = new MiniStepper(this);
    m_totalLabel = plain(this);
    // 80 px, or what a total of millions needs: an amount is never cut.
    m_totalLabel->setMinimumWidth(80);
    // Trailing follows the layout direction: amounts line up on the right in English and on the
    // left in Arabic.
    m_totalLabel->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    row->addWidget(m_main, 1);
    row->addWidget(m_stepper);
    row->addWidget(m_totalLabel);
    // The id is read when the step happens, not when the row is built, so it belongs to the line
    // the row shows at that moment.
    connect(m_stepper, &MiniStepper::stepped, this, [this](int delta) { Q_EMIT stepped(m_line.id, delta); });
    refreshTheme();
}

void SaleLine::present(const ReceiptLineDraft &line, const std::optional<Decimal> &total, bool errors, bool selected,
                       bool compact)
{
    // Compared before the fields are overwritten. Every state change passes through each row, and
    // an unchanged row skips the texts and styles.
    const bool same = line == m_line && total == m_total && errors == m_errors && selected == m_selected;
    m_line = line;
    m_total = total;
    m_errors = errors;
    m_selected = selected;
    // Set outside the comparison, since the window may turn compact while the line itself stays
    // the same.
    m_stepper->setHeightPx(compact ? 40 : 36);
    if (!same)
        render();
}

QString SaleLine::titleText() const
{
    const QString d = m_line.description.trimmed();
    return d.isEmpty() ? saleNewLine.text(activeL10n()) : d;
}

QString SaleLine::subtitleText() const
{
    // A line without a unit price has nothing to multiply, so the text about pricing at the till
    // takes the place of the sum.
    if (!m_line.unitPrice)
        return till::priceAtTill(activeL10n());
    // The quantity comes first, then the price of one: 2 pieces read as "2 × " and the unit price.
    // A missing quantity is shown as 0.
    return Formats::ltr(till::quantityText(m_line.quantity.value_or(Decimal(0)))) + u" × "_s +
           Formats::moneyAmount(*m_line.unitPrice);
}

QString SaleLine::badgeText() const { return till::discountBadge(m_line).value_or(QString()); }
QString SaleLine::totalText() const { return Formats::moneyAmount(m_total); }

void SaleLine::render()
{
    const QString title = titleText();
    m_title->setFullText(title);
    // The title runs in the direction of its own text, whatever the interface language, so mixed
    // words and numbers keep their order.
    m_title->setLayoutDirection(title.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Leading and trailing are read in the label's own direction, which was just set from the
    // text. An English title in the Arabic interface differs from the row, so it takes trailing,
    // which in a left-to-right label is the right side, where Arabic rows begin. An Arabic title
    // in the Arabic interface takes leading, and also lands on the right.
    m_title->setAlignment((title.isRightToLeft() == (layoutDirection() == Qt::RightToLeft) ? Qt::AlignLeading
                                                                                            : Qt::AlignTrailing) |
                          Qt::AlignVCenter);
    m_subtitle->setFullText(subtitleText());
    const QString badge = badgeText();
    m_badge->setText(badge);
    // Hidden when there is no discount, or its margins and background would still show as an empty
    // chip.
    m_badge->setVisible(!badge.isEmpty());
    m_totalLabel->setText(totalText());
    m_stepper->setQuantity(m_line.quantity.value_or(Decimal(0)));
    m_main->setToolTip(editPrefix.text(activeL10n()) + title);
    m_main->setAccessibleName(m_main->toolTip());
    // The error colours depend on the fields present has just stored, so the styles are set again
    // with each render.
    refreshTheme();
    // The selection background and the divider are painted by the row itself, so no child's change
    // would be sure to redraw them.
    update();
}

bool SaleLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_main && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left release still inside the area counts. Pressing on the line and dragging off
        // before letting go does nothing.
        if (mouse->button() == Qt::LeftButton && m_main->rect().contains(mouse->position().toPoint())) {
            Q_EMIT tapped(m_line.id);
            return true;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void SaleLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_selected)
        p.fillRect(rect(), tokens().accentSoft);
    p.setPen(QPen(tokens().line, 1));
    // Half a pixel up puts the divider on the last pixel row: a row 50 px high draws it at 49.5.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void SaleLine::refreshTheme()
{
    const J8Tokens &t = tokens();
    const QColor danger = t.dangerInk;
    // Errors colour the title and the subtitle; the total and the badge keep their usual ink.
    styleLabel(m_title, bodyFont(this, 14, 500), m_errors ? danger : t.ink);
    styleLabel(m_subtitle, bodyFont(this, 12.5), m_errors ? danger : t.inkMuted);
    styleLabel(m_badge, bodyFont(this, 11.5, 600), t.ink);
    // The ARGB form carries the alpha, so a translucent accent stays translucent in the style
    // sheet.
    m_badge->setStyleSheet(u"background: %1; border-radius: 5px;"_s.arg(t.accentSoft.name(QColor::HexArgb)));
    styleLabel(m_totalLabel, bodyFont(this, 14, 600), t.ink);
}

// Title, subtitle and tooltip all hold translated words. present would skip an unchanged line, so
// the row renders directly.
void SaleLine::retranslate() { render(); }

// ---------------------------------------------------------------------------------------------

SaleLines::SaleLines(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Rows come from the layout, which has the order on screen; m_rows is only a lookup by id. Rows
// dropped by setState have already left the layout, so they are not listed even while they wait to
// be deleted.
QList<SaleLine *> SaleLines::rows() const
{
    QList<SaleLine *> out;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (auto *row = qobject_cast<SaleLine *>(m_layout->itemAt(i)->widget()))
            out << row;
    }
    return out;
}

// Matches rows to lines by id, so a row keeps its widgets, and a click in progress, while lines
// around it come and go. Ids must be unique within the draft, because two lines with the same id
// would compete for one row. New rows are made, the others moved into place, and rows whose line
// has gone are removed last.
void SaleLines::setState(const ReceiptEditorState &state, const std::optional<QString> &selectedId, bool compact)
{
    QSet<QString> ids;
    const QList<ReceiptLineDraft> &lines = state.draft.lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ReceiptLineDraft &line = lines[i];
        ids.insert(line.id);
        SaleLine *row = m_rows.value(line.id);
        if (!row) {
            row = new SaleLine(this);
            m_rows.insert(line.id, row);
            connect(row, &SaleLine::tapped, this, &SaleLines::tapped);
            connect(row, &SaleLine::stepped, this, &SaleLines::stepped);
        }
        // A new row has index -1, so this places it too. With A, B, C on screen and B removed from
        // the draft, C is found at 2 but wanted at 1 and moves there; B slips to 2 and the loop
        // below takes it out.
        if (m_layout->indexOf(row) != i) {
            m_layout->removeWidget(row);
            m_layout->insertWidget(int(i), row);
        }
        // Totals are matched to lines by position. When the calculation has fewer lines than the
        // draft, the extra rows get no total instead of reading past the end.
        const std::optional<Decimal> total =
            state.calc.lines.size() > i ? std::optional(state.calc.lines[i].total) : std::nullopt;
        row->present(line, total, state.lineHasVisibleErrors(line.id), selectedId && *selectedId == line.id, compact);
    }
    // erase returns the next entry, so the iterator advances by hand only for rows that stay.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        // A row may be removed by its own stepper's click: delete it on the next turn.
        m_layout->removeWidget(it.value());
        // Leaving the layout does not hide a widget. Without this the old row would stay painted
        // over the others until it is deleted.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
}

// ---------------------------------------------------------------------------------------------

SaleEmpty::SaleEmpty(QWidget *parent) : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    m_icon = plain(this);
    m_title = plain(this);
    m_text = plain(this);
    // This stretch and the one at the end share the spare height, which keeps the message in the
    // vertical middle.
    layout->addStretch();
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(m_title);
    layout->addSpacing(4);
    layout->addWidget(m_text);
    layout->addStretch();
    for (QLabel *l : {m_title, m_text}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    refreshTheme();
    retranslate();
}

void SaleEmpty::refreshTheme()
{
    const J8Tokens &t = tokens();
    m_icon->setPixmap(themedIcon(IconSubject::receiptLong, t.inkMuted).pixmap(40, 40));
    styleLabel(m_title, bodyFont(this, 14, 500), t.ink);
    styleLabel(m_text, bodyFont(this, 13), t.inkMuted);
}

void SaleEmpty::retranslate()
{
    m_title->setText(emptySaleTitle.text(activeL10n()));
    m_text->setText(emptyText.text(activeL10n()));
}

SaleHint::SaleHint(QWidget *parent) : ThemedWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(6);
    m_icon = plain(this);
    m_text = plain(this);
    m_text->setWordWrap(true);
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    refreshTheme();
    retranslate();
}

void SaleHint::refreshTheme()
{
    m_icon->setPixmap(themedIcon(IconSubject::edit, tokens().inkMuted).pixmap(14, 14));
    styleLabel(m_text, bodyFont(this, 12), tokens().inkMuted);
}

void SaleHint::retranslate() { m_text->setText(hintText.text(activeL10n())); }

// ---------------------------------------------------------------------------------------------

TillKeys::TillKeys(QWidget *parent) : ThemedWidget(parent)
{
    // One entry per hint, each with the caps it shows; plus and minus share a hint. retranslate
    // fills the labels by position, so a change of order here has to be made there as well.
    const QList<QStringList> caps = {{u"F2"_s}, {u"Enter"_s}, {u"+"_s, u"\u2212"_s}, {u"Del"_s}, {u"Ctrl Enter"_s}};
    for (const QStringList &keys : caps) {
        auto *hint = new QWidget(this);
        auto *row = new QHBoxLayout(hint);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (const QString &key : keys)
            row->addWidget(new KeyHint(key, false, hint));
        row->addSpacing(2);
        QLabel *label = plain(hint);
        row->addWidget(label);
        // m_hints and m_labels grow together: the same index means the same hint in both.
        m_hints << hint;
        m_labels << label;
    }
    refreshTheme();
    retranslate();
}

QStringList TillKeys::texts() const
{
    QStringList out;
    for (const QLabel *l : m_labels)
        out << l->text();
    return out;
}

// Flows the hints into rows like words in a paragraph and returns the height used. With apply
// false it only measures, so heightForWidth and the real placing cannot disagree. At width 200,
// hints of 90, 80 and 70 px, each 20 px high, put the third on a second row: the first two end at
// 186, the third would start at 202. The height is then 20 + 6 + 20 = 46.
int TillKeys::place(int width, bool apply) const
{
    int x = 0, y = 0, lineH = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (QWidget *hint : m_hints) {
        const QSize s = hint->sizeHint();
        // The x > 0 test lets a hint wider than the whole width stand alone in its row instead of
        // leaving an empty row above it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            // Has to come before lineH is reset, as it moves down by the tallest hint of the
            // finished row.
            y += lineH + 6;
            lineH = 0;
        }
        if (apply)
            hint->setGeometry(rtl ? width - x - s.width() : x, y, s.width(), s.height());
        x += s.width() + 16;
        lineH = std::max(lineH, s.height());
    }
    return y + lineH;
}

int TillKeys::heightForWidth(int width) const { return place(width, false); }
// The hint assumes at least 400 px of width, so a widget not yet laid out does not ask for the
// height of a very narrow column.
QSize TillKeys::sizeHint() const { return {400, heightForWidth(std::max(width(), 400))}; }

void TillKeys::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The hints are in no layout, so each resize has to place them by hand.
    place(width(), true);
    const int h = heightForWidth(width());
    // A new minimum height can cause another resize. Setting it only when it differs lets that
    // settle.
    if (minimumHeight() != h)
        setMinimumHeight(h);
}

void TillKeys::refreshTheme()
{
    for (QLabel *l : m_labels)
        styleLabel(l, bodyFont(this, 12), tokens().inkMuted);
}

void TillKeys::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    // The order has to match the caps in the constructor, one text for each label; the loop below
    // indexes this array by label.
    const Tx *texts[] = {&keySearch, &keyEnter, &keyPlusMinus, &keyDelete, &keyIssue};
    for (int i = 0; i < m_labels.size(); ++i)
        m_labels[i]->setText(texts[i]->text(l10n));
    // Translated texts have other widths, so the parent layout is told to ask for the size again.
    updateGeometry();
    // The widget may keep its size after a change of language, and then no resize event would come
    // to place the hints.
    place(width(), true);
}

// ---------------------------------------------------------------------------------------------

SaleDetails::SaleDetails(AppServices &services, ReceiptEditorArgs args, bool showTotal, QWidget *parent)
    : SaleDetails(services, std::move(args), std::optional<bool>(showTotal), parent)
{
}

// An empty optional builds no totals card at all; a value builds one and is passed on to it as its
// last flag. The public constructor and withoutTotals both end up here.
SaleDetails::SaleDetails(AppServices &services, ReceiptEditorArgs args, std::optional<bool> totals, QWidget *parent)
    : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_customer = new ReceiptCustomerCard(services, args, this);
    m_order = new ReceiptOrderCard(services, args, this);
    // The gap is a widget and not layout spacing, so setState can hide it together with the order
    // card.
    m_orderGap = new QWidget(this);
    m_orderGap->setFixedHeight(12);
    m_payment = new ReceiptPaymentCard(services, args, true, this);
    layout->addWidget(m_customer);
    layout->addWidget(m_orderGap);
    layout->addWidget(m_order);
    layout->addSpacing(14);
    layout->addWidget(m_payment);
    if (totals) {
        m_totals = new ReceiptTotalsCard(services, args, true, *totals, this);
        layout->addSpacing(14);
        layout->addWidget(m_totals);
    }
}

SaleDetails *SaleDetails::withoutTotals(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
{
    // The empty optional is written out with its type so that the call picks this constructor and
    // not the one taking a bool.
    return new SaleDetails(services, std::move(args), std::optional<bool>(), parent);
}

void SaleDetails::setState(const ReceiptEditorState &state)
{
    // m_totals is null when the details were built without totals, hence the check in the loop.
    for (ReceiptCard *card : std::initializer_list<ReceiptCard *>{m_customer, m_order, m_payment, m_totals})
        if (card)
            card->setState(state);
    // The order card and its gap go together; hiding the card alone would leave 12 px too much
    // between customer and payment.
    const bool order = receipt_cards::orderHasFields(state.draft);
    m_order->setVisible(order);
    m_orderGap->setVisible(order);
}

// ---------------------------------------------------------------------------------------------

SalePanel::SalePanel(AppServices &services, ReceiptEditorArgs args, QWidget *parent) : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget(this);
    header->setFixedHeight(56);
    auto *headerRow = new QHBoxLayout(header);
    setEdgeMargins(headerRow, 20, 0, 8, 0);
    headerRow->setSpacing(10);
    m_title = plain(header);
    m_count = new ElidedLabel(header);
    m_clear = new QToolButton(header);
    m_clear->setAutoRaise(true);
    m_clear->setIconSize({20, 20});
    headerRow->addWidget(m_title);
    // The count takes the free width and is cut short first, so the title and the clear button
    // keep their size.
    headerRow->addWidget(m_count, 1);
    headerRow->addWidget(m_clear);
    layout->addWidget(header);

    // One column that scrolls as a whole: the lines take the free height, the customer and the
    // payment follow them (at the foot while there is room), and the totals and the issue
    // button below it stay in view however many lines the sale has.
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_empty = new SaleEmpty(column);
    m_lines = new SaleLines(column);
    m_hint = new SaleHint(column);
    columnLayout->addWidget(m_empty, 1);
    columnLayout->addWidget(m_lines);
    columnLayout->addWidget(m_hint);
    // Takes up the spare height below the hint while there are lines, which pushes the details to
    // the foot. On an empty sale setState hides it, and the empty message stretches in its place.
    m_linesEnd = new QWidget(column);
    m_linesEnd->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    columnLayout->addWidget(m_linesEnd, 1);
    auto *detailsBox = new QWidget(column);
    auto *detailsLayout = new QVBoxLayout(detailsBox);
    setEdgeMargins(detailsLayout, 16, 12, 16, 14);
    // Built without totals because the panel has its own totals card below the scrolling part.
    m_details = SaleDetails::withoutTotals(services, args, detailsBox);
    detailsLayout->addWidget(m_details);
    columnLayout->addWidget(detailsBox);
    m_body = scrollOf(column);
    layout->addWidget(m_body, 1);

    auto *totalsBox = new QWidget(this);
    auto *totalsLayout = new QVBoxLayout(totalsBox);
    setEdgeMargins(totalsLayout, 16, 0, 16, 4);
    m_totals = new ReceiptTotalsCard(services, args, true, true, totalsBox);
    totalsLayout->addWidget(m_totals);
    layout->addWidget(totalsBox);
    m_footer = new ReceiptIssueFooter(services, args, this);
    layout->addWidget(m_footer);

    // The panel only passes on what was asked for; clearing, editing and stepping are up to
    // whoever is connected to these signals.
    connect(m_clear, &QToolButton::clicked, this, &SalePanel::clearRequested);
    connect(m_lines, &SaleLines::tapped, this, &SalePanel::editRequested);
    connect(m_lines, &SaleLines::stepped, this, &SalePanel::stepRequested);
    refreshTheme();
    retranslate();
}

void SalePanel::setState(const ReceiptEditorState &state, const std::optional<QString> &selectedId)
{
    // Kept so that retranslate can write the count again without waiting for the next state.
    m_state = state;
    const bool empty = state.draft.lines.isEmpty();
    m_count->setFullText(till::saleCount(activeL10n(), state.draft));
    m_clear->setVisible(!empty);
    m_empty->setVisible(empty);
    m_lines->setVisible(!empty);
    m_hint->setVisible(!empty);
    m_linesEnd->setVisible(!empty);
    m_lines->setState(state, selectedId, false);
    m_details->setState(state);
    m_totals->setState(state);
    m_footer->setState(state);
    // A line just added or stepped is brought into view once its row is laid out.
    if (selectedId != m_shownSelection) {
        // Remembered so that later states with the same selection do not scroll again and pull the
        // list away from where the user has moved it.
        m_shownSelection = selectedId;
        QPointer<SalePanel> self(this);
        // The zero timer waits until the event loop runs again, when a new row has been given its
        // place. The id is captured, not the row, because the row may have been removed by then.
        QTimer::singleShot(0, this, [self, id = selectedId] {
            // Gives null when the panel is gone, when nothing is selected or when the id has no
            // row; in each case nothing scrolls.
            if (SaleLine *row = self && id ? self->m_lines->row(*id) : nullptr)
                self->m_body->ensureWidgetVisible(row, 0, 0);
        });
    }
}

QString SalePanel::countText() const { return m_count->fullText(); }
// isHidden tells what setState chose. isVisible would also be false whenever the panel itself is
// not on screen.
bool SalePanel::emptyShown() const { return !m_empty->isHidden(); }

void SalePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.setPen(QPen(tokens().line, 1));
    // The divider stands on the side where the row of text begins: at 0.5 left to right, and at
    // 359.5 for a panel 360 px wide right to left.
    const qreal x = layoutDirection() == Qt::RightToLeft ? width() - 0.5 : 0.5;
    p.drawLine(QPointF(x, 0), QPointF(x, height()));
}

void SalePanel::refreshTheme()
{
    styleLabel(m_title, bodyFont(this, 16, 600), tokens().ink);
    styleLabel(m_count, bodyFont(this, 13), tokens().inkMuted);
    m_clear->setIcon(themedIcon(IconSubject::deleteOutline, tokens().inkSoft));
}

void SalePanel::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_title->setText(currentSale.text(l10n));
    m_clear->setToolTip(clearTip.text(l10n));
    m_clear->setAccessibleName(clearTip.text(l10n));
    // There is no state yet when the constructor calls this.
    if (m_state)
        m_count->setFullText(till::saleCount(l10n, m_state->draft));
}

// ---------------------------------------------------------------------------------------------

CartBar::CartBar(QWidget *parent) : ThemedWidget(parent)
{
    setFixedHeight(60);
    setCursor(Qt::PointingHandCursor);
    // The bar can be reached with Tab, but a click on it does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 16, 0, 16, 0);
    row->setSpacing(12);
    m_badge = plain(this);
    m_badge->setMinimumSize(32, 32);
    m_badge->setAlignment(Qt::AlignCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = plain(this);
    m_subtitle = new ElidedLabel(this);
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch();
    m_total = plain(this);
    m_expand = plain(this);
    // A pill of its own height in the middle of the bar, clear of the window's edge.
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_total);
    row->addWidget(m_expand);
    refreshTheme();
    retranslate();
}

void CartBar::setState(const ReceiptEditorState &state)
{
    m_state = state;
    // The texts have to be written first: refreshTheme picks its colours from what the badge says.
    retranslate();
    refreshTheme();
}

QString CartBar::badgeText() const { return m_badge->text(); }
QString CartBar::subtitleText() const { return m_subtitle->fullText(); }
QString CartBar::totalText() const { return m_total->text(); }

void CartBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.setPen(QPen(tokens().line, 1));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

void CartBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the bar cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT opened();
}

void CartBar::keyPressEvent(QKeyEvent *event)
{
    // Return is the main key and Enter the one on the number pad; both open the sale, as Space
    // does. Other keys go on to the base class.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT opened();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

void CartBar::refreshTheme()
{
    const J8Tokens &t = tokens();
    // The badge text doubles as the error flag, so "!" here and in retranslate must stay the same.
    const bool problems = m_badge->text() == u"!"_s;
    const QColor back = problems ? t.dangerInk : argb(till::accentArgb);
    const QColor ink = problems ? QColor(Qt::white) : argb(till::onAccentArgb);
    styleLabel(m_badge, bodyFont(this, 14, 700), ink);
    // The radius is half of the badge's 32 px minimum height, so a short count looks like a circle
    // and a longer one like a pill.
    m_badge->setStyleSheet(u"background: %1; border-radius: 16px; padding: 0 8px;"_s.arg(back.name()));
    styleLabel(m_title, bodyFont(this, 14, 600), t.ink);
    styleLabel(m_subtitle, bodyFont(this, 12.5), problems ? t.dangerInk : t.inkMuted);
    styleLabel(m_total, till::priceFont(18), t.ink);
    m_expand->setPixmap(themedIcon(IconSubject::expandLess, t.inkSoft).pixmap(22, 22));
}

void CartBar::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_title->setText(viewSale.text(l10n));
    // Before the first state only the title can be filled in.
    if (!m_state)
        return;
    const ReceiptEditorState &s = *m_state;
    // Errors count only once the state asks to show them all. With 3 errors and showAll off, the
    // bar still shows the quantity and the sale's count; with it on, the badge turns to "!" and
    // the subtitle tells of 3 problems.
    const qsizetype problems = s.showAll ? s.errors().size() : 0;
    m_badge->setText(problems > 0 ? u"!"_s : till::quantityText(till::totalQuantity(s.draft)));
    m_subtitle->setFullText(problems > 0 ? l10n.problemsShort(problems) : till::saleCount(l10n, s.draft));
    m_total->setText(amountOf(s));
    // Joins title, subtitle and total so that a screen reader speaks the bar as one item. It uses
    // the subtitle's full text, not the shortened one on screen.
    setAccessibleName(viewSale.text(l10n) + u", "_s + m_subtitle->fullText() + u", "_s + m_total->text());
}

// ---------------------------------------------------------------------------------------------

CartSheet::CartSheet(AppServices &services, ReceiptEditorArgs args, std::optional<QString> selected,
                     std::function<void(const QString &)> onSelect, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_args(std::move(args)), m_selected(std::move(selected)),
      m_onSelect(std::move(onSelect))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    setEdgeMargins(headerRow, 20, 4, 8, 8);
    headerRow->setSpacing(10);
    m_title = plain(header);
    m_count = new ElidedLabel(header);
    m_clear = new QToolButton(header);
    m_close = new QToolButton(header);
    for (QToolButton *b : {m_clear, m_close}) {
        b->setAutoRaise(true);
        b->setIconSize({20, 20});
    }
    headerRow->addWidget(m_title);
    headerRow->addWidget(m_count, 1);
    headerRow->addWidget(m_clear);
    headerRow->addWidget(m_close);
    layout->addWidget(header);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_empty = new SaleEmpty(body);
    m_lines = new SaleLines(body);
    m_hint = new SaleHint(body);
    auto *detailsBox = new QWidget(body);
    auto *detailsLayout = new QVBoxLayout(detailsBox);
    setEdgeMargins(detailsLayout, 16, 6, 16, 16);
    m_details = new SaleDetails(services, m_args, false, detailsBox);
    detailsLayout->addWidget(m_details);
    bodyLayout->addWidget(m_empty);
    bodyLayout->addWidget(m_lines);
    bodyLayout->addWidget(m_hint);
    bodyLayout->addWidget(detailsBox);
    // Keeps the content at the top when the sheet is taller than it needs.
    bodyLayout->addStretch();
    layout->addWidget(scrollOf(body), 1);

    m_footer = new QWidget(this);
    auto *footerLayout = new QVBoxLayout(m_footer);
    setEdgeMargins(footerLayout, 16, 12, 16, 14);
    footerLayout->setSpacing(12);
    auto *totalRow = new QHBoxLayout;
    m_totalLabel = plain(m_footer);
    m_total = plain(m_footer);
    // The word and the amount have different font sizes, so they are lined up on their baseline
    // and not their middles.
    totalRow->addWidget(m_totalLabel, 0, Qt::AlignBaseline);
    totalRow->addStretch();
    totalRow->addWidget(m_total, 0, Qt::AlignBaseline);
    footerLayout->addLayout(totalRow);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_save = new QToolButton(m_footer);
    m_save->setFixedSize(54, 54);
    m_save->setIconSize({22, 22});
    m_issue = new ReceiptIssueButton(m_footer);
    actions->addWidget(m_save);
    actions->addWidget(m_issue, 1);
    footerLayout->addLayout(actions);
    layout->addWidget(m_footer);

    connect(m_clear, &QToolButton::clicked, this, &CartSheet::clearRequested);
    // m_sheet is null until setSheet is called, and the button does nothing before that.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_sheet)
            m_sheet->dismiss();
    });
    connect(m_save, &QToolButton::clicked, this,
            [this] { detach(saveReceiptDraft(this, m_services, m_args), receiptTillSaleLog()); });
    connect(m_issue, &QPushButton::clicked, this, [this] {
        // The callback for problems may run after the sheet has been closed and destroyed, so it
        // holds a guarded pointer and checks it first.
        QPointer<CartSheet> self(this);
        detach(issueReceipt(this, m_services, m_args,
                            [self] {
                                if (self)
                                    openFirstLineProblem(self, self->m_services, self->m_args);
                            }),
               receiptTillSaleLog());
    });
    // Marks the line as selected, then looks it up in the controller's current state, so the
    // editor opens with the latest values and not those the row last drew. If the line has gone
    // meanwhile, nothing opens.
    connect(m_lines, &SaleLines::tapped, this, [this](const QString &id) {
        select(id);
        const ReceiptEditorState *s = controller() ? controller()->current() : nullptr;
        if (!s)
            return;
        for (const ReceiptLineDraft &line : s->draft.lines) {
            if (line.id == id) {
                detach(editReceiptItem(this, m_services, m_args, line, false), receiptTillSaleLog());
                return;
            }
        }
    });
    // Selecting first highlights the line that is about to change. The new quantity is not written
    // here but arrives through the subscription below.
    connect(m_lines, &SaleLines::stepped, this, [this](const QString &id, int delta) {
        select(id);
        if (auto c = controller())
            c->stepQuantity(id, delta);
    });
    // Each new editor state leads to refresh, whoever caused it. The subscription is kept in a
    // member because its callback uses this sheet.
    m_subscriptions.push_back(services.container().listen<AsyncValue<ReceiptEditorState>>(
        services.editors.receiptEditorProvider(m_args), [this](const auto &) { refresh(); }));
    refreshTheme();
    retranslate();
    refresh();
}

CartSheet::~CartSheet() = default;

void CartSheet::setSheet(BottomSheet *sheet) { m_sheet = sheet; }

// Read from the container at each use and not stored. The result may be null, so callers check it.
std::shared_ptr<ReceiptEditorController> CartSheet::controller() const
{
    return m_services.container().read(m_services.editors.receiptEditorProvider(m_args).holder());
}

bool CartSheet::emptyShown() const { return !m_empty->isHidden(); }

// Tells the owner's callback as well, so the selection is known outside the sheet, then redraws
// the rows with the new highlight.
void CartSheet::select(const QString &lineId)
{
    m_selected = lineId;
    if (m_onSelect)
        m_onSelect(lineId);
    refresh();
}

void CartSheet::refresh()
{
    const std::shared_ptr<ReceiptEditorController> c = controller();
    const ReceiptEditorState *s = c ? c->current() : nullptr;
    // Without a state, or once the receipt is issued, the widgets keep what they last showed.
    if (!s || s->issued) {
        // Issued: the sheet has done its work.
        if (s && s->issued && m_sheet && !m_closing) {
            // Further states may arrive while the sheet is closing; the flag keeps dismiss to a
            // single call.
            m_closing = true;
            m_sheet->dismiss();
        }
        return;
    }
    const AppLocalizations &l10n = activeL10n();
    const bool empty = s->draft.lines.isEmpty();
    m_count->setFullText(till::saleCount(l10n, s->draft));
    m_clear->setVisible(!empty);
    m_empty->setVisible(empty);
    m_lines->setVisible(!empty);
    m_hint->setVisible(!empty);
    // In a compact window the rows get the taller stepper, 40 px instead of 36.
    m_lines->setState(*s, m_selected, WindowSize::of(window()) == WindowSize::compact);
    m_details->setState(*s);
    m_total->setText(amountOf(*s));
    // No draft can be saved while the receipt is being issued, nor from a correction.
    m_save->setVisible(!s->issuing && s->mode != ReceiptEditorMode::correction);
    m_issue->setState(*s, WindowSize::of(window()) == WindowSize::compact);
    // Leaves a strip of the window free above the sheet: in a window 800 px high it grows to 736
    // at most, and the body scrolls beyond that.
    if (QWidget *w = window())
        setMaximumHeight(int(w->height() * 0.92));
}

void CartSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Only the footer gets a background and a top line here; behind the rest, whatever the sheet
    // lies on shows through.
    const QRect foot = m_footer->geometry();
    p.fillRect(foot, tokens().surface);
    p.setPen(QPen(tokens().line, 1));
    p.drawLine(QPointF(foot.left(), foot.top() + 0.5), QPointF(foot.right(), foot.top() + 0.5));
}

void CartSheet::refreshTheme()
{
    const J8Tokens &t = tokens();
    styleLabel(m_title, bodyFont(this, 18, 600), t.ink);
    styleLabel(m_count, bodyFont(this, 13), t.inkMuted);
    styleLabel(m_totalLabel, bodyFont(this, 15, 500), t.inkSoft);
    styleLabel(m_total, till::priceFont(26), t.ink);
    m_clear->setIcon(themedIcon(IconSubject::deleteOutline, t.inkSoft));
    m_close->setIcon(themedIcon(IconSubject::close, t.inkSoft));
    m_save->setIcon(themedIcon(IconSubject::save, t.ink));
}

void CartSheet::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_title->setText(currentSale.text(l10n));
    m_totalLabel->setText(totalWord.text(l10n));
    m_clear->setToolTip(clearTip.text(l10n));
    m_close->setToolTip(closeTip.text(l10n));
    m_save->setToolTip(saveTip.text(l10n));
    // The accessible names are copied from the tooltips, so this has to come after they are set.
    for (QToolButton *b : {m_clear, m_close, m_save})
        b->setAccessibleName(b->toolTip());
    // The count and the rest of the state-dependent texts are written in refresh, so a change of
    // language runs it too.
    refresh();
}

} // namespace ravlo
