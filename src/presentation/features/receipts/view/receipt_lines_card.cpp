/*
 * Shows the lines of a receipt in one card and lets the user add, change and remove them. The add
 * field and the tiles of recent items both end in the card's add(), which sends a priced line
 * straight to the controller and asks for the line editor for one without a price. The
 * controller's new state comes back through refresh(), which keeps one row widget per line id,
 * feeds each through present() and hands the ordered rows to a column that caches their heights.
 * Quantity changes and removals go from a row directly to the controller, while a tap on a row
 * asks for the editor. For a return the adding area is hidden and quantities take a separate path
 * in the controller.
 */
#include "presentation/features/receipts/view/receipt_lines_card.h"

#include "core/errors/field_paths.h"
#include "l10n/formats.h"
#include "l10n/issue_sentences.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/item_code_options.h"
#include "presentation/features/receipts/receipt_line_rules.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QBoxLayout>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Each text holds its English wording first and the Arabic one second; text(l10n) picks one, so a
// change of wording has to be made in both.
constexpr Tx addHint{u"Add item: type a name or item code", u"أضف صنفًا: اكتب اسمًا أو كود صنف"};
constexpr Tx enterAdds{u"Enter adds", u"Enter للإضافة"};
constexpr Tx recentCaption{u"Sold recently · tap to add", u"بيع مؤخرًا · اضغط للإضافة"};
constexpr Tx itemsTitle{u"Items", u"الأصناف"};
constexpr Tx beforeTax{u"Before tax", u"قبل الضريبة"};
constexpr Tx returnHint{u"Lower the quantities to what the customer brings back, and remove the items they keep.",
                        u"عدّل الكميات إلى ما يعيده العميل، واحذف الأصناف التي يحتفظ بها."};
constexpr Tx addItem{u"Add item", u"إضافة صنف"};
constexpr Tx newLine{u"New line", u"بند جديد"};
constexpr Tx lineTotal{u"Line total", u"إجمالي البند"};
constexpr Tx justAddedText{u"just added", u"أُضيف للتو"};
constexpr Tx removeLine{u"Remove line", u"حذف البند"};
constexpr Tx lineNotReturned{u"Not returned", u"لن يُرجع"};

// Used both by the delegate's size hint and by the call that builds the suggestion list, so that
// the two agree on the height of a row.
constexpr int suggestionRowHeight = 52;
// Compared with the width of the row itself, not of the window: a row of 559 pixels is narrow and
// one of 560 is wide.
constexpr int linesWideFrom = 560;

QLabel *linesLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Descriptions are typed by the user. A QLabel left to detect the format could take text with
    // tags in it for rich text, so plain text is forced.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The suggested lines of the add-item field.
class SuggestedLinesModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setLines(QList<ReceiptLineDraft> lines)
    {
        // The whole list is replaced, so the model is reset and an attached view drops its current
        // index with the old rows.
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
    }
    // The row is not checked here; callers pass a row that exists, as choose() does after testing
    // its range.
    const ReceiptLineDraft &line(int row) const { return m_lines.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_lines.size())
            return {};
        // Only the description is offered through the roles. The delegate takes code and price
        // from line(), so a new role is needed only if another kind of view is to show them.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_lines.at(index.row()).description;
        return {};
    }

private:
    QList<ReceiptLineDraft> m_lines;
};

namespace {

// A suggestion: its description on one line, the code under it, the price or a plus at the end.
class SuggestionDelegate final : public QStyledItemDelegate
{
public:
    SuggestionDelegate(const SuggestedLinesModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, suggestionRowHeight}; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The row of the index is used directly as a row of the model, so the popup has to list
        // the model's lines unfiltered and in the same order.
        const ReceiptLineDraft &line = m_model->line(index.row());
        const QWidget *view = option.widget;
        const J8Tokens &t = J8Tokens::of(view);
        painter->save();
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, t.accentSoft);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect inner = option.rect.adjusted(12, 6, -12, -6);
        const QFont font = view ? view->font() : QFont();
        // An empty price text doubles as the sign that the line has no unit price; it decides the
        // width kept free at the end of the row and whether a plus is drawn there.
        const QString price = line.unitPrice ? Formats::moneyAmount(line.unitPrice) : QString();
        const int endWidth = price.isEmpty() ? 18 : QFontMetrics(font).horizontalAdvance(price) + 4;
        // The text gives way to the price or plus and a gap of 10 pixels. In a row 320 wide the
        // inner width is 296; without a price the end takes 18, which leaves 296 - 18 - 10 = 268
        // for the text.
        const QRect text = rtl ? inner.adjusted(endWidth + 10, 0, 0, 0) : inner.adjusted(0, 0, -endWidth - 10, 0);
        const QRect end = QStyle::alignedRect(option.direction, Qt::AlignTrailing | Qt::AlignVCenter, {endWidth, inner.height()},
                                              inner);
        const int align = int(Qt::AlignVCenter) | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        painter->setFont(font);
        painter->setPen(t.ink);
        const bool codeShown = !line.itemCode.isEmpty();
        // With a code the inner height is shared: a row of 52 has 40 inside, so description and
        // code get 20 each. Without one the description is centred over the full height.
        const QRect top(text.left(), text.top(), text.width(), codeShown ? text.height() / 2 : text.height());
        painter->drawText(top, align, QFontMetrics(font).elidedText(line.description, Qt::ElideRight, text.width()));
        if (codeShown) {
            painter->setFont(AppTheme::mono(12));
            painter->setPen(t.inkMuted);
            // Item codes are laid out left to right even in a right-to-left list, so that digits
            // and separators keep their order. The restore() at the end undoes this for the next
            // row.
            painter->setLayoutDirection(Qt::LeftToRight);
            // QRect::bottom() is the last pixel row inside the rectangle, so the second line
            // starts one below it.
            painter->drawText(QRect(text.left(), top.bottom() + 1, text.width(), text.height() - top.height()), align,
                              line.itemCode);
        }
        // The plus marks lines that ReceiptLinesCard::add() does not add at once but opens in the
        // editor, because their price is still to be entered.
        if (price.isEmpty()) {
            painter->drawPixmap(QStyle::alignedRect(option.direction, Qt::AlignCenter, {18, 18}, end),
                                themedIcon(IconSubject::add, t.primary).pixmap(18, 18));
        } else {
            painter->setFont(font);
            painter->setPen(t.ink);
            painter->drawText(end, Qt::AlignCenter, price);
        }
        painter->restore();
    }

private:
    // Not owned. It has to outlive the delegate, which reads it on every paint; both hang below
    // the add field.
    const SuggestedLinesModel *m_model;
};

} // namespace

ReceiptAddItemField::ReceiptAddItemField(AddCallback onAdd, std::function<ReceiptLineDraft()> blankLine, QWidget *parent)
    : ThemedWidget(parent), m_onAdd(std::move(onAdd)), m_blankLine(std::move(blankLine))
{
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 14, 0, 12, 0);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    m_edit = new FieldLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    row->addWidget(m_edit, 1);
    auto *hint = linesLabel(this);
    // The hint has no member of its own. The other methods find it by this object name, so the
    // name has to stay the same in all of them.
    hint->setObjectName(QStringLiteral("enterAdds"));
    row->addWidget(hint);
    m_model = new SuggestedLinesModel(this);
    m_completer = makeSuggestionList(m_model, m_edit, suggestionRowHeight, 320, this);
    m_completer->popup()->setItemDelegate(new SuggestionDelegate(m_model, m_completer->popup()));
    // A row picked in the popup goes the same way as one picked with Enter, through choose().
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { choose(index.row()); });
    // textEdited fires for the user's typing only. The clear() in add() does not raise it, so
    // emptying the field after an addition does not open the list again.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { refill(); });
    m_edit->installEventFilter(this);
    setCompactWindow(false);
    refreshTheme();
    retranslate();
}

void ReceiptAddItemField::setSources(const QList<ReceiptLineDraft> &recent, const QList<CodeEntry> &codes)
{
    // The card calls this on each of its refreshes, mostly with the same lists. Stopping here
    // keeps an open popup from being reset, and its highlighted row lost, when nothing has
    // changed.
    if (recent == m_recent && codes == m_codes)
        return;
    m_recent = recent;
    m_codes = codes;
    // The list is rebuilt only while the user is in the field; otherwise a change of the sources
    // could open the popup during work elsewhere.
    if (m_edit->hasFocus())
        refill();
}

void ReceiptAddItemField::setCompactWindow(bool compact)
{
    m_compact = compact;
    setFixedHeight(compact ? 48 : 52);
    if (auto *hint = findChild<QLabel *>(QStringLiteral("enterAdds")))
        hint->setVisible(!compact);
}

bool ReceiptAddItemField::keyHintShown() const
{
    auto *hint = findChild<QLabel *>(QStringLiteral("enterAdds"));
    // isVisibleTo() asks whether the hint would show if this field were shown, so the answer also
    // holds before the window is on screen.
    return hint && hint->isVisibleTo(this);
}

QList<ReceiptLineDraft> ReceiptAddItemField::matches(const QString &text) const
{
    return receipt_lines::suggestions(text, m_recent, m_codes, Formats::language(), m_blankLine);
}

void ReceiptAddItemField::refill()
{
    QList<ReceiptLineDraft> found = matches(m_edit->text());
    // Noted before the list is moved into the model, because its content cannot be relied on
    // afterwards.
    const bool none = found.isEmpty();
    m_model->setLines(std::move(found));
    if (none) {
        m_completer->popup()->hide();
        return;
    }
    showSuggestions(m_completer, m_edit, layoutDirection(), width(), width());
}

void ReceiptAddItemField::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Taken as a copy: add() runs a callback that can change the sources and refill the model, and
    // a reference into the old list would then dangle.
    const ReceiptLineDraft line = m_model->line(row);
    add(line);
}

// Adds the given suggestion or, without one, a blank line described by the trimmed text. Spaces
// alone count as empty and add nothing, so "  tea " gives a line named "tea" and "   " gives none.
void ReceiptAddItemField::add(const std::optional<ReceiptLineDraft> &suggestion)
{
    const QString text = m_edit->text().trimmed();
    if (!suggestion && text.isEmpty())
        return;
    ReceiptLineDraft line;
    if (suggestion) {
        line = *suggestion;
    } else {
        line = m_blankLine();
        line.description = text;
    }
    // The field is emptied and the popup closed before the callback runs, since the callback may
    // ask for the line editor and the typed text has been used up by then.
    m_edit->clear();
    m_completer->popup()->hide();
    m_onAdd(line);
}

bool ReceiptAddItemField::eventFilter(QObject *watched, QEvent *event)
{
    // The focus ring is drawn by this widget around the frameless edit, so a change of focus in
    // the edit has to repaint the parent.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Text that matches no suggestion becomes a line of its own; this is how an item that
            // was never sold before is entered.
            if (matches(m_edit->text()).isEmpty()) {
                add(std::nullopt);
            } else {
                if (m_model->rowCount() == 0)
                    refill();
                QAbstractItemView *popup = m_completer->popup();
                // The highlighted row of an open popup is taken first; with no popup or no
                // highlight it is row 0.
                choose(popup->isVisible() && popup->currentIndex().isValid() ? popup->currentIndex().row() : 0);
            }
            // The key is used up here, so that neither the edit nor anything around it acts on the
            // same Enter again.
            return true;
        }
        if (handleSuggestionKeys(m_completer, key, [this](int row) { choose(row); }))
            return true;
    }
    return ThemedWidget::eventFilter(watched, event);
}

void ReceiptAddItemField::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    // The inset leaves room for the glow: its pen is 4 wide and centred on the outline, so it
    // reaches 2 pixels outwards and ends 0.5 inside the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    if (focused) {
        QColor glow = t.focusRing;
        glow.setAlphaF(0.18);
        p.setPen(QPen(glow, 4));
        p.drawRoundedRect(box, 12, 12);
    }
    p.setPen(QPen(focused ? t.focusRing : t.line, focused ? 1.5 : 1));
    // The fill is set after the glow has been stroked, so the box covers the glow's inner half and
    // only the outer part remains visible.
    p.setBrush(t.surface);
    p.drawRoundedRect(box, 12, 12);
}

void ReceiptAddItemField::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_icon->setPixmap(themedIcon(IconSubject::search, theme.tokens.inkMuted).pixmap(20, 20));
    QFont font = theme.font(TextRole::bodyLarge);
    font.setPixelSize(15);
    m_edit->setFont(font);
    if (auto *hint = findChild<QLabel *>(QStringLiteral("enterAdds")))
        styleLabel(hint, theme.font(TextRole::labelSmall), theme.tokens.inkMuted);
    update();
}

void ReceiptAddItemField::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_edit->setPlaceholderText(addHint.text(l10n));
    m_edit->setAccessibleName(addHint.text(l10n));
    if (auto *hint = findChild<QLabel *>(QStringLiteral("enterAdds")))
        hint->setText(enterAdds.text(l10n));
}

RecentItemTile::RecentItemTile(ReceiptLineDraft item, QWidget *parent) : QAbstractButton(parent), m_item(std::move(item))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_item.description);
    setText(m_item.description);
}

QString RecentItemTile::priceText() const { return Formats::moneyAmount(m_item.unitPrice); }

void RecentItemTile::paintEvent(QPaintEvent *)
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? t.focusRing : t.line, 1));
    p.setBrush(isDown() ? t.surfaceSunken : t.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QRect inner = rect().adjusted(10, 6, -10, -6);
    QFont title = theme.font(TextRole::bodyMedium);
    title.setWeight(QFont::DemiBold);
    const QRect top(inner.left(), inner.top(), inner.width(), inner.height() / 2);
    // The lower half takes what the integer division left over, so an odd height loses no pixel
    // between name and price.
    const QRect bottom(inner.left(), top.bottom() + 1, inner.width(), inner.height() - top.height());
    const Qt::LayoutDirection direction = contentDirection(m_item.description).value_or(layoutDirection());
    const int align = int(Qt::AlignVCenter) | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    p.setFont(title);
    p.setPen(t.ink);
    p.drawText(top, align, QFontMetrics(title).elidedText(m_item.description, Qt::ElideRight, top.width()));
    p.setFont(theme.font(TextRole::bodySmall));
    p.setPen(t.inkMuted);
    p.drawText(bottom, int(Qt::AlignVCenter) | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
               priceText());
}

ReceiptRecentTiles::ReceiptRecentTiles(std::function<void(const ReceiptLineDraft &)> onTap, QWidget *parent)
    : ThemedWidget(parent), m_onTap(std::move(onTap))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The number of rows depends on the width, so layouts are told to ask heightForWidth() instead
    // of relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReceiptRecentTiles::setItems(const QList<ReceiptLineDraft> &items)
{
    const QList<ReceiptLineDraft> shown = items.mid(0, receipt_lines::maxRecentTiles);
    // Compared after the cut to the number of tiles shown, so a change further down the recent
    // list does not rebuild the tiles.
    if (shown == m_items)
        return;
    m_items = shown;
    for (RecentItemTile *tile : std::as_const(m_tiles))
        tile->deleteLater();
    m_tiles.clear();
    for (const ReceiptLineDraft &item : std::as_const(m_items)) {
        auto *tile = new RecentItemTile(item, this);
        connect(tile, &QAbstractButton::clicked, this, [this, item] { m_onTap(item); });
        // A child created after its parent has been shown stays hidden until it is shown itself.
        tile->show();
        m_tiles << tile;
    }
    updateGeometry();
    // The size may be the same with the new tiles, and then no resize event would place them, so
    // they are placed here as well.
    place();
}

void ReceiptRecentTiles::setCompactWindow(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    place();
}

int ReceiptRecentTiles::columnsFor(int width) const
{
    // At least 2 columns, which also keeps the divisions by this number valid at width 0, and at
    // most 6. A width of 700 gives 700 / 150 = 4; a compact width of 360 gives 360 / 110 = 3.
    return std::clamp(width / (m_compact ? 110 : 150), 2, 6);
}

int ReceiptRecentTiles::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounded up, so a started row counts in full. Five tiles in 3 columns give (5 + 2) / 3 = 2
    // rows, in the compact size 2 * 56 + 10 = 122 pixels high.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    const int tile = m_compact ? 56 : 64;
    return rows * tile + (rows - 1) * 10;
}

QSize ReceiptRecentTiles::sizeHint() const { return {300, heightForWidth(width() > 0 ? width() : 300)}; }

void ReceiptRecentTiles::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    place();
}

// Sizes and gaps have to match heightForWidth(), or the last row would be cut off or leave a gap.
// At a compact width of 360 with 3 columns a tile is (360 - 20) / 3 = 113 wide.
void ReceiptRecentTiles::place()
{
    const int columns = columnsFor(width());
    const int tileWidth = (width() - (columns - 1) * 10) / columns;
    const int tileHeight = m_compact ? 56 : 64;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int column = i % columns, row = i / columns;
        const int x = column * (tileWidth + 10);
        // From right to left the columns are mirrored: at width 360 the first tile of 113 starts
        // at 360 - 0 - 113 = 247.
        m_tiles[i]->setGeometry(rtl ? width() - x - tileWidth : x, row * (tileHeight + 10), tileWidth, tileHeight);
    }
}

ReceiptItemRow::ReceiptItemRow(AppServices &services, std::shared_ptr<ReceiptEditorController> controller, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_controller(std::move(controller))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 4, 10, 4, 10);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = linesLabel(this);
    m_subtitle = linesLabel(this);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    for (QLabel *label : {m_title, m_subtitle}) {
        // Clicks on the texts reach the row as if the labels were not there, so a tap on the name
        // opens the line. The stepper and the remove button keep their own clicks.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A long unbroken word is cut at the row's edge rather than widening every row of the
        // form (and, as it is typed, making the form measure all of them again on each key).
        label->setMinimumWidth(1);
    }
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_stepper = new QuantityStepper(std::nullopt, 40, this);
    m_stepper->setFixedWidth(132);
    row->addWidget(m_stepper, 0, Qt::AlignVCenter);
    m_price = linesLabel(this);
    m_price->setFixedWidth(96);
    m_total = linesLabel(this);
    m_total->setFixedWidth(104);
    m_total->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(m_price);
    row->addWidget(m_total);
    m_remove = new QToolButton(this);
    m_remove->setFixedSize(36, 36);
    m_remove->setAutoRaise(true);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    // Both handlers read m_lineId when they run, not now: the row is given its line only later, by
    // present().
    connect(m_stepper, &QuantityStepper::changed, this, [this](const std::optional<Decimal> &q) { setQuantity(q); });
    connect(m_remove, &QToolButton::clicked, this, [this] { m_controller->removeLine(m_lineId); });
    refreshTheme();
}

// Gathers everything the row shows into one View and renders only when it differs from the last
// one. The card presents all rows on each change of the receipt, so this comparison keeps the
// untouched rows from being laid out again; whatever render() comes to depend on has to be part of
// View.
void ReceiptItemRow::present(const ReceiptEditorState &state, int index, bool last, bool justAdded)
{
    const ReceiptLineDraft &line = state.draft.lines.at(index);
    View view{.line = line,
              .total = index < state.calc.lines.size() ? std::optional(state.calc.lines.at(index).total) : std::nullopt,
              .returning = state.mode == ReceiptEditorMode::returnOf,
              .removable = state.mode != ReceiptEditorMode::returnOf || state.draft.lines.size() > 1,
              .errors = state.lineHasVisibleErrors(line.id),
              .quantityError = false,
              .last = last,
              .justAdded = justAdded};
    const auto quantityIssue = state.visibleIssue(FieldPaths::line(line.id, u"quantity"));
    // Only issues of error severity mark the stepper; a milder one at the same field does not.
    view.quantityError = quantityIssue && quantityIssue->severity == IssueSeverity::error;
    if (m_view && *m_view == view)
        return;
    m_view = std::move(view);
    m_lineId = line.id;
    render();
}

QString ReceiptItemRow::titleText() const { return m_title->text(); }
QString ReceiptItemRow::subtitleText() const { return m_subtitle->text(); }

void ReceiptItemRow::setQuantity(const std::optional<Decimal> &quantity)
{
    // Before the first present() there is no line id to send a change for.
    if (!m_view)
        return;
    // Return quantities have their own call in the controller. Other modes pass the change as a
    // function on the line, together with the path of the edited field.
    if (m_view->returning) {
        m_controller->setReturnQuantity(m_lineId, quantity);
        return;
    }
    m_controller->editLine(
        m_lineId,
        [quantity](ReceiptLineDraft line) {
            line.quantity = quantity;
            return line;
        },
        FieldPaths::line(m_lineId, u"quantity"));
}

void ReceiptItemRow::render()
{
    if (!m_view)
        return;
    const AppLocalizations &l10n = activeL10n();
    const View &v = *m_view;
    const ReceiptLineDraft &line = v.line;
    const QString description = line.description.trimmed();
    m_title->setText(description.isEmpty() ? newLine.text(l10n) : description);
    // The name follows the direction of its own text, so an Arabic name reads correctly in an
    // English form and the other way round; without a clear direction the layout's is used.
    m_title->setLayoutDirection(contentDirection(description).value_or(layoutDirection()));
    m_title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_stepper->setInvalid(v.quantityError);
    m_stepper->setValue(line.quantity);
    // A wide row has columns for price and total, so the subtitle carries code, unit and taxes. A
    // narrow row hides those columns and the remove button, and its subtitle holds the price and
    // the line total instead.
    if (m_wide) {
        QStringList parts;
        if (!line.itemCode.isEmpty())
            parts << Formats::ltr(line.itemCode);
        const CodeTables &tables = *m_services.container().read(m_services.root.codeTablesProvider);
        if (const CodeEntry *unit = tables.unit(line.unitType))
            parts << unit->description(Formats::language());
        const QString taxes = receipt_lines::taxesText(line.taxes);
        if (!taxes.isEmpty())
            parts << Formats::ltr(taxes);
        QString subtitle = parts.join(u" · "_s);
        // The words appear in the wide form only; in both forms paintEvent() tints the background
        // of a line just added.
        if (v.justAdded)
            subtitle += (subtitle.isEmpty() ? QString() : u" · "_s) + justAddedText.text(l10n);
        m_subtitle->setText(subtitle);
    } else {
        m_subtitle->setText(Formats::moneyAmount(line.unitPrice) + u" · "_s + lineTotal.text(l10n) + u' ' +
                            Formats::moneyAmount(v.total));
    }
    m_price->setText(u"× "_s + Formats::moneyAmount(line.unitPrice));
    m_total->setText(Formats::moneyAmount(v.total));
    m_price->setVisible(m_wide);
    m_total->setVisible(m_wide);
    m_remove->setVisible(m_wide);
    m_remove->setToolTip((v.returning ? lineNotReturned : removeLine).text(l10n));
    m_remove->setAccessibleName(m_remove->toolTip());
    m_remove->setEnabled(v.removable);
    // The narrow form gives up 10 pixels of width for the texts but makes the stepper 4 pixels
    // taller.
    m_stepper->setFixedSize(m_wide ? 132 : 122, m_wide ? 40 : 44);
    // Restyling a label relays it out; only the error colour depends on the state.
    if (!m_styled || m_errors != v.errors) {
        // Stored before the call, because refreshTheme() picks the label colours from it.
        m_errors = v.errors;
        refreshTheme();
    }
    update();
}

void ReceiptItemRow::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    if (m_view && m_view->justAdded)
        p.fillRect(rect(), t.accentSoft);
    if (m_view && !m_view->last) {
        p.setPen(QPen(t.line, 1));
        // Half a pixel above the lower edge is the middle of the last pixel row, so the line of
        // width 1 fills exactly that row. The last line of the receipt has none below it.
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
    if (hasFocus()) {
        p.setPen(QPen(t.focusRing, 1.5));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void ReceiptItemRow::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const bool wide = width() >= linesWideFrom;
    // Rendered anew only when the limit is crossed, since each render sets the texts and sizes
    // again.
    if (wide != m_wide) {
        m_wide = wide;
        render();
    }
}

void ReceiptItemRow::mouseReleaseEvent(QMouseEvent *event)
{
    ThemedWidget::mouseReleaseEvent(event);
    // A press that is dragged off the row and released outside does not open the line.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped(m_lineId);
}

void ReceiptItemRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT tapped(m_lineId);
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

void ReceiptItemRow::refreshTheme()
{
    // Tells render() that the labels have been styled once; from then on it restyles them only
    // when the error state changes.
    m_styled = true;
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    QFont title = theme.font(TextRole::bodyLarge);
    title.setWeight(QFont::DemiBold);
    styleLabel(m_title, title, m_errors ? t.dangerInk : t.ink);
    styleLabel(m_subtitle, theme.font(TextRole::bodySmall), m_errors ? t.dangerInk : t.inkMuted);
    styleLabel(m_price, theme.font(TextRole::bodyMedium), t.inkSoft);
    QFont total = theme.font(TextRole::bodyMedium);
    total.setWeight(QFont::DemiBold);
    styleLabel(m_total, total, t.ink);
    m_remove->setIcon(themedIcon(IconSubject::close, t.inkMuted));
}

void ReceiptItemRow::retranslate() { render(); }

// The rows of the lines card, one under another. Each row's height is kept per width until the
// row's own layout changes: a change in one line measures that row alone, however often the
// scroll areas above ask at their widths (a box layout would measure every row's wrapped texts).
class ReceiptRowsColumn final : public QWidget
{
public:
    using QWidget::QWidget;

    const QList<ReceiptItemRow *> &rows() const { return m_rows; }

    void setRows(QList<ReceiptItemRow *> rows)
    {
        // The same rows in the same order keep their cached heights and need no new layout.
        if (rows == m_rows)
            return;
        for (ReceiptItemRow *row : std::as_const(m_rows)) {
            // Rows that leave lose their entry. They are deleted soon after, and a new row at the
            // same address would otherwise be given the old heights.
            if (!rows.contains(row))
                m_heights.remove(row);
        }
        for (ReceiptItemRow *row : std::as_const(rows))
            row->installEventFilter(this);
        m_rows = std::move(rows);
        relayout();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        int total = 0;
        for (ReceiptItemRow *row : m_rows) {
            if (!row->isHidden())
                total += heightOf(row, width);
        }
        return total;
    }
    QSize minimumSizeHint() const override
    {
        int least = 0;
        for (ReceiptItemRow *row : m_rows) {
            if (!row->isHidden())
                least = std::max(least, row->minimumSizeHint().width());
        }
        // Only the width is a real minimum; the height depends on the width and is answered by
        // heightForWidth().
        return {least, 0};
    }
    QSize sizeHint() const override
    {
        const int least = minimumSizeHint().width();
        return {least, heightForWidth(std::max(width(), least))};
    }

protected:
    bool event(QEvent *event) override
    {
        // The column has no QLayout that would react to this request, so it places its rows
        // itself.
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        // The row's own layout became invalid, or the row was shown or hidden, which counts
        // because hidden rows take no space. Only this row's heights are dropped; the others stay
        // cached.
        case QEvent::LayoutRequest:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            m_heights.remove(watched);
            relayout();
            break;
        default:
            break;
        }
        // The filter only listens: the row still has to handle the event itself.
        return false;
    }

private:
    struct Known
    {
        // No real width is negative, so an unused slot never matches a request.
        int width = -1;
        int height = 0;
    };
    // The layouts above ask at a few widths each pass (the scroll area's with and without its
    // bar, the least width): all are kept.
    struct Heights
    {
        std::array<Known, 8> widths;
        // The slot written next. It runs from 0 to 7 and back to 0, so a ninth width replaces the
        // oldest one.
        int next = 0;
    };

    int heightOf(QWidget *row, int width) const
    {
        Heights &known = m_heights[row];
        for (const Known &k : known.widths) {
            if (k.width == width)
                return k.height;
        }
        // A row without a height for its width falls back to its size hint, and the result is held
        // within the row's minimum and maximum height, since setGeometry() would enforce those
        // limits anyway and the sum would no longer fit.
        int height = row->hasHeightForWidth() ? row->heightForWidth(width) : -1;
        if (height < 0)
            height = row->sizeHint().height();
        height = std::clamp(height, row->minimumHeight(), row->maximumHeight());
        known.widths[known.next] = {width, height};
        known.next = (known.next + 1) % int(known.widths.size());
        return height;
    }

    // The height may have changed: the layouts above ask again, and the rows are placed anew.
    void relayout()
    {
        updateGeometry();
        // A new order may leave the total height unchanged: rows of 60 and 80 swapped still make
        // 140, so no resize event follows. The posted request makes sure place() runs, and only
        // after the current event is done.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }

    void place()
    {
        const int w = width();
        int y = 0;
        for (ReceiptItemRow *row : std::as_const(m_rows)) {
            if (row->isHidden())
                continue;
            // Comes from the same cache as heightForWidth(), so the rows add up to exactly the
            // height that was asked for at this width.
            const int h = heightOf(row, w);
            row->setGeometry(0, y, w, h);
            y += h;
        }
    }

    QList<ReceiptItemRow *> m_rows;
    // Mutable because the const size queries fill it. The keys are compared only, never followed,
    // and are plain objects because the event filter receives them as such.
    mutable QHash<const QObject *, Heights> m_heights;
};

ReceiptLinesCard::ReceiptLinesCard(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ReceiptCard(services, std::move(args), parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_addArea = new QWidget(this);
    auto *addArea = new QVBoxLayout(m_addArea);
    addArea->setContentsMargins(0, 0, 0, 0);
    addArea->setSpacing(8);
    m_addField = new ReceiptAddItemField([this](const ReceiptLineDraft &line) { add(line); },
                                         [this] { return controller()->blankLine(); }, m_addArea);
    m_recentCaption = linesLabel(m_addArea);
    m_tiles = new ReceiptRecentTiles([this](const ReceiptLineDraft &line) { add(line); }, m_addArea);
    addArea->addWidget(m_addField);
    addArea->addWidget(m_recentCaption);
    addArea->addWidget(m_tiles);
    layout->addWidget(m_addArea);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(8);
    m_banner = new QWidget(body);
    auto *bannerLayout = new QVBoxLayout(m_banner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    m_noLines = linesLabel(body);
    m_noLines->setWordWrap(true);
    m_rowsHost = new ReceiptRowsColumn(body);
    m_addButton = new QPushButton(body);
    m_addButton->setObjectName(QStringLiteral("text"));
    bodyLayout->addWidget(m_banner);
    bodyLayout->addWidget(m_noLines);
    bodyLayout->addWidget(m_rowsHost);
    bodyLayout->addWidget(m_addButton, 0, Qt::AlignLeading);
    m_beforeTax = linesLabel(nullptr);
    m_card = new SectionCard(QString(), QString(), m_beforeTax, body, 16, IconSubject::list, this);
    layout->addWidget(m_card);
    connect(m_addButton, &QPushButton::clicked, this, [this] { add(); });

    Container &c = services.container();
    // Both listeners ignore the new value: refreshSources() reads the two sources again and passes
    // them on together.
    m_recentWatch = c.listen<QList<ReceiptLineDraft>>(services.receipts.recentReceiptItemsProvider,
                                                      [this](const QList<ReceiptLineDraft> &) { refreshSources(); });
    m_codesWatch = c.listen<AsyncValue<QList<EgsCodeRequest>>>(services.repositories.myCodesProvider,
                                                               [this](const auto &) { refreshSources(); });
    retranslate();
    refreshTheme();
}

QList<ReceiptItemRow *> ReceiptLinesCard::rows() const { return m_rowsHost->rows(); }

QString ReceiptLinesCard::countText() const { return m_card->subtitle().value_or(QString()); }
// Empty unless the message is shown, even though the label may still hold an earlier text.
QString ReceiptLinesCard::noLinesText() const { return m_noLines->isVisibleTo(this) ? m_noLines->text() : QString(); }
bool ReceiptLinesCard::returnBannerShown() const { return m_banner->isVisibleTo(this); }

void ReceiptLinesCard::add(const std::optional<ReceiptLineDraft> &line)
{
    auto editor = controller();
    if (!editor || !editor->current())
        return;
    // A line with a price is complete enough to go straight into the receipt; everything else is
    // passed to the editor as a new line and reaches the receipt only when saved there.
    if (line && line->unitPrice) {
        m_justAdded = editor->addLine(*line);
        // The new state reached the card before the id was known.
        if (hasState())
            refresh();
        return;
    }
    ReceiptLineDraft base = line ? *line : editor->blankLine();
    // A suggestion is a copy of another line, so it gets the id of a fresh blank line and cannot
    // be confused with the line it came from.
    base.id = editor->blankLine().id;
    Q_EMIT editRequested(base, true);
}

void ReceiptLinesCard::refreshSources()
{
    // A listener may fire before there is a state. A return takes no new lines, so its hidden
    // adding area is not filled.
    if (!hasState() || state().mode == ReceiptEditorMode::returnOf)
        return;
    Container &c = services().container();
    m_recent = c.read(services().receipts.recentReceiptItemsProvider);
    m_codes = itemCodeOptions(c.read(services().repositories.myCodesProvider));
    m_addField->setSources(m_recent, m_codes);
    m_tiles->setItems(m_recent);
    m_recentCaption->setVisible(!m_recent.isEmpty());
    m_tiles->setVisible(!m_recent.isEmpty());
}

void ReceiptLinesCard::resizeEvent(QResizeEvent *event)
{
    ReceiptCard::resizeEvent(event);
    // The class of the window decides here, not the width of the card; the rows choose their wide
    // or narrow form by their own width.
    const bool compact = WindowSize::of(window()) == WindowSize::compact;
    m_addField->setCompactWindow(compact);
    m_tiles->setCompactWindow(compact);
    m_beforeTax->setVisible(!compact);
}

// Brings the whole card in line with the current state and may be run any number of times. Titles,
// captions and button texts are set before the check for a state, so they are right in the current
// language and theme even while there is none.
void ReceiptLinesCard::refresh()
{
    const AppLocalizations &l10n = this->l10n();
    const AppTheme theme = themeFor(this);
    m_card->setTitle(itemsTitle.text(l10n));
    m_beforeTax->setText(beforeTax.text(l10n));
    styleLabel(m_beforeTax, theme.font(TextRole::labelSmall), theme.tokens.inkMuted);
    m_recentCaption->setText(recentCaption.text(l10n).toUpper());
    styleLabel(m_recentCaption, theme.font(TextRole::labelSmall), theme.tokens.inkMuted);
    m_addButton->setText(addItem.text(l10n));
    m_addButton->setIcon(themedIcon(IconSubject::add, theme.tokens.primary));
    if (!hasState())
        return;
    const ReceiptEditorState &s = state();
    const bool returning = s.mode == ReceiptEditorMode::returnOf;
    m_addArea->setVisible(!returning);
    m_addButton->setVisible(!returning);
    if (!returning)
        refreshSources();
    m_card->setSubtitle(receipt_lines::countText(l10n, s.draft.lines));

    // The return's banner, made once per language.
    const QString bannerText = returnHint.text(l10n);
    auto *shown = m_banner->findChild<InfoBanner *>();
    if (returning && (!shown || shown->text() != bannerText)) {
        if (shown)
            delete shown;
        m_banner->layout()->addWidget(new InfoBanner(bannerText, IconSubject::info, BannerTone::info, nullptr, m_banner));
    }
    m_banner->setVisible(returning);

    std::optional<ValidationIssue> noLines;
    // An empty receipt is not reported while the user is still starting it; the message waits
    // until the state asks for all issues to be shown.
    if (s.showAll) {
        for (const ValidationIssue &issue : s.issues) {
            if (issue.code == IssueCode::noLines) {
                noLines = issue;
                break;
            }
        }
    }
    m_noLines->setVisible(noLines.has_value());
    if (noLines) {
        m_noLines->setText(describeIssue(l10n, *noLines));
        styleLabel(m_noLines, theme.font(TextRole::bodyMedium), theme.tokens.dangerInk);
    }

    // Rows kept per line id, put in the receipt's order.
    QSet<QString> ids;
    for (const ReceiptLineDraft &line : s.draft.lines)
        ids.insert(line.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!ids.contains(it.key())) {
            it.value()->hide();
            // Deleted later for two reasons: the removal may come from a click inside this very
            // row, and the column still lists the row until setRows() at the end of this method.
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    // The highlight ends when its line is gone from the draft.
    if (m_justAdded && !ids.contains(*m_justAdded))
        m_justAdded.reset();
    QList<ReceiptItemRow *> order;
    order.reserve(s.draft.lines.size());
    for (int i = 0; i < s.draft.lines.size(); ++i) {
        const QString &id = s.draft.lines.at(i).id;
        // Gives null for an id without a row yet. Reusing the row of a known id keeps its focus
        // and its cached height.
        ReceiptItemRow *row = m_rows.value(id);
        if (!row) {
            row = new ReceiptItemRow(services(), controller(), m_rowsHost);
            connect(row, &ReceiptItemRow::tapped, this, [this](const QString &lineId) {
                if (!hasState())
                    return;
                // The line is looked up by its id at the moment of the tap, because the row
                // outlives many edits and a line captured here would soon be out of date. If the
                // id is no longer there, nothing happens.
                for (const ReceiptLineDraft &line : state().draft.lines) {
                    if (line.id == lineId) {
                        Q_EMIT editRequested(line, false);
                        return;
                    }
                }
            });
            m_rows.insert(id, row);
        }
        order << row;
        // The position is passed along because present() finds the line and its total by index; it
        // also tells the last row to leave out its separator.
        row->present(s, i, i == s.draft.lines.size() - 1, m_justAdded == id);
        row->setVisible(true);
    }
    // Called after all rows are filled and shown, so the column measures them with their new
    // content.
    m_rowsHost->setRows(std::move(order));
}

} // namespace ravlo
