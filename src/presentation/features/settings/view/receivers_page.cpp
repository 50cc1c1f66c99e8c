/*
 * Shows the saved receivers as searchable cards, from which one can be edited, deleted or put on a
 * new invoice. The list arrives through a provider: takeList() feeds it to the model, the model
 * keeps the rows that pass the search, and render() chooses between the empty view, the cards and
 * the no-match view. Cards are not widgets: the delegate paints them, and the view tests clicks
 * against the same menuRect() that places the painted menu icon. The view's signals carry row
 * numbers, which the page turns into receivers through the model. Editing and deleting run as
 * detached coroutines.
 */
#include "presentation/features/settings/view/receivers_page.h"

#include "core/logging/logger.h"
#include "core/utils/arabic_text.h"
#include "domain/repositories/receiver_repository.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/settings/view/receiver_editor_page.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/receiver_block.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace ravlo {

namespace {

constexpr Tx kReceiversBanner{u"Receivers saved here are suggested in the invoice editor and at the till as you type a name or ID. "
                     u"They are kept on this device only: ETA doesn't store them.",
                     u"يُقترح المستلمون المحفوظون هنا في محرر الفواتير وفي نقطة البيع أثناء كتابة الاسم أو الرقم. "
                     u"يُحفظون على هذا الجهاز فقط، ولا تحتفظ بهم المصلحة."};
constexpr Tx kNone{u"No saved receivers", u"لا يوجد مستلمون محفوظون"};
constexpr Tx kNoneText{u"Add the customers you invoice often, or save one from the invoice editor.",
                       u"أضِف العملاء الذين تُصدر لهم الفواتير كثيرًا، أو احفظ أحدهم من محرر الفواتير."};
constexpr Tx kAddReceiver{u"Add receiver", u"إضافة مستلم"};
constexpr Tx kSearch{u"Name, ID or city", u"الاسم أو الرقم أو المدينة"};
constexpr Tx kNoMatch{u"No saved receiver matches", u"لا يوجد مستلم محفوظ مطابق"};
constexpr Tx kNewInvoice{u"New invoice", u"فاتورة جديدة"};
constexpr Tx kEdit{u"Edit", u"تعديل"};
constexpr Tx kDeleteReceiver{u"Delete", u"حذف"};

// A row is a card plus the gap under it, 68 + 8 = 76 pixels. sizeHint() reports the sum, while
// paint() and menuRect() take the gap off again.
constexpr int kCardHeight = 68;
constexpr int kCardGap = 8;

Logger &receiversPageLog()
{
    return Logger::get(u"Receivers");
}

// As SavedReceiver::matches prepares its texts.
QString searchForm(const QString &text)
{
    // Applied to the stored texts and to the typed query alike. If one side were prepared
    // differently, matches would be lost.
    return normalizeArabic(text.toLower());
}

IconSubject avatarIcon(PartyType type)
{
    // There is no default case, so a compiler can warn when a new type is not handled; the return
    // after the switch covers any other value.
    switch (type) {
    case PartyType::business: return IconSubject::business;
    case PartyType::person: return IconSubject::person;
    case PartyType::foreigner: return IconSubject::globe;
    }
    return IconSubject::business;
}

// Expects a rectangle that is already mirrored for the layout direction. The side is picked here
// from d, and AlignAbsolute stops Qt from swapping left and right a second time. Text wider than
// the rectangle is cut with an ellipsis.
void drawLine(QPainter *p, const QRect &r, const QString &text, const QFont &font, const QColor &colour,
              Qt::LayoutDirection d)
{
    p->setFont(font);
    p->setPen(colour);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width());
    p->drawText(r, int(Qt::AlignAbsolute | Qt::AlignVCenter | (d == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)),
                shown);
}

} // namespace

// ---- model

void ReceiverListModel::setReceivers(QList<SavedReceiver> receivers)
{
    // m_search runs parallel to m_all: entry i holds the five prepared texts of receiver i, which
    // spares filter() from normalising them at every keystroke. The two have to be rebuilt
    // together.
    beginResetModel();
    m_all = std::move(receivers);
    m_search.clear();
    m_search.reserve(size_t(m_all.size()));
    for (const SavedReceiver &r : std::as_const(m_all)) {
        m_search.push_back({searchForm(r.party.name), searchForm(r.party.id), searchForm(r.party.address.regionCity),
                            searchForm(r.party.address.governate), searchForm(r.mobileNumber)});
    }
    // Has to run inside the reset, because m_rows still holds positions in the previous list. The
    // current needle stays in force for the new one.
    filter();
    endResetModel();
}

void ReceiverListModel::setQuery(const QString &query)
{
    // The comparison is made on the prepared form, so going from "Cairo" to "cairo " changes
    // nothing and the view is spared a reset, which would lose its current row.
    const QString needle = searchForm(query.trimmed());
    if (needle == m_needle)
        return;
    beginResetModel();
    m_needle = needle;
    filter();
    endResetModel();
}

// Fills m_rows with the positions in m_all that pass the search. With three receivers of which the
// first and last match, it becomes {0, 2} and the model has two rows. An empty needle lets every
// receiver through; otherwise one field containing it is enough. Callers wrap this in a model
// reset, since it announces no change itself.
void ReceiverListModel::filter()
{
    m_rows.clear();
    for (int i = 0; i < int(m_all.size()); ++i) {
        const auto &fields = m_search[size_t(i)];
        if (m_needle.isEmpty()
            || std::any_of(fields.begin(), fields.end(), [this](const QString &f) { return f.contains(m_needle); }))
            m_rows.push_back(i);
    }
}

int ReceiverListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ReceiverListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SavedReceiver &r = receiver(index.row());
    // The delegate paints from the receiver itself, so these roles serve tooltips, accessibility
    // and Qt's own item handling.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return r.party.name.trimmed();
    case Qt::ToolTipRole: return receiverDetails(activeL10n(), r);
    default: return {};
    }
}

// ---- delegate

QSize ReceiverCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {240, kCardHeight + kCardGap};
}

// The menu button's area, used for both painting and hit testing. In a row 400 wide and 76 high at
// the origin, the card's right() is 399, so the button starts at 399 - 8 - 40 + 1 = 352 and leaves
// 8 pixels free after it. In a right-to-left layout it is mirrored within the row and starts at 8.
QRect ReceiverCardDelegate::menuRect(const QRect &row, Qt::LayoutDirection direction)
{
    const QRect card = row.adjusted(0, 0, 0, -kCardGap);
    const QRect logical(card.right() - 8 - 40 + 1, card.center().y() - 20, 40, 40);
    return QStyle::visualRect(direction, row, logical);
}

void ReceiverCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Painting needs the whole receiver, not just a role's text, so an index of another model or a
    // row out of range draws nothing.
    const auto *model = qobject_cast<const ReceiverListModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const SavedReceiver &receiver = model->receiver(index.row());
    const QWidget *view = option.widget;
    const J8Tokens &t = J8Tokens::of(view);
    const AppTheme theme = themeFor(view);
    const Qt::LayoutDirection d = option.direction;
    const QRect row = option.rect;
    const QRect card = row.adjusted(0, 0, 0, -kCardGap);
    // Positions below are worked out as for left-to-right and mirrored within the row at the
    // moment of drawing.
    const auto visual = [&](const QRect &logical) { return QStyle::visualRect(d, row, logical); };
    const bool hovered = option.state & QStyle::State_MouseOver;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(t.line, 1));
    p->setBrush(hovered ? t.surfaceAlt : t.surface);
    // The half-pixel inset centres the one-pixel outline on pixels, keeping it sharp and inside
    // the card.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRect avatar(card.left() + 16, card.center().y() - 20, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(t.accentSoft);
    p->drawEllipse(visual(avatar));
    themedIcon(avatarIcon(receiver.party.type), t.accentInk).paint(p, visual(avatar.adjusted(9, 9, -9, -9)));

    // The text takes what is left between avatar and menu button. In a 400 pixel row the avatar
    // ends at 55, so the text starts at 55 + 1 + 16 = 72 and its end is 399 - 8 - 40 - 8 = 343, a
    // width of 271. A very narrow row would give a negative width, hence the lower bound of zero.
    const int textStart = avatar.right() + 1 + 16;
    const int textEnd = card.right() - 8 - 40 - 8;
    const int width = std::max(0, textEnd - textStart);
    drawLine(p, visual(QRect(textStart, card.top() + 13, width, 22)), receiver.party.name.trimmed(),
             theme.font(TextRole::titleSmall), t.ink, d);
    drawLine(p, visual(QRect(textStart, card.top() + 36, width, 18)), receiverDetails(activeL10n(), receiver),
             theme.font(TextRole::bodySmall), t.inkMuted, d);

    // menuRect() has already mirrored its result; passing it through visual() would move the icon
    // back to the wrong side.
    themedIcon(IconSubject::moreVert, t.inkSoft).paint(p, menuRect(row, d).adjusted(9, 9, -9, -9));
    p->restore();
}

// ---- view

ReceiverCardsView::ReceiverCardsView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("receiverCards"));
    setItemDelegate(new ReceiverCardDelegate(this));
    // Lets the view measure one item for all of them, which holds as long as sizeHint() returns
    // the same size for every row.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // Nothing is highlighted as selected, yet the view still has a current index, which
    // keyPressEvent() works with.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
}

ReceiverListModel *ReceiverCardsView::receivers() const
{
    // Null when no model is set or when it is of another type.
    return qobject_cast<ReceiverListModel *>(model());
}

void ReceiverCardsView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Other buttons and clicks beside the rows keep the standard behaviour.
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QRect row = visualRect(index);
    // The button lies within the row, so it is tested first; a click elsewhere in the row opens
    // the receiver. The direction has to be the one used in painting, or the active area would sit
    // opposite the icon.
    if (ReceiverCardDelegate::menuRect(row, layoutDirection()).contains(event->position().toPoint())) {
        const QRect button = ReceiverCardDelegate::menuRect(row, layoutDirection());
        // Row rectangles are in viewport coordinates, so the viewport does the mapping, not the
        // view.
        Q_EMIT menuRequested(index.row(), viewport()->mapToGlobal(button.bottomLeft()));
    } else {
        Q_EMIT openRequested(index.row());
    }
    event->accept();
}

// Gives the keyboard both mouse actions for the current row: Enter opens it and the Menu key asks
// for its menu, placed at the row's centre. Other keys go to the base class, which moves the
// current row.
void ReceiverCardsView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex index = currentIndex();
    if (index.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Q_EMIT openRequested(index.row());
        return;
    }
    if (index.isValid() && event->key() == Qt::Key_Menu) {
        Q_EMIT menuRequested(index.row(), viewport()->mapToGlobal(visualRect(index).center()));
        return;
    }
    QListView::keyPressEvent(event);
}

// ---- page

ReceiversPage::ReceiversPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("receiversPage"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(16);
    m_banner = new InfoBanner(QString(), IconSubject::info, BannerTone::info);
    contentLayout->addWidget(m_banner);

    // Two stacks are nested. The outer one swaps the empty view with the list, and the inner one
    // swaps the cards with the no-match view, so the search field stays in reach when a search
    // finds nothing.
    m_stack = new QStackedWidget;
    m_addFirst = new QPushButton;
    m_addFirst->setObjectName(QStringLiteral("addFirstReceiver"));
    m_addFirst->setProperty("variant", QStringLiteral("filled"));
    m_none = new EmptyView(IconSubject::badge, kNone.text(activeL10n()), kNoneText.text(activeL10n()), m_addFirst);
    m_none->setObjectName(QStringLiteral("noReceivers"));
    m_noneHost = m_none;
    m_stack->addWidget(m_none);

    m_listHost = new QWidget;
    auto *listLayout = new QVBoxLayout(m_listHost);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(12);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(12);
    m_search = new SyncedTextField(QString(), QString());
    m_search->setObjectName(QStringLiteral("receiverSearch"));
    m_search->setPrefixIcon(IconSubject::search);
    m_search->setMaximumHeight(60);
    searchRow->addWidget(m_search, 1);
    m_add = new QPushButton;
    m_add->setObjectName(QStringLiteral("addReceiver"));
    m_add->setProperty("variant", QStringLiteral("filled"));
    searchRow->addWidget(m_add, 0, Qt::AlignVCenter);
    listLayout->addLayout(searchRow);
    m_results = new QStackedWidget;
    m_model = new ReceiverListModel(this);
    m_cards = new ReceiverCardsView;
    m_cards->setModel(m_model);
    m_results->addWidget(m_cards);
    m_noMatch = new EmptyView(IconSubject::searchOff, kNoMatch.text(activeL10n()));
    m_noMatch->setObjectName(QStringLiteral("noReceiverMatches"));
    m_results->addWidget(m_noMatch);
    listLayout->addWidget(m_results, 1);
    m_stack->addWidget(m_listHost);
    contentLayout->addWidget(m_stack, 1);

    // The state view wraps the whole content and gets a callback that invalidates the provider;
    // the page then takes in the outcome through its listener below.
    m_state = new AsyncValueView(content, [this] {
        m_services.container().invalidate(m_services.repositories.savedReceiversProvider);
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(m_state);

    connect(m_search, &SyncedTextField::changed, this, [this](const QString &text) {
        m_query = text;
        m_model->setQuery(text);
        render();
    });
    connect(m_add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    connect(m_addFirst, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    connect(m_cards, &ReceiverCardsView::openRequested, this, [this](int row) { openEditor(m_model->receiver(row)); });
    // popup() returns at once, so the menu cannot be deleted here; it deletes itself on closing.
    connect(m_cards, &ReceiverCardsView::menuRequested, this, [this](int row, QPoint at) {
        QMenu *menu = menuFor(row);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });

    Container &c = services.container();
    m_subscriptions.push_back(c.listen<AsyncValue<QList<SavedReceiver>>>(
        services.repositories.savedReceiversProvider, [this](const auto &) { takeList(); }));
    // The listener handles later changes, while this call takes in the state that is already
    // there. It needs the model, both stacks and m_state, so it comes after their creation.
    takeList();
    retranslate();
    refreshTheme();
}

// Tells which of the three views is in front. The inner stack counts only when the outer one shows
// the list.
QWidget *ReceiversPage::shown() const
{
    if (m_stack->currentWidget() == m_noneHost)
        return m_none;
    return m_results->currentWidget();
}

void ReceiversPage::takeList()
{
    const AsyncValue<QList<SavedReceiver>> state = m_services.container().read(m_services.repositories.savedReceiversProvider);
    m_state->setState(state);
    // While loading or after an error there may be no value; the model then keeps the receivers it
    // had.
    if (state.value) {
        m_model->setReceivers(*state.value);
        // setReceivers() has already filtered with the model's own needle, so this has an effect
        // only if m_query differs from it.
        m_model->setQuery(m_query);
    }
    render();
}

void ReceiversPage::render()
{
    // The outer choice looks at the total and the inner one at the rows left by the search. With
    // five receivers and none matching, the list stays with its no-match view; with none saved,
    // the empty view and its add button appear.
    m_stack->setCurrentWidget(m_model->total() == 0 ? m_noneHost : m_listHost);
    m_results->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_noMatch) : m_cards);
}

QMenu *ReceiversPage::menuFor(int row)
{
    // The actions capture a copy of the receiver, not the row: the list can be replaced while the
    // menu is open, and the row could then belong to another customer.
    const SavedReceiver receiver = m_model->receiver(row);
    const AppLocalizations &l10n = activeL10n();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("receiverMenu"));
    connect(menu->addAction(kNewInvoice.text(l10n)), &QAction::triggered, this, [this, receiver] { newInvoice(receiver); });
    connect(menu->addAction(kEdit.text(l10n)), &QAction::triggered, this, [this, receiver] { openEditor(receiver); });
    connect(menu->addAction(kDeleteReceiver.text(l10n)), &QAction::triggered, this,
            [this, receiver] { detach(remove(receiver), receiversPageLog()); });
    return menu;
}

void ReceiversPage::openEditor(const std::optional<SavedReceiver> &receiver)
{
    detach(showReceiverEditor(this, m_services, receiver), receiversPageLog());
}

void ReceiversPage::newInvoice(const SavedReceiver &receiver)
{
    auto router = m_services.container().read(m_services.shell.routerProvider);
    // Only the id travels in the route, not the receiver's details.
    router->go(AppRoutes::newDocument(DocumentTypeCode::invoice, std::nullopt, receiver.id));
}

// The receiver is taken by value because the coroutine outlasts the menu action that started it,
// and its id is needed after the dialog has closed.
QCoro::Task<> ReceiversPage::remove(SavedReceiver receiver)
{
    QPointer<ReceiversPage> self(this);
    auto asking = confirmReceiverDelete(this, receiver.party.name);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    auto repository = m_services.container().read(m_services.repositories.receiverRepositoryProvider);
    std::exception_ptr failure;
    try {
        auto removing = repository->remove(receiver.id);
        co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    // The list follows the stream.
    if (self && failure)
        showFailureSnackBar(self, failure);
}

void ReceiversPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_banner->setText(kReceiversBanner.text(l10n));
    m_none->setTexts(kNone.text(l10n), kNoneText.text(l10n));
    m_noMatch->setTexts(kNoMatch.text(l10n));
    m_addFirst->setText(kAddReceiver.text(l10n));
    m_add->setText(kAddReceiver.text(l10n));
    m_search->lineEdit()->setPlaceholderText(kSearch.text(l10n));
    m_search->lineEdit()->setAccessibleName(kSearch.text(l10n));
    // The cards hold no text of their own; their details are made in the active language while
    // painting, so a repaint translates them.
    m_cards->viewport()->update();
}

void ReceiversPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    for (QPushButton *b : {m_add, m_addFirst})
        b->setIcon(themedIcon(IconSubject::add, theme.tokens.onPrimary));
    // Card colours are likewise looked up at painting time, whereas the button icons carry their
    // colour and have to be made anew.
    m_cards->viewport()->update();
}

} // namespace ravlo
