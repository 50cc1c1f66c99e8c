/*
 * Offers codes from a table as suggestions under a text box, and short fixed lists in a drop-down.
 * What is typed goes through CodePickerIndex::filter, whose row positions fill CodeOptionsModel
 * and so the completer's popup; a chosen row comes back as the box's text and a changed signal.
 * Neither field records the user's choice as its own value: the owner hears changed and calls
 * setValue, and the description, cover and hint follow from that value. The cover and the shell
 * are derived state, so code that alters the value, the entries or the focus has to run
 * updateCover and updateShell again.
 */
#include "presentation/widgets/code_picker_field.h"

#include "core/utils/arabic_text.h"
#include "l10n/formats.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/clamped_label.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCompleter>
#include <QHash>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMutex>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace ravlo {

namespace {

// Least height of an option row, and also the divisor for the number of visible rows: the picker's
// 300 px list shows 300 / 48 = 6 of them.
constexpr int optionRowHeight = 48;

// Paints one option: the code as a chip (at most 60 % of the row), then its description.
class OptionDelegate final : public QStyledItemDelegate
{
public:
    // The owner deletes the delegate as its QObject parent and is also the widget whose theme
    // gives the colours and the font.
    explicit OptionDelegate(QWidget *owner) : QStyledItemDelegate(owner), m_owner(owner) {}

    // Room for two lines of description in the row's font, at least the usual row.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // paint takes 4 px off the top and the bottom, so the 10 covers those 8 and leaves 2
        // spare. With a line spacing of 17 the sum is 44 and the usual 48 wins; with 20 the row
        // grows to 50.
        return {280, std::max(optionRowHeight, 2 * QFontMetrics(descriptionFont()).lineSpacing() + 10)};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const J8Tokens &t = J8Tokens::of(m_owner);
        const bool highlighted = option.state & QStyle::State_Selected;
        p->save();
        if (highlighted)
            p->fillRect(option.rect, option.palette.color(QPalette::Highlight));
        const QRect inner = option.rect.adjusted(12, 4, -12, -4);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QString code = index.data(CodeOptionsModel::codeRole).toString();
        const int chipWidth = std::min(CodeChip::naturalSize(code, 12).width(), int(inner.width() * 0.6));
        // QRect::right() is the last pixel inside, hence the + 1. In a row 300 px wide starting at
        // 0, inner spans 12 to 287; an 80 px chip then covers 208 to 287 right to left, or 12 to
        // 91 left to right.
        QRect chipArea(rtl ? inner.right() - chipWidth + 1 : inner.left(), inner.top(), chipWidth, inner.height());
        CodeChip::paint(*p, chipArea, code, 12, t);
        // The description gets what the chip leaves, less a gap of 10 px: with the 80 px chip in
        // 276 px that is 186 px, from 102 to 287 when reading left to right.
        QRect text = rtl ? QRect(inner.left(), inner.top(), inner.width() - chipWidth - 10, inner.height())
                         : QRect(chipArea.right() + 11, inner.top(), inner.width() - chipWidth - 10, inner.height());
        const QFont font = descriptionFont();
        p->setFont(font);
        p->setPen(highlighted ? t.ink : t.inkSoft);
        // Two lines at most, the second cut with an ellipsis.
        const QString shown = clampText(index.data(CodeOptionsModel::descriptionRole).toString(), font, text.width(), 2).text;
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, shown);
        p->restore();
    }

    // Used by both sizeHint and paint, so a row is measured in the font it is drawn in.
    QFont descriptionFont() const { return AppFonts::make(themeFor(m_owner).families(TextRole::bodyMedium), 13); }

private:
    QWidget *m_owner;
};

} // namespace

// The chevron is placed for left to right and then mirrored within the box. In a box 200 px wide
// at 0 it spans 176 to 193, and right to left 6 to 23, so both directions keep the same 6 px from
// the edge.
QRect dropDownChevron(const QRect &box, Qt::LayoutDirection direction)
{
    QRect chevron(0, 0, 18, 18);
    chevron.moveCenter(QPoint(box.right() - 15, box.center().y()));
    return QStyle::visualRect(direction, box, chevron);
}

namespace {

// Laid over the box while it is not focused and its value is a known code.
class CodeCover final : public QWidget
{
public:
    // The parent is the line edit, so the cover lies over its text and moves with it; the field is
    // kept apart from it because the value's description and the reading direction come from
    // there.
    CodeCover(CodePickerField *field, QWidget *parent) : QWidget(parent), m_field(field)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Focus is all that has to be passed on: the field's event filter sees the box's FocusIn,
    // hides this cover and opens the option list.
    void mousePressEvent(QMouseEvent *) override { m_field->lineEdit()->setFocus(Qt::MouseFocusReason); }

    void paintEvent(QPaintEvent *) override
    {
        const J8Tokens &t = J8Tokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface);
        // The line edit still paints its own text and chevron beneath, so the surface colour has
        // to cover them before anything is drawn here.
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        // The box under it reads left to right; the cover lies out in the field's direction.
        const Qt::LayoutDirection direction = m_field->layoutDirection();
        const bool rtl = direction == Qt::RightToLeft;
        const QRect inner = rect().adjusted(11, 2, -11, -2);
        themedIcon(IconSubject::expandMore, t.inkMuted).paint(&p, dropDownChevron(rect(), direction));
        // Together with the 11 px margin this ends the content 37 px from the edge, clear of the
        // chevron, which takes up to 24 px there.
        const QRect content = inner.adjusted(rtl ? 26 : 0, 0, rtl ? 0 : -26, 0);
        const QString code = m_field->lineEdit()->text().trimmed();
        const int chipWidth = std::min(CodeChip::naturalSize(code, 12.5).width(), int(content.width() * 0.55));
        const QRect chipArea(rtl ? content.right() - chipWidth + 1 : content.left(), content.top(), chipWidth, content.height());
        CodeChip::paint(p, chipArea, code, 12.5, t);
        const QRect text = rtl ? QRect(content.left(), content.top(), content.width() - chipWidth - 10, content.height())
                               : QRect(chipArea.right() + 11, content.top(), content.width() - chipWidth - 10, content.height());
        const QFont font = AppFonts::make(themeFor(this).families(TextRole::bodyMedium), 13);
        p.setFont(font);
        p.setPen(t.ink);
        const QFontMetrics metrics(font);
        const QString description = m_field->description().value_or(QString());
        p.setLayoutDirection(direction);
        // A description wider than two lines is cut to slightly less than two, because wrapping at
        // a word leaves part of the first line empty. With 150 px per line and an average
        // character of 7 px, anything over 300 px is shortened to 286.
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextWordWrap,
                   metrics.horizontalAdvance(description) > text.width() * 2
                       ? metrics.elidedText(description, Qt::ElideRight, text.width() * 2 - metrics.averageCharWidth() * 2)
                       : description);
    }

private:
    CodePickerField *m_field;
};

// Set on the picker's line edit and looked up by holdsFocus; both must use this same name.
const char takesEnterProperty[] = "ravloCodePicker";

// The drop-down box of a select field: the theme's chevron at the end of the box, where the
// style sheet leaves the arrow column empty.
class SelectBox final : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        // Only the style option is changed here, so the placeholder is drawn in its own colour
        // while the combo box still reports no choice.
        if (currentIndex() < 0 && !placeholderText().isEmpty()) {
            opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
            opt.currentText = placeholderText();
        }
        // A box narrower than its choice ends it with an ellipsis instead of cutting it.
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight, std::max(0, field.width() - 2));
        p.drawControl(QStyle::CE_ComboBoxLabel, opt);
        themedIcon(IconSubject::expandMore, themeFor(this).tokens.inkMuted).paint(&p, dropDownChevron(rect(), layoutDirection()));
    }
};

} // namespace

// The completer is the connection's context, so the connection ends with it. The box is only
// compared by address in the handler and not accessed.
void hideSuggestionsOnBlur(QCompleter *completer, QLineEdit *box)
{
    // Closed as the focus leaves, before the box hears of it: the completer swallows the
    // box's focus-out while its list is open.
    QObject::connect(qApp, &QApplication::focusChanged, completer, [completer, box](QWidget *old, QWidget *now) {
        if (old == box && now != box)
            completer->popup()->hide();
    });
}

QCompleter *makeSuggestionList(QAbstractItemModel *model, QLineEdit *box, int rowHeight, int maxHeight, QObject *parent)
{
    auto *completer = new QCompleter(model, parent);
    // The model is expected to hold the matching rows already. With no second filtering, row
    // numbers in the popup equal those in the model, and callers rely on that when they pass a
    // bare row on.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // The division rounds down, so a row taller than the whole list would give 0; at least one row
    // is kept. rowHeight must not be zero.
    completer->setMaxVisibleItems(std::max(1, maxHeight / rowHeight));
    completer->setWidget(box);
    hideSuggestionsOnBlur(completer, box);
    // The list may measure one row and reuse the size for the rest, so a delegate set on it has to
    // give the same size for every index, as OptionDelegate does.
    if (auto *list = qobject_cast<QListView *>(completer->popup()))
        list->setUniformItemSizes(true);
    return completer;
}

void showSuggestions(QCompleter *completer, QLineEdit *box, Qt::LayoutDirection direction, int minWidth, int maxWidth)
{
    // std::clamp requires minWidth to be no larger than maxWidth.
    const int w = std::clamp(box->width(), minWidth, maxWidth);
    const bool rtl = direction == Qt::RightToLeft;
    // The rectangle is in the box's coordinates. A 200 px box with a minimum of 280 gets x = 200 -
    // 280 = -80 right to left, so the list's right edge still meets the box's and the excess
    // sticks out on the left.
    completer->complete(QRect(rtl ? box->width() - w : 0, 0, w, box->height()));
    completer->popup()->setCurrentIndex(completer->model()->index(0, 0));
}

bool handleSuggestionKeys(QCompleter *completer, QKeyEvent *key, const std::function<void(int)> &choose)
{
    QAbstractItemView *popup = completer->popup();
    const bool open = popup->isVisible();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (open && popup->currentIndex().isValid())
            choose(popup->currentIndex().row());
        return true;
    }
    if (open && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        const int rows = popup->model()->rowCount();
        const int current = popup->currentIndex().isValid() ? popup->currentIndex().row() : -1;
        // With no current row, Down gives -1 + 1 = 0; at either end the highlight stays put
        // instead of wrapping. The range needs at least one row, which the picker ensures by
        // hiding an empty list in refill.
        const int next = std::clamp(current + (key->key() == Qt::Key_Down ? 1 : -1), 0, rows - 1);
        popup->setCurrentIndex(popup->model()->index(next, 0));
        return true;
    }
    // With the list closed Esc is not taken, so it goes on to the box and whatever handles it
    // beyond.
    if (open && key->key() == Qt::Key_Escape) {
        popup->hide();
        return true;
    }
    return false;
}

// The three search vectors run parallel to m_entries: position i in each belongs to entry i. A
// missing Arabic description therefore adds an empty string instead of being skipped.
CodePickerIndex::CodePickerIndex(QList<CodeEntry> entries) : m_entries(std::move(entries))
{
    const auto n = size_t(m_entries.size());
    m_codes.reserve(n);
    m_english.reserve(n);
    m_arabic.reserve(n);
    for (const CodeEntry &e : std::as_const(m_entries)) {
        m_codes.push_back(e.code.toLower());
        m_english.push_back(e.descEn.toLower());
        m_arabic.push_back(normalizeArabic(e.descAr.value_or(QString())));
    }
}

std::shared_ptr<const CodePickerIndex> CodePickerIndex::of(const QList<CodeEntry> &entries)
{
    // Tables are shared lists: the same data pointer is the same table.
    static QMutex mutex;
    // Weak pointers keep no table alive: an index lasts as long as some field or model holds it,
    // and an expired entry is replaced when its address is used again.
    static QHash<const void *, std::weak_ptr<const CodePickerIndex>> cache;
    // Held while the index is built too, so two threads asking for the same table cannot both
    // build it.
    const QMutexLocker lock(&mutex);
    const void *key = entries.isEmpty() ? nullptr : entries.constData();
    if (key) {
        // The index holds a shared copy of the list, so its entries have the caller's data address
        // as long as neither was modified. An empty list has no key and gets a fresh index on each
        // call.
        if (auto found = cache.value(key).lock(); found && found->entries().constData() == key)
            return found;
    }
    auto index = std::make_shared<const CodePickerIndex>(entries);
    if (key)
        cache.insert(key, index);
    return index;
}

std::vector<int> CodePickerIndex::filter(const QString &text, int limit) const
{
    const QString q = text.trimmed().toLower();
    std::vector<int> rows;
    const int n = int(m_entries.size());
    if (q.isEmpty()) {
        // An empty search offers the first rows of the table, so the list has something to show as
        // soon as the box gets focus.
        for (int i = 0; i < n && int(rows.size()) < limit; ++i)
            rows.push_back(i);
        return rows;
    }
    for (int i = 0; i < n && int(rows.size()) < limit; ++i) {
        if (m_codes[size_t(i)].startsWith(q))
            rows.push_back(i);
    }
    // Text may normalise to nothing, and every string contains the empty string, so the Arabic
    // test below is skipped in that case; otherwise all rows would match.
    const QString arabic = normalizeArabic(q);
    for (int i = 0; i < n && int(rows.size()) < limit; ++i) {
        const auto at = size_t(i);
        // These rows were added by the first pass and would otherwise appear twice. For "a10", a
        // row with code A10 comes first and a row that only mentions a10 in its description
        // follows, even if it stands earlier in the table.
        if (m_codes[at].startsWith(q))
            continue;
        if (m_english[at].contains(q) || (!arabic.isEmpty() && m_arabic[at].contains(arabic)))
            rows.push_back(i);
    }
    return rows;
}

// Compares the whole code, where filter accepts a prefix. The pointer leads into this index's own
// list, so it is valid only as long as the index is.
const CodeEntry *CodePickerIndex::resolve(const QString &value) const
{
    const QString wanted = value.trimmed().toUpper();
    if (wanted.isEmpty())
        return nullptr;
    for (const CodeEntry &e : m_entries) {
        if (e.code.toUpper() == wanted)
            return &e;
    }
    return nullptr;
}

// Rows are positions in this very index, so both are replaced within one reset. Holding the index
// keeps the shown table alive even after the field has moved on to another.
void CodeOptionsModel::setRows(std::shared_ptr<const CodePickerIndex> index, std::vector<int> rows)
{
    beginResetModel();
    m_index = std::move(index);
    m_rows = std::move(rows);
    endResetModel();
}

int CodeOptionsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant CodeOptionsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CodeEntry &e = entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case codeRole: return e.code;
    // Read in the language active at the time of the call, which is why retranslate has to
    // announce a data change.
    case descriptionRole: return e.description(Formats::language());
    case Qt::AccessibleTextRole: return QString(e.code + QStringLiteral(" ") + e.description(Formats::language()));
    default: return {};
    }
}

CodePickerField::CodePickerField(QString value, QList<CodeEntry> entries, QString label, QWidget *parent)
    : ThemedWidget(parent), m_value(std::move(value)), m_label(std::move(label)), m_index(CodePickerIndex::of(entries))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new FieldLineEdit(m_value);
    m_edit->setProperty(takesEnterProperty, true);
    m_edit->setLayoutDirection(Qt::LeftToRight);
    m_edit->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    m_edit->installEventFilter(this);
    m_shell = new FieldShell(m_edit, m_label, this);
    layout->addWidget(m_shell);
    m_cover = new CodeCover(this, m_edit);
    m_model = new CodeOptionsModel(this);
    m_completer = makeSuggestionList(m_model, m_edit, optionRowHeight, 300, this);
    m_completer->popup()->setItemDelegate(new OptionDelegate(this));
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { choose(index.row()); });
    // textEdited fires for the user's typing but not for setText, so setValue and choose neither
    // reopen the list nor emit from here. Typing " a10" emits "A10" while the box keeps the text
    // as typed.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        Q_EMIT changed(text.trimmed().toUpper());
        refill();
    });
    // blurred goes out first, so a value the owner sets in response is already in place when the
    // cover and the hint are worked out.
    connect(m_edit, &FieldLineEdit::focusLost, this, [this] {
        Q_EMIT blurred();
        updateCover();
        updateShell();
    });
    refreshTheme();
    updateShell();
    updateCover();
}

bool CodePickerField::holdsFocus(const QWidget *focusWidget)
{
    for (const QWidget *w = focusWidget; w; w = w->parentWidget()) {
        if (w->property(takesEnterProperty).toBool())
            return true;
    }
    return false;
}

void CodePickerField::setValue(const QString &value)
{
    m_value = value;
    // Text being typed is left alone: after "a1" the owner may hand back "A1", which becomes
    // m_value without rewriting the box or moving the cursor.
    if (value != m_edit->text() && !m_edit->hasFocus())
        m_edit->setText(value);
    updateShell();
    updateCover();
}

void CodePickerField::setEntries(const QList<CodeEntry> &entries)
{
    // Same data address and size mean the same shared table, so repeated calls with it cost
    // nothing and leave an open list undisturbed.
    if (entries.constData() == m_index->entries().constData() && entries.size() == m_index->entries().size())
        return;
    m_index = CodePickerIndex::of(entries);
    updateShell();
    updateCover();
    if (optionsShown())
        refill();
}

void CodePickerField::setLabel(const QString &label)
{
    m_label = label;
    m_shell->setLabel(label);
    updateShell();
}

void CodePickerField::setError(const std::optional<QString> &error)
{
    m_error = error;
    updateShell();
}

void CodePickerField::setHint(const std::optional<QString> &hint)
{
    m_hint = hint;
    updateShell();
}

// Looks up m_value, not the box's text, so a typed code has no description until the owner passes
// it to setValue.
std::optional<QString> CodePickerField::description() const
{
    if (const CodeEntry *e = m_index->resolve(m_value))
        return e->description(Formats::language());
    return std::nullopt;
}

// isHidden reads the cover's own state, so the answer also holds while the window is not on
// screen.
bool CodePickerField::coverShown() const { return !m_cover->isHidden(); }
QListView *CodePickerField::optionsList() const { return qobject_cast<QListView *>(m_completer->popup()); }
bool CodePickerField::optionsShown() const { return m_completer->popup()->isVisible(); }

void CodePickerField::refill()
{
    m_model->setRows(m_index, m_index->filter(m_edit->text()));
    // setEntries can lead here without focus, and a search may match nothing; in both cases the
    // list closes.
    if (!m_edit->hasFocus() || m_model->rowCount() == 0) {
        m_completer->popup()->hide();
        return;
    }
    showSuggestions(m_completer, m_edit, layoutDirection(), 280, 560);
}

void CodePickerField::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString code = m_model->entry(row).code;
    m_completer->popup()->hide();
    // setText does not emit textEdited, so changed is emitted by hand. It must come before the
    // signal: it clears the box's modified flag, by which onCodeSettled tells a picked option from
    // typing.
    m_edit->setText(code);
    Q_EMIT changed(code);
}

bool CodePickerField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Closing the option list gives the focus back without it having left.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
                updateCover();
                refill();
            }
            break;
        case QEvent::Resize:
            // The 2 px inset leaves the box's frame visible around the cover.
            m_cover->setGeometry(m_edit->rect().adjusted(2, 2, -2, -2));
            break;
        case QEvent::KeyPress:
            // Returning true stops the key here, so neither the box nor a surrounding dialog
            // receives it.
            if (handleSuggestionKeys(m_completer, static_cast<QKeyEvent *>(event), [this](int row) { choose(row); }))
                return true;
            break;
        default: break;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void CodePickerField::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    m_cover->setGeometry(m_edit->rect().adjusted(2, 2, -2, -2));
}

void CodePickerField::updateCover()
{
    m_cover->setGeometry(m_edit->rect().adjusted(2, 2, -2, -2));
    m_cover->setVisible(description().has_value() && !m_edit->hasFocus());
    m_cover->update();
}

void CodePickerField::updateShell()
{
    m_shell->setError(m_error);
    // A known code suppresses the hint even while the box has focus and the cover is hidden;
    // m_hint keeps it for when the value no longer resolves.
    m_shell->setHint(description() ? std::nullopt : m_hint);
    shellDecoration(m_edit, {m_label, true, m_error.has_value(), std::nullopt});
}

void CodePickerField::refreshTheme()
{
    if (!m_edit)
        return;
    keepStyle(m_edit, AppTheme::mono(14));
    placeChevron();
    m_cover->update();
}

// The box reads codes left to right whatever the window's direction; its chevron stands at the
// window's end edge all the same, as a select field's does.
void CodePickerField::placeChevron()
{
    // The icon's colour and side are set when the action is added, so a change of theme or
    // direction replaces the whole action. removeAction only detaches it, hence the delete.
    if (m_chevron) {
        m_edit->removeAction(m_chevron);
        delete m_chevron;
    }
    // The box itself is fixed left to right, so its leading side is the left one, which is the end
    // edge of a right-to-left window.
    const auto position = layoutDirection() == Qt::RightToLeft ? QLineEdit::LeadingPosition : QLineEdit::TrailingPosition;
    m_chevron = m_edit->addAction(themedIcon(IconSubject::expandMore, tokens().inkMuted), position);
}

void CodePickerField::retranslate()
{
    placeChevron();
    updateShell();
    updateCover();
    // An empty model is skipped because its last row would be -1, which gives no valid index.
    if (m_model->rowCount())
        Q_EMIT m_model->dataChanged(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 0));
}

SelectField::SelectField(QString label, QWidget *parent) : ThemedWidget(parent), m_label(std::move(label))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_combo = new SelectBox;
    m_combo->setAccessibleName(m_label);
    m_shell = new FieldShell(m_combo, m_label, this);
    layout->addWidget(m_shell);
    // activated fires only on the user's choice, so the index changes made in sync do not come
    // back as changed.
    connect(m_combo, qOverload<int>(&QComboBox::activated), this, &SelectField::choose);
}

void SelectField::setItems(const QList<Item> &items)
{
    bool same = items.size() == m_items.size();
    for (qsizetype i = 0; same && i < items.size(); ++i)
        same = items[i].value == m_items[i].value && items[i].label == m_items[i].label;
    if (same)
        return;
    m_items = items;
    // Clearing and refilling moves the current index, since the first item added becomes current.
    // Signals stay blocked meanwhile, and sync then selects the row for m_value again.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    for (const Item &item : items)
        m_combo->addItem(item.label, item.value);
    sync();
}

void SelectField::setValue(const std::optional<QString> &value)
{
    // Kept even if no item has it yet, so the value and the items may be set in either order.
    m_value = value;
    sync();
}

void SelectField::setLabel(const QString &label)
{
    m_label = label;
    m_shell->setLabel(label);
    m_combo->setAccessibleName(label);
}

void SelectField::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_shell->setError(error);
    m_combo->setProperty("error", error.has_value());
}

void SelectField::setHint(const std::optional<QString> &hint) { m_shell->setHint(hint); }
void SelectField::setFieldEnabled(bool enabled) { m_combo->setEnabled(enabled); }

std::optional<QString> SelectField::shownValue() const
{
    const int i = m_combo->currentIndex();
    // Combo rows and m_items are filled together in setItems, so the combo's index is also the
    // position in the list.
    return i >= 0 ? std::optional<QString>(m_items.at(i).value) : std::nullopt;
}

void SelectField::choose(int index)
{
    if (!m_combo->isEnabled() || index < 0 || index >= m_items.size())
        return;
    Q_EMIT changed(m_items.at(index).value);
    // The box shows the caller's value, whatever the caller made of the choice.
    sync();
}

// Selects the first item equal to m_value; with no value or no match the index becomes -1 and the
// box shows no choice.
void SelectField::sync()
{
    int found = -1;
    for (qsizetype i = 0; m_value && i < m_items.size(); ++i) {
        if (m_items[i].value == *m_value) {
            found = int(i);
            break;
        }
    }
    const QSignalBlocker block(m_combo);
    m_combo->setCurrentIndex(found);
}

} // namespace ravlo
