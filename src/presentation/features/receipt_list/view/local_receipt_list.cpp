/*
 * Shows the receipts stored on this device and the saved drafts as two lists that follow container
 * providers. A new receipt state reaches LocalReceiptList::follow(), which feeds the banner, the
 * model and the AsyncValueView; a chip click or a search edit takes the shorter path through
 * refreshShown(), which refilters the rows already held. ReceiptDraftList builds one DraftRow
 * widget per draft and replaces them all on a new state. Subscriptions live in members, and their
 * callbacks check a QPointer before touching the widget. Opening a receipt or a draft goes through
 * the router.
 */
#include "presentation/features/receipt_list/view/local_receipt_list.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/view/receipt_tile.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx tSendNow{u"Send now", u"إرسال الآن"};
constexpr Tx tLocalSearchHint{u"Receipt number, customer or UUID", u"رقم الإيصال أو العميل أو المعرّف"};
constexpr Tx tNoMatch{u"No receipts match", u"لا توجد إيصالات مطابقة"};
constexpr Tx tNoLocalReceipts{u"No receipts yet", u"لا توجد إيصالات بعد"};
constexpr Tx tNoReceiptsBody{u"Receipts issued at this till or imported from another system appear here.",
                             u"تظهر هنا الإيصالات الصادرة من نقطة البيع هذه أو المستوردة من نظام آخر."};
constexpr Tx tNewReceipt{u"New receipt", u"إيصال جديد"};
// Position is meaning here: entry i labels the chip that selects ReceiptFilter(i), so this order
// must match the enum's values and the chip loop's count of four.
constexpr Tx tChips[] = {{u"All", u"الكل"}, {u"Not sent yet", u"لم يُرسل بعد"}, {u"Rejected", u"مرفوضة"}, {u"Valid", u"صالح"}};
constexpr Tx tNoDrafts{u"No saved receipts", u"لا توجد إيصالات محفوظة"};
constexpr Tx tNoDraftsBody{u"Save a receipt at the till to finish it later.", u"احفظ إيصالًا من نقطة البيع لإكماله لاحقًا."};
constexpr Tx tUntitled{u"Untitled draft", u"مسودة بلا رقم"};
constexpr Tx tEdited{u"Edited ", u"آخر تعديل "};
constexpr Tx tDelete{u"Delete", u"حذف"};
constexpr Tx tDeleteTitle{u"Delete this draft?", u"حذف هذه المسودة؟"};
constexpr Tx tDeleteBody{u"This can't be undone.", u"لا يمكن التراجع عن هذا الإجراء."};

// Maps the tone of the queue text to the tone of the banner widget. The switch has no default
// label, so a compiler can warn about an unhandled tone; the last return covers a value outside
// the enum.
BannerTone toneOf(QueueBannerText::Tone tone)
{
    switch (tone) {
    case QueueBannerText::Tone::error: return BannerTone::error;
    case QueueBannerText::Tone::warning: return BannerTone::warning;
    case QueueBannerText::Tone::info: return BannerTone::info;
    }
    return BannerTone::info;
}

// Takes the time from the container's clock, so the banner, the receipt rows and the draft rows
// all read the same source.
DateTime nowOf(AppServices &services)
{
    return services.container().read(services.root.clockProvider)->now();
}

} // namespace

// ---- banner

ReceiptQueueBanner::ReceiptQueueBanner(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ReceiptQueueBanner> self(this);
    // One generic lambda serves both providers, because the delivered value is ignored: rebuild()
    // reads the queue state and the device again and so combines the latest of both.
    auto again = [self](const auto &) {
        if (self)
            self->rebuild();
    };
    m_subscriptions.push_back(services.container().listen(services.receipts.receiptQueueStateProvider,
                                                          std::function<void(const ReceiptQueueState &)>(again)));
    m_subscriptions.push_back(services.container().listen(services.receipts.thisPosProvider,
                                                          std::function<void(const std::optional<PosProfile> &)>(again)));
    rebuild();
}

void ReceiptQueueBanner::setReceipts(QList<LocalReceipt> receipts)
{
    m_receipts = std::move(receipts);
    rebuild();
}

void ReceiptQueueBanner::retranslate()
{
    rebuild();
}

// Recomputes the text from the receipts, the queue state, this device's serial and the current
// time, then replaces the banner widget instead of editing it. The text depends on the language
// too, which is why retranslate() lands here. With no device known, the serial is passed as
// nullopt.
void ReceiptQueueBanner::rebuild()
{
    const auto device = m_services.container().read(m_services.receipts.thisPosProvider);
    const ReceiptQueueState queue = m_services.container().read(m_services.receipts.receiptQueueStateProvider);
    m_text = queueBannerText(m_receipts, queue, device ? std::optional(device->serial) : std::nullopt, nowOf(m_services), activeL10n());
    delete m_banner;
    // Reset before the early return below, since banner() hands this pointer out and must give
    // null while nothing is shown.
    m_banner = nullptr;
    setVisible(m_text.shown);
    if (!m_text.shown)
        return;
    QWidget *action = nullptr;
    // A running pass gets a spinner in place of the button, so a second pass can't be started from
    // here while the state says one is running.
    if (m_text.running) {
        action = new LoadingView;
        action->setFixedSize(18, 18);
    } else {
        auto *send = new QPushButton(tSendNow.text(activeL10n()));
        send->setProperty("variant", QStringLiteral("text"));
        connect(send, &QPushButton::clicked, this, [this] {
            detach(m_services.container().read(m_services.receipts.receiptQueueProvider)->run(), Logger::get(u"Receipts"));
        });
        action = send;
    }
    m_banner = new InfoBanner(m_text.text, IconSubject::send, toneOf(m_text.tone), action, this);
    m_layout->addWidget(m_banner);
}

// ---- model

void LocalReceiptModel::setSource(QList<LocalReceipt> receipts)
{
    m_source = std::move(receipts);
    refilter();
}

void LocalReceiptModel::setFilter(ReceiptFilter filter, const QString &search)
{
    m_filter = filter;
    m_search = search;
    refilter();
}

// Rebuilds the visible rows from m_source, keeping the source order. Both setters end here, so a
// new list is filtered by the current chip and search, and a new filter is applied to the current
// list.
void LocalReceiptModel::refilter()
{
    QList<LocalReceipt> shown;
    for (const LocalReceipt &r : m_source) {
        if (matchesSearch(r, m_filter, m_search))
            shown << r;
    }
    // An unchanged result skips the model reset, and the view keeps its selection and scroll
    // position. Typing one more letter that still matches the same three receipts, for instance,
    // leaves the rows alone. The cost is that the view isn't told to repaint, which follow() makes
    // up for.
    if (shown == m_shown)
        return;
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

int LocalReceiptModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent reports zero rows.
    return parent.isValid() ? 0 : int(m_shown.size());
}

// The tile delegate's role carries the whole receipt, which is also how the click handler gets the
// uuid. Display and accessible text are the receipt number; other roles, and an index past the
// end, give an empty QVariant.
QVariant LocalReceiptModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    if (role == ReceiptTileDelegate::receiptRole)
        return QVariant::fromValue(m_shown[index.row()]);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_shown[index.row()].receiptNumber;
    return {};
}

// ---- stored list

LocalReceiptList::LocalReceiptList(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->setSpacing(8);
    m_banner = new ReceiptQueueBanner(services, m_content);
    layout->addWidget(m_banner);
    m_search = new QLineEdit(m_content);
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &) { refreshShown(); });
    layout->addWidget(m_search);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The index ties together the chip, its ReceiptFilter value and its label in tChips. The chips
    // have no text until retranslate() runs at the end of the constructor.
    for (int i = 0; i < 4; ++i) {
        auto *chip = new QToolButton(m_content);
        chip->setCheckable(true);
        chip->setFixedHeight(32);
        chip->setAutoRaise(false);
        // A checkable button flips itself on a click, so clicking the active chip would uncheck
        // it. setFilter() leads to refreshShown(), which sets the check marks from m_filter again
        // and leaves exactly the chosen chip checked.
        connect(chip, &QToolButton::clicked, this, [this, i] { setFilter(ReceiptFilter(i)); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    m_model = new LocalReceiptModel(this);
    m_view = new QListView(m_content);
    m_view->setModel(m_model);
    m_delegate = new ReceiptTileDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    // Lets the view measure one row and reuse the size, which holds only while the delegate gives
    // each row the same height.
    m_view->setUniformItemSizes(true);
    m_view->setMouseTracking(true);
    m_view->setFrameShape(QFrame::NoFrame);
    // Only a mouse click opens a receipt. Setting the current index from setOpenUuid() doesn't
    // emit this signal, so marking the open row can't navigate again.
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        const auto receipt = index.data(ReceiptTileDelegate::receiptRole).value<LocalReceipt>();
        m_services.container().read(m_services.shell.routerProvider)->go(AppRoutes::receipt(receipt.uuid));
    });
    layout->addWidget(m_view, 1);
    m_noMatch = new EmptyView(IconSubject::search, tNoMatch.text(activeL10n()), std::nullopt, nullptr, m_content);
    layout->addWidget(m_noMatch, 1);

    auto *newReceipt = new QPushButton(themedIcon(IconSubject::add, tokens().onPrimary), tNewReceipt.text(activeL10n()));
    m_newReceipt = newReceipt;
    newReceipt->setObjectName(QStringLiteral("emptyNewReceipt"));
    newReceipt->setProperty("variant", QStringLiteral("filled"));
    connect(newReceipt, &QPushButton::clicked, this,
            [this] { m_services.container().read(m_services.shell.routerProvider)->go(AppRoutes::receiptEditor); });
    m_empty = new EmptyView(IconSubject::pointOfSale, tNoLocalReceipts.text(activeL10n()), tNoReceiptsBody.text(activeL10n()), newReceipt);
    m_body = new AsyncValueView(m_content, {}, m_empty, this);
    outer->addWidget(m_body);

    // Subscribed this late because follow() uses the delegate, banner, model, view and body, which
    // must all exist before a state can arrive.
    QPointer<LocalReceiptList> self(this);
    m_subscriptions.push_back(services.container().listen(
        services.receipts.localReceiptsProvider,
        std::function<void(const AsyncValue<QList<LocalReceipt>> &)>([self](const AsyncValue<QList<LocalReceipt>> &state) {
            if (self)
                self->follow(state);
        }),
        true));
    // Covers the case where no state has come through the subscription yet: with no rows and the
    // body still loading, the provider is read directly for a first state.
    if (!m_model->rowCount() && m_body->showing() == AsyncValueView::Showing::loading)
        follow(services.container().read(services.receipts.localReceiptsProvider));
    refreshTheme();
    retranslate();
}

// Spreads one provider state over the widgets. The time goes to the delegate before the rows
// change, and the filter is applied last, once both the model and the body hold the new state.
void LocalReceiptList::follow(const AsyncValue<QList<LocalReceipt>> &state)
{
    // A loading or failed state without a value counts as an empty list for the banner and the
    // model; the body still gets the full state and can tell these cases apart.
    const QList<LocalReceipt> receipts = state.value.value_or(QList<LocalReceipt>());
    // Every row of one pass is judged against the same time.
    m_delegate->setNow(nowOf(m_services));
    m_banner->setReceipts(receipts);
    m_model->setSource(receipts);
    // Taken before setState(), so that emptyShownChanged() goes out only when the answer really
    // differs.
    const bool wasEmpty = emptyShown();
    // Emptiness is judged on the unfiltered list. Ten receipts of which none match the search
    // leave the body on its content, where refreshShown() swaps the view for the "No receipts
    // match" page.
    m_body->setState<QList<LocalReceipt>>(state, [](const QList<LocalReceipt> &list) { return list.isEmpty(); });
    refreshShown();
    // The model stays silent when the receipts are equal to the ones shown, yet the delegate has a
    // new time to draw with, so the repaint is asked for explicitly.
    m_view->viewport()->update();
    if (emptyShown() != wasEmpty)
        Q_EMIT emptyShownChanged();
}

bool LocalReceiptList::emptyShown() const { return m_body->showing() == AsyncValueView::Showing::empty; }

// Remembers the uuid even if its row is filtered out, so the row is marked again once it comes
// back. With nullopt the loop doesn't run and the selection just stays cleared.
void LocalReceiptList::setOpenUuid(const std::optional<QString> &uuid)
{
    m_open = uuid;
    m_view->clearSelection();
    for (int row = 0; uuid && row < m_model->rowCount(); ++row) {
        if (m_model->shown()[row].uuid == *uuid)
            m_view->setCurrentIndex(m_model->index(row));
    }
}

void LocalReceiptList::setFilter(ReceiptFilter filter)
{
    m_filter = filter;
    refreshShown();
}

void LocalReceiptList::setSearch(const QString &text)
{
    m_search->setText(text);
}

// The common end of chip clicks, search edits and new data. The model must be filtered before the
// row count is read, as that count decides between the view and the no-match page.
void LocalReceiptList::refreshShown()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == int(m_filter));
    m_model->setFilter(m_filter, m_search->text());
    const bool none = m_model->rowCount() == 0;
    m_view->setVisible(!none);
    m_noMatch->setVisible(none);
    // A model reset drops the selection and can move the open receipt to another row, so it is
    // looked up again by uuid.
    setOpenUuid(m_open);
}

void LocalReceiptList::refreshTheme()
{
    const J8Tokens &t = tokens();
    // The four colours go into a single arg() call, which fills all placeholders in one pass: %1
    // is the border, %2 the text, %3 the checked fill and border, %4 the checked text.
    for (QToolButton *chip : m_chips)
        chip->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 14px; padding: 0px 12px; min-height: 0px; color: %2; }"
                                           "QToolButton:checked { background: %3; border-color: %3; color: %4; }")
                                .arg(t.line.name(), t.inkSoft.name(), t.accentSoft.name(), t.ink.name()));
}

void LocalReceiptList::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_search->setPlaceholderText(tLocalSearchHint.text(l10n));
    // The member is declared as a plain QWidget, but the constructor stores an EmptyView in it,
    // which is what makes this cast valid.
    static_cast<EmptyView *>(m_noMatch)->setTexts(tNoMatch.text(l10n));
    m_empty->setTexts(tNoLocalReceipts.text(l10n), tNoReceiptsBody.text(l10n));
    m_newReceipt->setText(tNewReceipt.text(l10n));
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setText(tChips[i].text(l10n));
    // Rows are painted by the delegate and hold no label widgets, so a repaint is what brings them
    // into the new language.
    m_view->viewport()->update();
}

// ---- drafts

namespace {

// One draft as a widget row. Texts are worked out once in the constructor and only the colours can
// be refreshed later, so a new language or a changed draft needs a new row, which
// ReceiptDraftList::rebuild() makes. The row keeps the draft's id, not the draft.
class DraftRow final : public ThemedWidget
{
public:
    DraftRow(AppServices &services, const SavedReceiptDraft &draft, const DateTime &now, QWidget *parent)
        : ThemedWidget(parent), m_services(services), m_id(draft.draft.id)
    {
        const AppLocalizations &l10n = activeL10n();
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 10, 8, 10);
        layout->setSpacing(16);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(40, 40);
        m_icon->setAlignment(Qt::AlignCenter);
        m_return = isReturn(draft.draft.type);
        layout->addWidget(m_icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The title is built from the line descriptions, trimmed and without blanks: "Tea", "  "
        // and "Cup" give "Tea, Cup". A draft with no usable description is shown as untitled.
        QStringList descriptions;
        for (const ReceiptLineDraft &line : draft.draft.lines) {
            const QString d = line.description.trimmed();
            if (!d.isEmpty())
                descriptions << d;
        }
        m_title = new ElidedLabel(this);
        m_title->setFullText(descriptions.isEmpty() ? tUntitled.text(l10n) : descriptions.join(QStringLiteral(", ")));
        QString subtitle = tEdited.text(l10n) + Formats::relative(draft.updatedAt, now);
        const QString buyer = draft.draft.buyer.name.trimmed();
        if (!buyer.isEmpty())
            subtitle += QStringLiteral(" \u00B7 ") + buyer;
        m_subtitle = new ElidedLabel(this);
        m_subtitle->setFullText(subtitle);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        layout->addLayout(texts, 1);
        const auto total = Decimal::parse(draft.totalAmount);
        m_total = new QLabel(Formats::money(total, draft.currency), this);
        m_total->setTextFormat(Qt::PlainText);
        layout->addWidget(m_total);
        m_delete = new QToolButton(this);
        m_delete->setAutoRaise(true);
        m_delete->setToolTip(tDelete.text(l10n));
        connect(m_delete, &QToolButton::clicked, this, [this] { detach(remove(QPointer<DraftRow>(this)), Logger::get(u"Receipts")); });
        layout->addWidget(m_delete);
        // Called last because it styles the icon, the labels and the button, and picks the icon by
        // m_return.
        refreshTheme();
    }

    QString title() const { return m_title->fullText(); }
    QString subtitle() const { return m_subtitle->fullText(); }
    QToolButton *deleteButton() const { return m_delete; }

protected:
    // Opens the draft on release, and only if the left button is let go inside the row, so
    // dragging off cancels. A click on the delete button is consumed by that button and doesn't
    // get here.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_services.container().read(m_services.shell.routerProvider)->go(AppRoutes::receiptDraft(m_id));
    }
    void refreshTheme() override
    {
        const AppTheme theme = themeFor(this);
        m_icon->setPixmap(themedIcon(m_return ? IconSubject::assignmentReturn : IconSubject::description, theme.tokens.inkSoft).pixmap(20, 20));
        // A radius of 20 on the fixed 40 by 40 label makes the background a circle.
        m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(theme.tokens.surfaceSunken.name()));
        styleLabel(m_title, theme.font(TextRole::bodyLarge), theme.tokens.ink);
        styleLabel(m_subtitle, theme.font(TextRole::bodySmall), theme.tokens.inkSoft);
        styleLabel(m_total, theme.font(TextRole::bodyMedium), theme.tokens.ink);
        m_delete->setIcon(themedIcon(IconSubject::deleteOutline, theme.tokens.inkSoft));
    }

private:
    // Static, with a QPointer parameter, because the row can be deleted while the coroutine waits:
    // any new draft state makes the list replace its rows. Nothing here takes the row out of the
    // list after a successful delete; rows change only in ReceiptDraftList::rebuild().
    static QCoro::Task<> remove(QPointer<DraftRow> row)
    {
        const AppLocalizations &l10n = activeL10n();
        // Services and id are taken from the row before the first wait, so the confirmed delete
        // can go on even if the row is gone by then.
        AppServices &services = row->m_services;
        const QString id = row->m_id;
        auto asking = confirmDialog(row.data(), tDeleteBody.text(l10n), tDelete.text(l10n), tDeleteTitle.text(l10n), true);
        if (!co_await asking)
            co_return;
        try {
            auto deleting = services.container().read(services.receipts.receiptDraftRepositoryProvider)->remove(id);
            co_await deleting;
        } catch (...) {
            // A failed delete keeps the draft; the user is told why.
            if (row)
                showFailureSnackBar(row, std::current_exception());
        }
    }

    AppServices &m_services;
    QString m_id;
    bool m_return = false;
    QLabel *m_icon;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    QLabel *m_total;
    QToolButton *m_delete;
};

} // namespace

ReceiptDraftList::ReceiptDraftList(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 88);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(new ListPanel(m_rows, 1100));
    m_empty = new EmptyView(IconSubject::save, tNoDrafts.text(activeL10n()), tNoDraftsBody.text(activeL10n()));
    m_body = new AsyncValueView(scroll, {}, m_empty, this);
    outer->addWidget(m_body);
    QPointer<ReceiptDraftList> self(this);
    m_subscriptions.push_back(services.container().listen(
        services.receipts.receiptDraftsProvider,
        std::function<void(const AsyncValue<QList<SavedReceiptDraft>> &)>([self](const AsyncValue<QList<SavedReceiptDraft>> &state) {
            if (self) {
                self->m_state = state;
                self->rebuild();
            }
        }),
        true));
    // Reads the current state directly after subscribing, so the first build doesn't depend on a
    // callback having come.
    m_state = services.container().read(services.receipts.receiptDraftsProvider);
    rebuild();
}

// Throws away all rows and dividers and builds them anew from m_state. The time is read once, so
// the "Edited" texts of one build agree with each other.
void ReceiptDraftList::rebuild()
{
    // takeAt() hands over ownership of the layout item but not of its widget, so both are deleted.
    // For the closing stretch widget() is null, and deleting null does nothing.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const DateTime now = nowOf(m_services);
    const QList<SavedReceiptDraft> drafts = m_state.value.value_or(QList<SavedReceiptDraft>());
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        // Dividers go between rows only: three drafts give two lines.
        if (i > 0) {
            auto *line = new QFrame(m_rows);
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            m_rowsLayout->addWidget(line);
        }
        m_rowsLayout->addWidget(new DraftRow(m_services, drafts[i], now, m_rows));
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    m_rowsLayout->addStretch(1);
    m_body->setState<QList<SavedReceiptDraft>>(m_state, [](const QList<SavedReceiptDraft> &list) { return list.isEmpty(); });
}

namespace {

// Finds the rows among the children of the container, which also holds the layout and the
// dividers. DraftRow has no Q_OBJECT macro, so Qt's own casts can't tell it from its base and
// dynamic_cast is needed. Children are kept in the order they were added, which is the order of
// the drafts.
QList<DraftRow *> rowsOf(const QWidget *rows)
{
    QList<DraftRow *> found;
    for (QObject *child : rows->children()) {
        if (auto *row = dynamic_cast<DraftRow *>(child))
            found << row;
    }
    return found;
}

} // namespace

QStringList ReceiptDraftList::titles() const
{
    QStringList titles;
    for (DraftRow *row : rowsOf(m_rows))
        titles << row->title();
    return titles;
}

QStringList ReceiptDraftList::subtitles() const
{
    QStringList subtitles;
    for (DraftRow *row : rowsOf(m_rows))
        subtitles << row->subtitle();
    return subtitles;
}

QList<QToolButton *> ReceiptDraftList::deleteButtons() const
{
    QList<QToolButton *> buttons;
    for (DraftRow *row : rowsOf(m_rows))
        buttons << row->deleteButton();
    return buttons;
}

// The empty page can change its texts in place, but the rows can't, so they are rebuilt.
void ReceiptDraftList::retranslate()
{
    m_empty->setTexts(tNoDrafts.text(activeL10n()), tNoDraftsBody.text(activeL10n()));
    rebuild();
}

} // namespace ravlo
