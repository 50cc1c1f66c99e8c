/*
 * Adds lines to an invoice draft and shows them as a table or as cards, depending on the width.
 * Typed text is matched against the item codes; the picked entry, or the bare text, goes through a
 * callback to the section, which adds a line through the controller and opens it. Data comes in
 * through setScope, which stores the scope and calls refresh; until then refresh and the add
 * actions do nothing. The section itself remembers which line is open and keeps one card per line
 * id, so widgets survive a new scope.
 */
#include "presentation/features/invoice_editor/view/lines_section.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/item_code_options.h"
#include "presentation/features/invoice_editor/view/line_editor.h"
#include "presentation/features/invoice_editor/view/line_table.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/synced_text_field.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace ravlo {

namespace {

constexpr Tx titleText{u"Lines", u"البنود"};
constexpr Tx blankText{u"Blank line", u"بند فارغ"};
constexpr Tx quickAddHint{u"Add a line: search your item codes or type a description",
                          u"أضف بندًا: ابحث في أكواد أصنافك أو اكتب وصفًا"};
// Compared with >=, so a body 560 px wide gets the table and one of 559 px gets the cards.
constexpr int wideFrom = 560;
constexpr int maxOffered = 12;
// Used both for the delegate's size hint and for makeSuggestionList, so the painted rows and the
// height the list is told stay equal.
constexpr int optionRowHeight = 52;

// An offered entry: its description on one line, the code under it, a plus at the end.
class QuickAddDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, optionRowHeight}; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        const J8Tokens &t = J8Tokens::of(view);
        painter->save();
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, t.accentSoft);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect inner = option.rect.adjusted(12, 6, -12, -6);
        // The 28 px kept free at the trailing edge hold the 18 px plus and a 10 px gap. In a row
        // 300 px wide, inner is 276 px and the text 248 px.
        const QRect text = rtl ? inner.adjusted(28, 0, 0, 0) : inner.adjusted(0, 0, -28, 0);
        const QRect plus = QStyle::alignedRect(option.direction, Qt::AlignTrailing | Qt::AlignVCenter, {18, 18}, inner);
        QFont font = view ? view->font() : QFont();
        painter->setFont(font);
        painter->setPen(t.ink);
        const QString description = index.data(CodeOptionsModel::descriptionRole).toString();
        const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
        painter->drawText(top, int(Qt::AlignVCenter) | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                          QFontMetrics(font).elidedText(description, Qt::ElideRight, text.width()));
        const QFont mono = AppTheme::mono(12);
        painter->setFont(mono);
        painter->setPen(t.inkMuted);
        // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1. A 52 px row
        // leaves 40 px of text, split 20 and 20; with an odd height the spare pixel goes to the
        // code line.
        const QRect bottom(text.left(), top.bottom() + 1, text.width(), text.height() - top.height());
        // The code is laid out left to right whatever the row's direction; only the side it sits
        // on follows rtl. restore() undoes this before the view paints its next row with the same
        // painter.
        painter->setLayoutDirection(Qt::LeftToRight);
        painter->drawText(bottom, int(Qt::AlignVCenter) | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                          index.data(CodeOptionsModel::codeRole).toString());
        painter->drawPixmap(plus, themedIcon(IconSubject::add, t.primary).pixmap(18, 18));
        painter->restore();
    }
};

} // namespace

QuickAddLine::QuickAddLine(AddCallback onAdd, QWidget *parent) : ThemedWidget(parent), m_onAdd(std::move(onAdd))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    setEdgeMargins(row, 12, 0, 8, 0);
    row->setSpacing(8);
    auto *plus = new QLabel(box);
    plus->setObjectName(QStringLiteral("quickAddPlus"));
    row->addWidget(plus);
    m_edit = new FieldLineEdit(box);
    m_edit->setFrame(false);
    // Tab skips this field: it takes focus from a click, or from the shortcut below, which calls
    // setFocus directly.
    m_edit->setFocusPolicy(Qt::ClickFocus);
    m_edit->setMinimumHeight(40);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    row->addWidget(m_edit, 1);
    m_keyHint = new KeyHint(QStringLiteral("Ctrl L"), false, box);
    row->addWidget(m_keyHint);
    m_outline = new DashedOutline(box, 10, 1.5, false, this);
    layout->addWidget(m_outline);
    m_model = new CodeOptionsModel(this);
    m_completer = makeSuggestionList(m_model, m_edit, optionRowHeight, 320, this);
    // The popup is the delegate's parent because setItemDelegate does not take ownership.
    m_completer->popup()->setItemDelegate(new QuickAddDelegate(m_completer->popup()));
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { choose(index.row()); });
    // textEdited fires for the user's typing and not for setText or clear, so filling in a chosen
    // code or emptying the field does not bring the list back.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { refill(); });
    m_edit->installEventFilter(this);
    m_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this, nullptr, nullptr, Qt::WindowShortcut);
    m_shortcut->setAutoRepeat(true);
    connect(m_shortcut, &QShortcut::activated, this, [this] { m_edit->setFocus(Qt::ShortcutFocusReason); });
    // These run last because retranslate writes to m_edit and refreshTheme finds the plus label by
    // its object name.
    refreshTheme();
    retranslate();
}

void QuickAddLine::setOptions(const QList<CodeEntry> &options)
{
    // setScope passes the options on each call, so an unchanged list must stop here or an open
    // popup would be refilled for nothing. Without focus the new options are only stored, as
    // refilling could open the list under a field nobody is using; the next typed character picks
    // them up.
    if (options == m_options)
        return;
    m_options = options;
    if (m_edit->hasFocus())
        refill();
}

void QuickAddLine::setCompactWindow(bool compact)
{
    m_keyHint->setVisible(!compact);
    m_outline->setShape(compact ? 12 : 10, 1.5, false);
}

bool QuickAddLine::keyHintShown() const
{
    // isVisibleTo ignores hidden ancestors, so the answer is right even before the window is
    // shown.
    return m_keyHint->isVisibleTo(this);
}

// Returns positions in m_options, in list order, where the code or the description in the current
// language contains the text, ignoring case. "  Pen " is searched as "pen" and also finds "Open
// box". Blank text finds nothing rather than everything, and the scan stops at the twelfth hit.
std::vector<int> QuickAddLine::matchRows(const QString &text) const
{
    const QString q = text.trimmed().toLower();
    std::vector<int> rows;
    if (q.isEmpty())
        return rows;
    const QString language = Formats::language();
    for (int i = 0; i < m_options.size() && rows.size() < size_t(maxOffered); ++i) {
        const CodeEntry &entry = m_options.at(i);
        if (entry.code.toLower().contains(q) || entry.description(language).toLower().contains(q))
            rows.push_back(i);
    }
    return rows;
}

QList<CodeEntry> QuickAddLine::matches(const QString &text) const
{
    QList<CodeEntry> found;
    for (int row : matchRows(text))
        found << m_options.at(row);
    return found;
}

void QuickAddLine::refill()
{
    std::vector<int> rows = matchRows(m_edit->text());
    // Noted before the rows are moved into the model, after which the vector can no longer be
    // relied on.
    const bool none = rows.empty();
    // The rows are positions in m_options, so the index passed with them has to be built from that
    // same list.
    m_model->setRows(CodePickerIndex::of(m_options), std::move(rows));
    if (none) {
        m_completer->popup()->hide();
        return;
    }
    showSuggestions(m_completer, m_edit, layoutDirection(), m_outline->width(), m_outline->width());
}

// The row counts within the offered entries, not within m_options; one outside the model is
// ignored.
void QuickAddLine::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, because the callback reached through add() can lead to new options and a refilled
    // model while the entry is still in use.
    const CodeEntry entry = m_model->entry(row);
    m_completer->popup()->hide();
    // add() reads the field again, so the callback gets the code as its text along with the entry.
    m_edit->setText(entry.code);
    add(entry);
}

// Without an entry the text itself is the content, so blank text adds nothing. The text is read
// before clear() wipes it, and the field is already empty and its list closed when the callback
// runs. It is passed on untrimmed; addFrom trims it.
void QuickAddLine::add(const std::optional<CodeEntry> &entry)
{
    const QString text = m_edit->text();
    if (!entry && text.trimmed().isEmpty())
        return;
    m_edit->clear();
    m_completer->popup()->hide();
    m_onAdd(entry, text);
}

bool QuickAddLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter takes the typed text as a description only when nothing matches it. Otherwise
            // it picks the highlighted suggestion, or the first one when the list is closed or has
            // no current row. The key is consumed either way.
            if (matchRows(m_edit->text()).empty()) {
                add(std::nullopt);
            } else {
                QAbstractItemView *popup = m_completer->popup();
                choose(popup->isVisible() && popup->currentIndex().isValid() ? popup->currentIndex().row() : 0);
            }
            return true;
        }
        if (handleSuggestionKeys(m_completer, key, [this](int row) { choose(row); }))
            return true;
    }
    return ThemedWidget::eventFilter(watched, event);
}

void QuickAddLine::refreshTheme()
{
    const J8Tokens &t = tokens();
    if (auto *plus = findChild<QLabel *>(QStringLiteral("quickAddPlus")))
        plus->setPixmap(themedIcon(IconSubject::add, t.inkMuted).pixmap(20, 20));
}

void QuickAddLine::retranslate()
{
    m_edit->setPlaceholderText(quickAddHint.text(activeL10n()));
    m_edit->setAccessibleName(quickAddHint.text(activeL10n()));
}

LinesSection::LinesSection(QWidget *parent) : EditorSection(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    m_addRow = new QWidget(m_body);
    auto *addRow = new QHBoxLayout(m_addRow);
    addRow->setContentsMargins(0, 0, 0, 14);
    addRow->setSpacing(12);
    m_quickAdd = new QuickAddLine([this](const std::optional<CodeEntry> &entry, const QString &text) { addFrom(entry, text); },
                                  m_addRow);
    addRow->addWidget(m_quickAdd, 1);
    m_blankButton = new QPushButton(m_addRow);
    m_blankButton->setIconSize({18, 18});
    addRow->addWidget(m_blankButton);
    m_blankIcon = new QToolButton(m_addRow);
    m_blankIcon->setIconSize({20, 20});
    m_blankIcon->setMinimumSize(40, 40);
    addRow->addWidget(m_blankIcon);
    body->addWidget(m_addRow);
    // refresh() shows one of these buttons at a time. The text button belongs to the table form
    // and opens no sheet; the icon belongs to the card form, where the new line opens in a sheet.
    connect(m_blankButton, &QPushButton::clicked, this, [this] { addBlank(false); });
    connect(m_blankIcon, &QToolButton::clicked, this, [this] { addBlank(true); });

    m_error = new QLabel(m_body);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(0, 0, 0, 10);
    m_error->hide();
    body->addWidget(m_error);

    m_table = new LinesTable(m_body);
    m_table->hide();
    body->addWidget(m_table);
    connect(m_table, &LinesTable::toggleRequested, this, [this](const QString &id) { toggle(id); });
    connect(m_table, &LinesTable::duplicateRequested, this, [this](const QString &id) {
        if (!m_scope)
            return;
        m_open = m_scope->controller()->duplicateLine(id);
        refresh();
    });
    m_cardsHost = new QWidget(m_body);
    m_cardsLayout = new QVBoxLayout(m_cardsHost);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(10);
    m_cardsHost->hide();
    body->addWidget(m_cardsHost);
    body->addStretch(1);

    m_card = new SectionCard(titleText.text(activeL10n()), std::nullopt, nullptr, m_body, 18);
    m_card->setShadowed(false); // a draft may hold a thousand lines
    outer->addWidget(m_card);
    // The form depends on the width of the body inside the card, so the body's resizes are watched
    // and not those of the section.
    m_body->installEventFilter(this);
    retranslate();
    restyle();
}

void LinesSection::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_card->setTitle(titleText.text(l10n));
    m_blankButton->setText(blankText.text(l10n));
    m_blankIcon->setToolTip(blankText.text(l10n));
    m_blankIcon->setAccessibleName(blankText.text(l10n));
}

void LinesSection::restyle()
{
    const J8Tokens &t = J8Tokens::of(this);
    m_blankButton->setIcon(themedIcon(IconSubject::add, t.ink));
    m_blankIcon->setIcon(themedIcon(IconSubject::add, t.ink));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(t.dangerInk.name()));
}

bool LinesSection::event(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == themeChangedEvent())
        restyle();
    // Passed on in both cases, so the base class still handles language and theme changes.
    return EditorSection::event(event);
}

LineSheet *LinesSection::sheet() const { return m_sheet; }

LinesSection::~LinesSection()
{
    // The sheet's parent is the window, so it would outlive this section. The QPointer is null if
    // the sheet has already been destroyed, which prevents a second delete.
    if (m_sheetHost)
        delete m_sheetHost.data();
}

int LinesSection::bodyWidth() const
{
    return m_body->width();
}

QList<LineCard *> LinesSection::cards() const
{
    QList<LineCard *> cards;
    // The hash has no order of its own; m_cardOrder supplies the order of the draft.
    for (const QString &id : m_cardOrder)
        cards << m_cards.value(id);
    return cards;
}

void LinesSection::setScope(const EditorScope &scope)
{
    // Reset and emplace copy-construct the scope, so EditorScope need not be assignable. The
    // argument must not refer to m_scope's own value, which is destroyed before the copy is made.
    m_scope.reset();
    m_scope.emplace(scope);
    if (!m_firstBuild) {
        m_firstBuild = true;
        // A draft with exactly one line starts with it open; with none or several, all start
        // closed. This happens on the first scope only, so a line the user has closed stays closed
        // when later scopes arrive.
        if (scope.state.draft.lines.size() == 1)
            m_open = scope.state.draft.lines.first().id;
        // The approved codes change on their own: the options follow them.
        m_codesWatch = scope.services.container().listen<AsyncValue<QList<EgsCodeRequest>>>(
            scope.services.repositories.myCodesProvider,
            [this](const AsyncValue<QList<EgsCodeRequest>> &codes) { m_quickAdd->setOptions(itemCodeOptions(codes)); });
    }
    m_quickAdd->setOptions(itemCodeOptions(scope.services.container().read(scope.services.repositories.myCodesProvider)));
    refresh();
}

bool LinesSection::eventFilter(QObject *watched, QEvent *event)
{
    // The form is decided a turn later: switching it inside the resize would change the height
    // that the enclosing layouts are still working out.
    if (watched == m_body && event->type() == QEvent::Resize && m_scope && !m_formQueued) {
        // The flag folds a burst of resizes into one queued check. The check reads the width
        // afresh and refreshes only when the form changes: 600 to 700 px does nothing, 600 to 500
        // px switches to cards. With this section as its context, the call is dropped if the
        // section is destroyed first.
        m_formQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_formQueued = false;
                if (m_scope && (m_body->width() >= wideFrom) != m_wide)
                    refresh();
            },
            Qt::QueuedConnection);
    }
    return EditorSection::eventFilter(watched, event);
}

void LinesSection::refresh()
{
    if (!m_scope)
        return;
    const EditorScope &scope = *m_scope;
    m_wide = m_body->width() >= wideFrom;
    m_addRow->setVisible(!scope.state.readOnly);
    m_quickAdd->setCompactWindow(scope.compactWindow);
    m_blankButton->setVisible(m_wide);
    m_blankIcon->setVisible(!m_wide);
    const std::optional<QString> error = scope.error(QStringLiteral("lines"));
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    const bool hasLines = !scope.state.draft.lines.isEmpty();
    const QSet<QString> errorLines = linesWithVisibleErrors(scope.state);
    m_table->setVisible(hasLines && m_wide);
    m_cardsHost->setVisible(hasLines && !m_wide);
    // Only the form on show is kept up to date; the other catches up when it shows.
    if (m_wide)
        m_table->setLines(scope, m_open, errorLines);
    else
        updateCards(errorLines);
}

// Needs m_scope to be set, which refresh() checks. Cards are reused by line id, and the layout is
// touched only when the order of ids changes.
void LinesSection::updateCards(const QSet<QString> &errorLines)
{
    const EditorScope &scope = *m_scope;
    const QList<LineDraft> &lines = scope.state.draft.lines;
    QStringList order;
    order.reserve(lines.size());
    for (const LineDraft &line : lines)
        order << line.id;
    if (order != m_cardOrder) {
        const QSet<QString> present(order.begin(), order.end());
        for (auto it = m_cards.begin(); it != m_cards.end();) {
            if (!present.contains(it.key())) {
                // Later: the row may be the one whose button removed its line.
                m_cardsLayout->removeWidget(it.value());
                it.value()->hide();
                it.value()->deleteLater();
                it = m_cards.erase(it);
            } else {
                ++it;
            }
        }
        // Going from a, b, c to a, c, d, the card of b is already gone, a and c sit at 0 and 1 and
        // stay, and d is created and inserted at 2. A new card has layout index -1, so it always
        // takes the insert path.
        for (int i = 0; i < order.size(); ++i) {
            const QString &id = order.at(i);
            LineCard *card = m_cards.value(id);
            if (!card) {
                card = new LineCard(m_cardsHost);
                m_cards.insert(id, card);
                // id refers into the local list; the capture copies the string, so the slot can
                // use it after this method returns.
                connect(card, &LineCard::tapped, this, [this, id] { opened(id, true); });
            }
            if (m_cardsLayout->indexOf(card) != i) {
                m_cardsLayout->removeWidget(card);
                m_cardsLayout->insertWidget(i, card);
            }
        }
        m_cardOrder = order;
    }
    // Runs even when the order is unchanged, since a line's content, amounts, errors or open state
    // can change without it.
    for (const LineDraft &line : lines)
        m_cards.value(line.id)->setLine(scope, line, scope.state.calc.line(line.id), m_open == line.id,
                                        errorLines.contains(line.id));
}

void LinesSection::opened(const QString &id, bool showSheet)
{
    m_open = id;
    refresh();
    if (!showSheet || !m_scope)
        return;
    // One sheet at a time: the old one is dismissed before the pointers move to the new one. Both
    // are QPointers, so sheet() returns null once its sheet is destroyed.
    if (m_sheetHost)
        m_sheetHost->dismiss();
    auto *sheet = new LineSheet(m_scope->services, m_scope->args, id);
    auto *host = new BottomSheet(window(), sheet, true);
    m_sheet = sheet;
    m_sheetHost = host;
    connect(sheet, &LineSheet::closeRequested, host, &BottomSheet::dismiss);
    host->open();
}

void LinesSection::toggle(const QString &id)
{
    // With line a open, toggling a closes it, while toggling b opens b and closes a, because one
    // id is all that is stored.
    m_open = m_open == id ? std::nullopt : std::optional<QString>(id);
    refresh();
}

void LinesSection::addBlank(bool showSheet)
{
    if (!m_scope)
        return;
    const QString id = m_scope->controller()->addLine();
    opened(id, showSheet);
}

void LinesSection::addFrom(const std::optional<CodeEntry> &option, const QString &text)
{
    if (!m_scope)
        return;
    // The form and the controller are read before the draft changes, so the later steps do not
    // depend on m_scope or m_wide, which a new scope can replace.
    const bool showSheet = !m_wide;
    const auto controller = m_scope->controller();
    const QString id = controller->addLine();
    // A picked entry supplies its description in the current language and the text is ignored;
    // otherwise the trimmed text is the description.
    const QString description = option ? option->description(Formats::language()) : text.trimmed();
    controller->editLine(id, [option, description](LineDraft line) {
        if (option) {
            line.itemCode = option->code;
            // A code such as EG-100 also sets the item type; with other codes the line keeps the
            // type it was created with.
            if (option->code.startsWith(QStringLiteral("EG-")))
                line.itemType = ItemType::egs;
        }
        line.description = description;
        return line;
    });
    opened(id, showSheet);
}

} // namespace ravlo
