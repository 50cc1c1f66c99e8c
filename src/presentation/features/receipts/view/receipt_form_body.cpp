/*
 * Builds the form of the receipt editor and runs its actions: issuing, saving a draft and opening
 * the place where a problem can be fixed. ReceiptFormBody::setState keeps a copy of the editor
 * state, hands it to the cards and both footers, then decides which of them show; a resize across
 * the two-pane width moves the cards between two columns. The footer buttons start coroutines that
 * reach the controller through the receipt's args, so cards and actions work on the same editor.
 * After a wait, those coroutines check that their widget still exists before they show a message.
 */
#include "presentation/features/receipts/view/receipt_form_body.h"

#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/issue_sentences.h"
#include "l10n/tx.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_card_rules.h"
#include "presentation/features/receipts/receipt_problems.h"
#include "presentation/features/receipts/view/receipt_customer_card.h"
#include "presentation/features/receipts/view/receipt_item_editor.h"
#include "presentation/features/receipts/view/receipt_lines_card.h"
#include "presentation/features/receipts/view/receipt_more_card.h"
#include "presentation/features/receipts/view/receipt_order_card.h"
#include "presentation/features/receipts/view/receipt_payment_card.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/status_badge.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Each Tx pairs the English wording with the Arabic one. text(l10n) picks between them when a card
// refreshes, so a label has to be set again after a language change.
constexpr Tx issueText{u"Issue receipt", u"إصدار الإيصال"};
constexpr Tx issueCorrectedText{u"Issue corrected receipt", u"إصدار الإيصال المصحح"};
constexpr Tx bodySaveDraftTip{u"Save draft", u"حفظ كمسودة"};
constexpr Tx salesTotal{u"Sales total", u"إجمالي المبيعات"};
constexpr Tx discountsText{u"Discounts", u"الخصومات"};
constexpr Tx subtotal{u"Subtotal (before tax)", u"الإجمالي قبل الضريبة"};
constexpr Tx itemsDiscount{u"Items discount", u"خصم الأصناف"};
constexpr Tx extraDiscount{u"Extra discount", u"خصم إضافي"};
constexpr Tx totalText{u"Total", u"الإجمالي"};
constexpr Tx totalsTitle{u"Totals", u"الإجماليات"};
constexpr Tx bodySetUpPos{u"Set up POS", u"إعداد نقطة البيع"};
// The space at the end of both wordings is part of the text, because the tax amount is appended
// directly: 19 in taxes reads "Total · incl. tax " followed by the amount.
constexpr Tx totalInclTax{u"Total · incl. tax ", u"الإجمالي · شامل الضريبة "};

// Compared with the width of the form itself, not of the window. At exactly 900 the side pane
// takes 380 and leaves 520 for the main column.
constexpr int twoPanesFrom = 900;
constexpr int sidePaneWidth = 380;

std::shared_ptr<ReceiptEditorController> controllerOf(AppServices &services, const ReceiptEditorArgs &args)
{
    return services.container().read(services.editors.receiptEditorProvider(args).holder());
}

// Plain text is forced because QLabel otherwise guesses the format, and a description or code that
// looks like HTML would be rendered as markup.
QLabel *bodyLabel(QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The scroll area takes ownership of the column. With setWidgetResizable the column follows the
// viewport's width, so the cards wrap to the pane instead of keeping their own size.
QScrollArea *scrollFor(QWidget *column)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    return scroll;
}

} // namespace

// The args are taken by value because the coroutine may outlive the caller's copy; `services` is a
// reference and has to outlive the wait. The outcome is read from the editor's state once issue()
// has returned false, and at most one message is shown for it.
QCoro::Task<> issueReceipt(QWidget *context, AppServices &services, ReceiptEditorArgs args,
                           std::function<void()> onProblems)
{
    QPointer<QWidget> self(context);
    auto editor = controllerOf(services, args);
    auto issuing = editor->issue();
    // The widget can be closed while this waits. The issuing has run by then, and without the
    // QPointer the messages below would use a deleted widget.
    const auto issued = co_await issuing;
    if (issued || !self)
        co_return;
    const ReceiptEditorState *state = editor->current();
    if (!state)
        co_return;
    // A failure is reported before the validation errors and ends the function, so onProblems does
    // not run for it and no line editor opens on top of the failure message.
    if (state->failure) {
        showFailureSnackBar(self, failurePointer(*state->failure));
        co_return;
    }
    const auto errors = state->errors();
    if (!errors.isEmpty()) {
        showMessage(self, activeL10n().problemsCount(errors.size()));
        if (onProblems)
            onProblems();
    }
}

// The result tells whether the save went through, not whether a message was shown: with the widget
// gone, a finished save still gives true and a failed one false.
QCoro::Task<bool> saveReceiptDraft(QWidget *context, AppServices &services, ReceiptEditorArgs args)
{
    QPointer<QWidget> self(context);
    auto editor = controllerOf(services, args);
    try {
        auto saving = editor->saveDraft();
        co_await saving;
        if (self)
            showDraftSaved(self, services);
    } catch (...) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
        co_return false;
    }
    co_return true;
}

// The path decides what opens: a path inside a line opens that line's editor, an order path the
// order details, a "more" path the further fields. A path that fits none of these is just marked
// touched.
void openReceiptProblem(QWidget *context, AppServices &services, const ReceiptEditorArgs &args,
                        const ValidationIssue &issue)
{
    auto editor = controllerOf(services, args);
    const ReceiptEditorState *state = editor->current();
    if (!state)
        return;
    editor->touch(issue.path);
    // The state is fetched again so that the lookup below works on what touch() left, not on the
    // pointer taken before it.
    state = editor->current();
    if (const auto id = receipt_problems::lineIdOf(issue.path, state->draft)) {
        for (const ReceiptLineDraft &line : state->draft.lines) {
            if (line.id == *id) {
                // The editor runs on its own after this call returns. It takes the line by value,
                // so later changes to the state's list of lines do not reach into the open dialog.
                detach(editReceiptItem(context, services, args, line, false), Logger::get(u"App"));
                return;
            }
        }
    } else if (receipt_cards::isOrderPath(issue.path)) {
        detach(openOrderDetails(context, services, args), Logger::get(u"App"));
    } else if (receipt_cards::isMorePath(issue.path)) {
        detach(openMoreFields(context, services, args), Logger::get(u"App"));
    }
}

// Does nothing when there is no state or no problem in a line. The footers pass it as onProblems,
// so a problem elsewhere in the receipt leaves just the message with the count.
void openFirstLineProblem(QWidget *context, AppServices &services, const ReceiptEditorArgs &args)
{
    const ReceiptEditorState *state = controllerOf(services, args)->current();
    if (!state)
        return;
    if (const auto issue = receipt_problems::firstLineProblem(*state))
        openReceiptProblem(context, services, args, *issue);
}

ReceiptIssueButton::ReceiptIssueButton(QWidget *parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("filled"));
    setToolTip(u"Ctrl+Enter"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Issuing and compactness affect only what paintEvent draws, and QPushButton knows nothing of
// them, hence the update() at the end.
void ReceiptIssueButton::setState(const ReceiptEditorState &state, bool compactWindow)
{
    const AppLocalizations &l10n = activeL10n();
    m_issuing = state.issuing;
    m_compact = compactWindow;
    setText((state.mode == ReceiptEditorMode::correction ? issueCorrectedText : issueText).text(l10n));
    // A press while a request is running, or after the receipt was issued, must not start another
    // one; without a POS the button stays disabled too.
    setEnabled(state.pos.has_value() && !state.issuing && !state.issued);
    setFixedHeight(compactWindow ? 54 : 56);
    QFont font = themeFor(this).font(TextRole::labelLarge);
    font.setPixelSize(16);
    setFont(font);
    update();
}

void ReceiptIssueButton::paintEvent(QPaintEvent *)
{
    // The frame from the style; the icon (or the ring while issuing), the label and the key hint
    // drawn here, centred as one row in the reading direction.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style would otherwise draw the text and icon as well, and they would show beneath the
    // row painted below.
    option.text.clear();
    option.icon = QIcon();
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    QFont hintFont = font();
    hintFont.setPixelSize(11);
    const QString hint = u"Ctrl Enter"_s;
    // The 12 is 6 px of padding on both sides of the hint. Zero stands for "no hint" in the sums
    // below and skips its drawing at the end.
    const int hintWidth = m_compact ? 0 : QFontMetrics(hintFont).horizontalAdvance(hint) + 12;
    // Takes off 32 for the outer margins, 28 for the icon cell and its gap, and 10 more before the
    // hint. At a width of 328 with a 72 px hint the label gets 328 - 32 - 28 - 82 = 186 px before
    // it is elided; the floor of 20 keeps a very narrow button from asking for a negative width.
    const int room = width() - 32 - 28 - (hintWidth ? hintWidth + 10 : 0);
    const QString label = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 20));
    const int labelWidth = fontMetrics().horizontalAdvance(label);
    const int total = 20 + 8 + labelWidth + (hintWidth ? 10 + hintWidth : 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = (width() - total) / 2;
    // Hands out the next cell of the row and moves x past it; x counts from the reading side and
    // is mirrored for right-to-left. With a width of 328 and a total of 210, x starts at 59: the
    // 20 px icon cell lies at 59 from the left, or at 328 - 59 - 20 = 249 when mirrored.
    const auto place = [&](int w) {
        const QRect r(rtl ? width() - x - w : x, 0, w, height());
        x += w;
        return r;
    };
    const QRect mark = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, {18, 18}, place(20));
    if (m_issuing) {
        p.setPen(QPen(ink, 2));
        // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // this starts at the top and covers three quarters of the circle. It is inset by 1 so the
        // 2 px pen stays within the mark.
        p.drawArc(QRectF(mark).adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    } else {
        p.drawPixmap(mark, themedIcon(IconSubject::receiptLong, ink).pixmap(18, 18));
    }
    x += 8;
    p.setPen(ink);
    p.setFont(font());
    p.drawText(place(labelWidth), Qt::AlignCenter, label);
    if (hintWidth) {
        x += 10;
        const QRect box = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, {hintWidth, 20}, place(hintWidth));
        QColor cap = ink;
        cap.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(cap);
        p.drawRoundedRect(box, 5, 5);
        p.setFont(hintFont);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, hint);
    }
}

ReceiptTotalsCard::ReceiptTotalsCard(AppServices &services, ReceiptEditorArgs args, bool embedded, bool showTotal,
                                     QWidget *parent)
    : ReceiptCard(services, std::move(args), parent), m_embedded(embedded), m_showTotal(showTotal)
{
    auto *outer = new QVBoxLayout(this);
    // An embedded card sits in a pane that has its own side margins, so it adds space just above
    // itself, and it gets no title.
    outer->setContentsMargins(embedded ? 0 : 18, embedded ? 16 : 18, embedded ? 0 : 18, embedded ? 0 : 18);
    outer->setSpacing(8);
    if (!embedded) {
        m_title = bodyLabel(this);
        outer->addWidget(m_title);
    }
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    outer->addLayout(m_rows);
}

// Reads the texts back from the widgets. Replaced rows stay children until the event loop deletes
// them, so hidden ones are skipped; the label is created before the amount, which makes it
// labels[0].
QStringList ReceiptTotalsCard::rows() const
{
    QStringList out;
    for (QWidget *row : findChildren<QWidget *>(QStringLiteral("totalsRow"))) {
        if (row->isHidden())
            continue;
        const auto labels = row->findChildren<QLabel *>();
        if (labels.size() == 2)
            out << labels[0]->text() + u": "_s + labels[1]->text();
    }
    return out;
}

QStringList ReceiptTotalsCard::bannerTexts() const
{
    QStringList out;
    for (InfoBanner *banner : findChildren<InfoBanner *>()) {
        if (!banner->isHidden())
            out << banner->text();
    }
    return out;
}

// The stored banners are issues without their sentences, so they compare equal in both languages.
// Dropping m_shown makes refresh() build them again in the new one.
void ReceiptTotalsCard::retranslate()
{
    m_shown.reset();
    ReceiptCard::retranslate();
}

// Colours and fonts are not part of Shown. Without the reset, refresh() would find the same
// content and keep rows styled for the old theme.
void ReceiptTotalsCard::refreshTheme()
{
    m_shown.reset();
    ReceiptCard::refreshTheme();
}

// Works in two steps: first it collects the content as plain data, then it rebuilds the widgets if
// that data differs from the last time. The title is styled before the comparison because it is
// not rebuilt.
void ReceiptTotalsCard::refresh()
{
    const AppLocalizations &l10n = this->l10n();
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    if (m_title) {
        m_title->setText(totalsTitle.text(l10n));
        styleLabel(m_title, theme.font(TextRole::titleSmall), t.ink);
    }
    Shown shown;
    if (hasState()) {
        const ReceiptEditorState &s = state();
        const CalculatedReceipt &calc = s.calc;
        // Keeps label and amount as neighbours in one flat list; the loop that builds the widgets
        // relies on every row adding exactly two strings.
        const auto row = [&](const QString &label, const QString &amount) { shown.rows << label << amount; };
        const auto deduction = [](const Decimal &v) -> QString { return u"− "_s + Formats::moneyAmount(v); };
        if (!calc.totalCommercialDiscount.isZero()) {
            row(salesTotal.text(l10n), Formats::moneyAmount(calc.totalSales));
            row(discountsText.text(l10n), deduction(calc.totalCommercialDiscount));
        }
        row(subtotal.text(l10n), Formats::moneyAmount(calc.netAmount));
        const CodeTables &tables = *services().container().read(services().root.codeTablesProvider);
        for (const auto &[code, amount] : calc.taxTotals) {
            const TaxTypeInfo *type = tables.taxType(code.toUpper());
            // A tax code that the tables do not know is shown as it is, so its amount still
            // appears among the rows.
            row(type ? type->description(Formats::language()) : code, Formats::moneyAmount(amount));
        }
        if (!calc.totalItemsDiscount.isZero())
            row(itemsDiscount.text(l10n), deduction(calc.totalItemsDiscount));
        for (const Decimal &extra : calc.extraDiscounts)
            row(extraDiscount.text(l10n), deduction(extra));
        if (!m_embedded || m_showTotal)
            row(totalText.text(l10n), Formats::money(calc.totalAmount, s.draft.currency));
        shown.banners = s.documentErrors();
    }
    if (m_shown == shown)
        return;
    m_shown = shown;

    // takeAt hands over the layout item but not its widget. The widget is hidden at once and
    // deleted later, so that rows() and bannerTexts() do not report it in the meantime.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!hasState())
        return;
    const bool withTotal = !m_embedded || m_showTotal;
    const qsizetype count = shown.rows.size() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        // The total was appended last, so it is the last pair. A receipt with a commercial
        // discount, one tax and no other deduction gives 10 strings and 5 rows, and i == 4 gets
        // the larger type.
        const bool total = withTotal && i == count - 1;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("totalsRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, total ? 6 : 0, 0, 0);
        auto *l = bodyLabel(row);
        auto *v = bodyLabel(row);
        l->setText(shown.rows.at(2 * i));
        v->setText(shown.rows.at(2 * i + 1));
        v->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        h->addWidget(l, 1);
        h->addWidget(v);
        styleLabel(l, theme.font(total ? TextRole::titleSmall : TextRole::bodyMedium), total ? t.ink : t.inkSoft);
        QFont value = theme.font(TextRole::bodyMedium);
        if (total) {
            value.setPixelSize(m_embedded ? 34 : 23);
            value.setWeight(QFont::DemiBold);
        }
        styleLabel(v, value, t.ink);
        m_rows->addWidget(row);
    }
    for (const ValidationIssue &issue : std::as_const(shown.banners)) {
        QWidget *action = nullptr;
        // This problem is solved in the settings rather than on the receipt, so its banner carries
        // a button that goes there.
        if (issue.code == IssueCode::posProfileIncomplete) {
            auto *button = new QPushButton(bodySetUpPos.text(l10n));
            button->setObjectName(QStringLiteral("text"));
            AppServices *all = &services();
            connect(button, &QPushButton::clicked, this,
                    [all] { all->container().read(all->shell.routerProvider)->go(u"/settings?section=pos"_s); });
            action = button;
        }
        m_rows->addWidget(new InfoBanner(describeIssue(l10n, issue), IconSubject::errorOutline, BannerTone::error, action));
    }
}

ReceiptIssueFooter::ReceiptIssueFooter(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ReceiptCard(services, std::move(args), parent)
{
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 20, 16, 20, 20);
    row->setSpacing(10);
    m_save = new QToolButton(this);
    m_save->setFixedSize(56, 56);
    m_save->setIconSize({22, 22});
    m_issue = new ReceiptIssueButton(this);
    row->addWidget(m_save);
    row->addWidget(m_issue, 1);
    connect(m_save, &QToolButton::clicked, this,
            [this] { detach(saveReceiptDraft(this, this->services(), this->args()), Logger::get(u"App")); });
    connect(m_issue, &QPushButton::clicked, this, [this] {
        // The footer may be gone by the time the problems come back, so the callback holds a
        // guarded pointer instead of a bare `this`.
        QPointer<ReceiptIssueFooter> self(this);
        detach(issueReceipt(this, this->services(), this->args(),
                            [self] {
                                if (self)
                                    openFirstLineProblem(self, self->services(), self->args());
                            }),
               Logger::get(u"App"));
    });
}

void ReceiptIssueFooter::refresh()
{
    // Icon and texts are set before the state check, so the save button has its name and tooltip
    // even while no state has arrived.
    const AppLocalizations &l10n = this->l10n();
    m_save->setIcon(themedIcon(IconSubject::save, tokens().ink));
    m_save->setToolTip(bodySaveDraftTip.text(l10n) + u" (Ctrl+S)"_s);
    m_save->setAccessibleName(m_save->toolTip());
    if (!hasState())
        return;
    const ReceiptEditorState &s = state();
    m_save->setVisible(!s.issuing && !s.issued && s.mode != ReceiptEditorMode::correction);
    // Compactness comes from the window, while the choice between one and two panes comes from the
    // form's own width; the two can differ.
    m_issue->setState(s, WindowSize::of(window()) == WindowSize::compact);
}

void ReceiptIssueFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A 1 px pen centred on 0.5 covers exactly the first row of pixels.
    p.setPen(QPen(tokens().line, 1));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

// The args are copied to the base class here, not moved, because the constructor body needs them
// again for the payment methods.
ReceiptPhoneFooter::ReceiptPhoneFooter(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ReceiptCard(services, args, parent)
{
    auto *column = new QVBoxLayout(this);
    setEdgeMargins(column, 16, 12, 16, 16);
    column->setSpacing(12);
    auto *first = new QHBoxLayout;
    m_methods = new ReceiptPaymentMethods(services, args, this);
    m_count = bodyLabel(this);
    first->addWidget(m_methods, 1);
    first->addWidget(m_count);
    auto *second = new QHBoxLayout;
    m_status = bodyLabel(this);
    m_total = bodyLabel(this);
    second->addWidget(m_status, 1);
    second->addWidget(m_total);
    m_issue = new ReceiptIssueButton(this);
    column->addLayout(first);
    column->addLayout(second);
    column->addWidget(m_issue);
    connect(m_issue, &QPushButton::clicked, this, [this] {
        QPointer<ReceiptPhoneFooter> self(this);
        detach(issueReceipt(this, this->services(), this->args(),
                            [self] {
                                if (self)
                                    openFirstLineProblem(self, self->services(), self->args());
                            }),
               Logger::get(u"App"));
    });
}

QString ReceiptPhoneFooter::countText() const { return m_count->text(); }
QString ReceiptPhoneFooter::statusText() const { return m_status->text(); }
QString ReceiptPhoneFooter::totalText() const { return m_total->text(); }

void ReceiptPhoneFooter::refresh()
{
    if (!hasState())
        return;
    const AppLocalizations &l10n = this->l10n();
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    const ReceiptEditorState &s = state();
    m_methods->setState(s);
    m_count->setText(l10n.itemsCount(s.draft.lines.size()));
    styleLabel(m_count, theme.font(TextRole::labelMedium), t.inkMuted);
    const auto errors = s.errors();
    // The problem count waits for showAll, so a receipt that is still being filled in shows its
    // tax instead of a count.
    const bool problems = s.showAll && !errors.isEmpty();
    if (problems) {
        m_status->setText(l10n.problemsShort(errors.size()));
    } else {
        // The tax types are added into one figure: totals of 14 and 5 read as 19.
        Decimal taxes;
        for (const auto &[code, amount] : s.calc.taxTotals)
            taxes = taxes + amount;
        m_status->setText(totalInclTax.text(l10n) + Formats::moneyAmount(taxes));
    }
    styleLabel(m_status, theme.font(TextRole::bodySmall), problems ? t.dangerInk : t.inkMuted);
    m_total->setText(Formats::money(s.calc.totalAmount, s.draft.currency));
    QFont total = theme.font(TextRole::titleLarge);
    total.setPixelSize(26);
    total.setWeight(QFont::DemiBold);
    styleLabel(m_total, total, t.ink);
    m_issue->setState(s, WindowSize::of(window()) == WindowSize::compact);
}

void ReceiptPhoneFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.setPen(QPen(tokens().line, 1));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

ReceiptFormBody::ReceiptFormBody(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_args(std::move(args))
{
    // The cards use m_args because `args` was moved from in the initialiser list. They start
    // without a parent and get one when arrange() puts them in a column.
    m_lines = new ReceiptLinesCard(services, m_args);
    m_order = new ReceiptOrderCard(services, m_args);
    m_more = new ReceiptMoreCard(services, m_args, false);
    m_customer = new ReceiptCustomerCard(services, m_args);
    m_payment = new ReceiptPaymentCard(services, m_args, false);
    m_inlineTotals = new ReceiptTotalsCard(services, m_args, false, true);
    m_sideTotals = new ReceiptTotalsCard(services, m_args, true, true);
    m_footer = new ReceiptIssueFooter(services, m_args);
    m_phone = new ReceiptPhoneFooter(services, m_args);

    m_mainColumn = new QWidget;
    m_mainLayout = new QVBoxLayout(m_mainColumn);
    setEdgeMargins(m_mainLayout, 20, 20, 20, 20);
    m_mainLayout->setSpacing(16);
    m_mainScroll = scrollFor(m_mainColumn);
    auto *sideColumn = new QWidget;
    m_sideLayout = new QVBoxLayout(sideColumn);
    setEdgeMargins(m_sideLayout, 20, 20, 20, 20);
    m_sideLayout->setSpacing(18);
    m_sideScroll = scrollFor(sideColumn);
    m_side = new QWidget;
    m_side->setFixedWidth(sidePaneWidth);
    auto *sideOuter = new QVBoxLayout(m_side);
    sideOuter->setContentsMargins(1, 0, 0, 0);
    sideOuter->setSpacing(0);
    sideOuter->addWidget(m_sideScroll, 1);
    sideOuter->addWidget(m_footer);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *mainPane = new QWidget;
    auto *mainOuter = new QVBoxLayout(mainPane);
    mainOuter->setContentsMargins(0, 0, 0, 0);
    mainOuter->setSpacing(0);
    // Both footers sit outside the scroll areas, so the issue button stays in place while the
    // cards scroll.
    mainOuter->addWidget(m_mainScroll, 1);
    mainOuter->addWidget(m_phone);
    layout->addWidget(mainPane, 1);
    layout->addWidget(m_side);

    connect(m_lines, &ReceiptLinesCard::editRequested, this, [this](const ReceiptLineDraft &line, bool isNew) {
        detach(editReceiptItem(this, m_services, m_args, line, isNew), Logger::get(u"App"));
    });
    arrange();
}

// The copy in m_state is what lets a later resize call place() without a new state. The cards are
// updated before place(), so a card that appears already holds the current values.
void ReceiptFormBody::setState(const ReceiptEditorState &state)
{
    m_state = state;
    for (ReceiptCard *card : std::initializer_list<ReceiptCard *>{m_lines, m_order, m_more, m_customer, m_payment, m_inlineTotals,
                                                                  m_sideTotals, m_footer, m_phone})
        card->setState(state);
    place();
}

// isHidden() tells whether a card was hidden itself, so the answer does not depend on the window
// being on screen. Stretches have no widget and are passed over.
QStringList ReceiptFormBody::shownCards() const
{
    QStringList out;
    const QVBoxLayout *layouts[] = {m_mainLayout, m_sideLayout};
    for (const QVBoxLayout *layout : layouts) {
        if (layout == m_sideLayout && !m_wide)
            continue;
        for (int i = 0; i < layout->count(); ++i) {
            QWidget *w = layout->itemAt(i)->widget();
            if (w && !w->isHidden())
                out << QString::fromLatin1(w->metaObject()->className()).remove(u"ravlo::"_s);
        }
    }
    return out;
}

void ReceiptFormBody::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The cards move when the threshold is crossed, as from 899 to 900; other resizes leave the
    // layouts alone.
    if ((width() >= twoPanesFrom) != m_wide)
        arrange();
}

// Empties both columns and fills them again for the current width. removeWidget does nothing for a
// card that is not in that layout, so the former arrangement need not be known; what is left
// afterwards are the stretches, which takeAt hands over for deletion.
void ReceiptFormBody::arrange()
{
    m_wide = width() >= twoPanesFrom;
    for (QWidget *card : std::initializer_list<QWidget *>{m_lines, m_order, m_more, m_customer, m_payment, m_inlineTotals,
                                                          m_sideTotals}) {
        m_mainLayout->removeWidget(card);
        m_sideLayout->removeWidget(card);
    }
    while (m_mainLayout->count() > 0)
        delete m_mainLayout->takeAt(0);
    while (m_sideLayout->count() > 0)
        delete m_sideLayout->takeAt(0);
    if (m_wide) {
        for (QWidget *card : std::initializer_list<QWidget *>{m_lines, m_order, m_more})
            m_mainLayout->addWidget(card);
        m_mainLayout->addStretch();
        for (QWidget *card : std::initializer_list<QWidget *>{m_customer, m_payment, m_sideTotals})
            m_sideLayout->addWidget(card);
        m_sideLayout->addStretch();
        // The totals card that is not used in this arrangement belongs to no layout, but it keeps
        // a parent in the form, which owns and deletes it.
        m_inlineTotals->setParent(m_mainLayout->parentWidget());
    } else {
        for (QWidget *card : std::initializer_list<QWidget *>{m_lines, m_customer, m_payment, m_order, m_more, m_inlineTotals})
            m_mainLayout->addWidget(card);
        m_mainLayout->addStretch();
        m_sideTotals->setParent(m_sideLayout->parentWidget());
    }
    m_side->setVisible(m_wide);
    m_phone->setVisible(!m_wide);
    m_arranged = true;
    // The visibility rules depend on m_wide, so they are applied again after each rearrangement.
    place();
}

// Sets visibility alone and does not move a card. Until the first state there is no draft to judge
// by, so it returns early.
void ReceiptFormBody::place()
{
    if (!m_state)
        return;
    const ReceiptEditorState &s = *m_state;
    m_order->setVisible(receipt_cards::orderHasFields(s.draft));
    if (m_wide) {
        m_payment->setVisible(true);
        m_inlineTotals->setVisible(false);
        m_sideTotals->setVisible(true);
    } else {
        m_payment->setVisible(receipt_problems::narrowPaymentShown(s.draft));
        // In one column the narrow footer already shows the total, so this card appears for its
        // banners, when the receipt as a whole has errors.
        m_inlineTotals->setVisible(!s.documentErrors().isEmpty());
        m_sideTotals->setVisible(false);
    }
    m_lines->setVisible(true);
    m_more->setVisible(true);
    m_customer->setVisible(true);
}

} // namespace ravlo
