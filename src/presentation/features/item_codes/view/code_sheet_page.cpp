/*
 * Lets a user complete item code rows in a spreadsheet-like grid and request the rows that have no
 * problem left. CodeSheetPage owns the data: rows, problems, selection, requested keys and
 * failures, tied together by the row key. Typing, pasting and bulk values change m_rows, then
 * rebuild checks them, updates the chips, bulk bar and buttons, and has SheetGrid bind widgets to
 * the rows in view. Rows and cells are reused while scrolling, so they hold no state of their own
 * that matters. request sends the ready rows and locks those that went through; showCodeSheet
 * returns them when the page closes.
 */
#include "presentation/features/item_codes/view/code_sheet_page.h"

#include "core/logging/logger.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/full_window_page.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/item_codes/gpc_browser.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/status_badge.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Rows have one fixed height because the grid turns scroll offsets into row numbers by dividing by
// it.
constexpr int kSheetRowHeight = 44;
constexpr int kHeaderHeight = 40;
constexpr int kNumberWidth = 52;
constexpr int kCheckWidth = 44;
constexpr int kStatusWidth = 48;

constexpr Tx kClose{u"Close", u"إغلاق"};
constexpr Tx kReady{u"Ready: ", u"جاهز: "};
constexpr Tx kRequestedChip{u"Requested: ", u"طُلب: "};
constexpr Tx kToFix{u" to fix", u" للإكمال"};
constexpr Tx kValue{u"Value", u"القيمة"};
constexpr Tx kFindBrick{u"Find a GPC brick", u"ابحث عن كود GPC"};
constexpr Tx kHintShort{u"Pick rows (or tap a “to fix” chip) to give them one value at once.",
                        u"حدد الصفوف (أو اضغط على شارة «للإكمال») لتعطيها قيمة واحدة مرة واحدة."};
constexpr Tx kHintLong{u"Pick rows (or tap a “to fix” chip) to give them one value at once. A block copied from Excel "
                       u"pastes into the cells from the one you're in; Enter goes down a row.",
                       u"حدد الصفوف (أو اضغط على شارة «للإكمال») لتعطيها قيمة واحدة مرة واحدة. الصق كتلة منسوخة من "
                       u"Excel في خلية لتملأ الخلايا منها؛ Enter ينزل صفًا."};
constexpr Tx kRequestedFromEta{u"Requested from ETA", u"طُلب من المصلحة"};
constexpr Tx kToday{u"Today", u"اليوم"};

// This table, the widths and the names are indexed by int(CodeSheetColumn), so their entries must
// stay in the enum's order; a new column needs an entry in each.
constexpr Tx kColumnLabels[] = {
    {u"Item code", u"كود الصنف"},        {u"Name (English)", u"الاسم (بالإنجليزية)"},
    {u"Name (Arabic)", u"الاسم (بالعربية)"}, {u"GPC brick", u"كود GPC"},
    {u"Active from", u"ساري من"},        {u"Before tax", u"قبل الضريبة"},
    {u"Category", u"الفئة"},
};
constexpr int kColumnWidths[] = {210, 200, 200, 130, 120, 110, 170};
constexpr std::u16string_view kColumnNames[] = {u"itemCode", u"nameEn", u"nameAr", u"parentCode",
                                                u"activeFrom", u"price", u"category"};

// Indexed by int(CodeSheetProblem), so the order must follow that enum. The second entry is only
// the start of a sentence, which problemText completes.
constexpr Tx kProblems[] = {
    {u"Required", u"مطلوب"},
    {u"Use EG-", u"استخدم EG-"}, // followed by the RIN and "-…"
    {u"8 digits (a GS1 GPC brick)", u"8 أرقام (كود GPC من GS1)"},
    {u"Not a date (2026-10-01)", u"ليس تاريخًا (2026-10-01)"},
    {u"Enter a number", u"أدخل رقمًا"},
    {u"Already requested from ETA", u"مطلوب من المصلحة بالفعل"},
    {u"On another row too", u"مكرر في صف آخر"},
};

Logger &codeSheetPageLog()
{
    return Logger::get(u"ItemCodes");
}

// Codes, dates and prices keep left-to-right order and a monospaced font even in the Arabic
// layout; names and categories follow their content instead.
bool leftToRight(CodeSheetColumn column)
{
    return column == CodeSheetColumn::itemCode || column == CodeSheetColumn::parentCode ||
           column == CodeSheetColumn::activeFrom || column == CodeSheetColumn::price;
}

QString cellOf(const CodeSheetRow &row, CodeSheetColumn column)
{
    switch (column) {
    case CodeSheetColumn::itemCode: return row.itemCode;
    case CodeSheetColumn::nameEn: return row.nameEn;
    case CodeSheetColumn::nameAr: return row.nameAr;
    case CodeSheetColumn::parentCode: return row.parentCode;
    case CodeSheetColumn::activeFrom: return row.activeFrom;
    case CodeSheetColumn::price: return row.price;
    case CodeSheetColumn::category: return row.category;
    }
    return {};
}

int widthOf(CodeSheetColumn column)
{
    return kColumnWidths[int(column)];
}

} // namespace

// ---- cell

SheetCell::SheetCell(CodeSheetPage &page, CodeSheetColumn column, QWidget *parent)
    : QLineEdit(parent), m_page(page), m_column(column)
{
    setObjectName(u"sheetCell"_s);
    setFrame(false);
    setTextMargins(6, 0, 6, 0);
    if (leftToRight(column)) {
        setFont(AppTheme::mono(13));
        setLayoutDirection(Qt::LeftToRight);
    }
    setAutoFillBackground(false);
    // textEdited reports the user's edits and not setText, so binding a cell to another row does
    // not write back into the data. An unbound cell has an empty key and its edits go nowhere.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_rowKey.isEmpty())
            m_page.set(m_rowKey, m_column, text);
    });
}

SheetCell::~SheetCell()
{
    if (!m_name.isEmpty())
        m_page.unregisterCell(m_name, this);
}

// Points the cell at a row, or refreshes it for the row it already shows. This runs on each
// relayout, including the one caused by every typed character, so it compares before it sets
// anything.
void SheetCell::bind(const QString &rowKey, const QString &value, bool editable, const std::optional<QString> &problem)
{
    const QString name = CodeSheetPage::cellName(rowKey, m_column);
    // A changed name means the widget is reused for another row: the old registration goes first,
    // and the text is replaced without comparing it, since what it holds belongs to the former
    // row.
    if (name != m_name) {
        if (!m_name.isEmpty())
            m_page.unregisterCell(m_name, this);
        m_name = name;
        m_rowKey = rowKey;
        m_page.registerCell(m_name, this);
        m_value = value;
        setText(value);
    } else if (value != m_value) {
        // When the user types "12", the page stores it and binds the cell again with "12" while
        // m_value is still "1". The text already matches, so setText is skipped; it would move the
        // cursor to the end and clear the undo history.
        m_value = value;
        // The row's own value changed (a paste, a bulk value): the cell shows it even focused.
        if (text() != value)
            setText(value);
    }
    // A name follows the direction of its own text, so an Arabic name reads correctly in the
    // English layout. Where the text gives no direction, the page's direction is used.
    if (!leftToRight(m_column)) {
        const auto direction = contentDirection(text());
        setLayoutDirection(direction.value_or(m_page.layoutDirection()));
    }
    const bool hasProblem = problem.has_value();
    const QString tip = problem.value_or(QString());
    if (toolTip() != tip)
        setToolTip(tip);
    // The last test catches a cell whose read-only flag does not match yet although m_editable
    // already does.
    if (editable != m_editable || hasProblem != m_problem || isReadOnly() == editable) {
        m_editable = editable;
        m_problem = hasProblem;
        setReadOnly(!editable);
        restyle();
    }
}

// Takes the cell out of the page's lookup and makes its edits ineffective. The cleared name also
// forces the next bind to load the text anew.
void SheetCell::unbind()
{
    if (!m_name.isEmpty())
        m_page.unregisterCell(m_name, this);
    m_name.clear();
    m_rowKey.clear();
}

// The base colour is transparent so that the row's background, or the problem colour painted by
// paintEvent, shows through the field.
void SheetCell::restyle()
{
    const J8Tokens &t = J8Tokens::of(this);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, m_editable ? t.ink : t.inkMuted);
    p.setColor(QPalette::PlaceholderText, t.inkMuted);
    setPalette(p);
    update();
}

void SheetCell::pasteClipboard()
{
    const QString key = m_rowKey;
    const QString read = QApplication::clipboard()->text();
    if (read.isEmpty() || key.isEmpty())
        return;
    // A single cell copied from a spreadsheet usually ends with a line break. Removing it makes
    // "ABC\r\n" an ordinary insertion of "ABC" at the cursor instead of a block.
    QString remains = read;
    while (!remains.isEmpty() && (remains.back() == u'\n' || remains.back() == u'\r'))
        remains.chop(1);
    // A break or tab that remains means several cells. The text is passed on as read, because
    // pasteBlock handles the trailing break itself.
    if (remains.contains(u'\n') || remains.contains(u'\t')) {
        m_page.pasteBlock(key, m_column, read);
        return;
    }
    insert(remains);
    // set returns early when the row already holds this text, so storing the result here does no
    // harm if the insertion has been reported before.
    m_page.set(key, m_column, text());
}

void SheetCell::keyPressEvent(QKeyEvent *event)
{
    // Enter is consumed here and moves to the same column one row down, so it neither reaches
    // QLineEdit nor triggers a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (!m_rowKey.isEmpty())
            m_page.down(m_rowKey, m_column);
        return;
    }
    // Paste is intercepted to allow blocks. On a read-only cell the key is still consumed, without
    // any effect.
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        if (!isReadOnly())
            pasteClipboard();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SheetCell::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    update();
}

void SheetCell::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

void SheetCell::paintEvent(QPaintEvent *event)
{
    const J8Tokens &t = J8Tokens::of(this);
    {
        // The painter lives in its own block because it must end before QLineEdit paints, as two
        // painters cannot be active on one widget. The fill comes first so that the text lands on
        // top of it.
        QPainter painter(this);
        if (m_problem)
            painter.fillRect(rect(), t.dangerSoft);
    }
    QLineEdit::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        painter.setPen(QPen(t.primary, 2));
        painter.setBrush(Qt::NoBrush);
        // The inset of one pixel keeps the two pixel wide frame inside the cell.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// ---- one row of widgets

class SheetRow final : public QWidget
{
public:
    // One reusable row of widgets. An empty m_key marks it as free; bind fills it for a row of
    // data and unbind returns it. The cells are made once from the page's columns, so that set
    // must not change during the page's life.
    SheetRow(CodeSheetPage &page, QWidget *parent) : QWidget(parent), m_page(page)
    {
        setObjectName(u"sheetRow"_s);
        m_number = new QLabel(this);
        m_number->setObjectName(u"rowNumber"_s);
        m_number->setAlignment(Qt::AlignCenter);
        m_check = new QCheckBox(this);
        m_check->setObjectName(u"rowCheck"_s);
        for (CodeSheetColumn column : page.columns())
            m_cells.append(new SheetCell(page, column, this));
        m_status = new QLabel(this);
        m_status->setObjectName(u"rowStatus"_s);
        m_status->setAlignment(Qt::AlignCenter);
        m_status->setFont(iconFont(20));
        // The click only tells the page, whose rebuild binds the row again and sets the box from
        // the selection.
        connect(m_check, &QCheckBox::clicked, this, [this] {
            if (!m_key.isEmpty())
                m_page.toggle(m_key);
        });
    }

    QString key() const { return m_key; }
    QCheckBox *check() const { return m_check; }
    QLabel *status() const { return m_status; }
    const QList<SheetCell *> &cells() const { return m_cells; }
    bool holdsFocus() const
    {
        const QWidget *focus = QApplication::focusWidget();
        return focus && isAncestorOf(focus);
    }

    void unbind()
    {
        m_key.clear();
        for (SheetCell *cell : std::as_const(m_cells))
            cell->unbind();
    }

    // Brings each widget in line with the page's state for this row. It runs for the visible rows
    // on every scroll step and edit, so labels, tooltips and palette are touched only when they
    // differ.
    void bind(int position, const CodeSheetRow &row)
    {
        const AppLocalizations &l10n = activeL10n();
        const J8Tokens &t = J8Tokens::of(this);
        m_key = row.key;
        const bool requested = m_page.requested().contains(row.key);
        const bool picked = m_page.selected().contains(row.key);
        const auto problems = m_page.problems().value(row.key);
        // Rows that come with a line number show it; others show their place counted from 1, so
        // position 0 gives "1".
        const QString number = QString::number(row.line.value_or(position + 1));
        if (m_number->text() != number)
            m_number->setText(number);
        // A requested row can no longer be picked, edited or marked with a problem, so its box
        // disappears and its cells become read-only.
        m_check->setVisible(!requested);
        if (m_check->isChecked() != picked) {
            const QSignalBlocker block(m_check);
            m_check->setChecked(picked);
        }
        for (SheetCell *cell : std::as_const(m_cells)) {
            const auto found = problems.find(cell->column());
            std::optional<QString> problem;
            if (!requested && found != problems.end())
                problem = m_page.problemText(found->second, l10n);
            cell->bind(row.key, cellOf(row, cell->column()), !requested && m_page.editable(cell->column()), problem);
            if (cell->column() == CodeSheetColumn::activeFrom && cell->placeholderText() != kToday.text(l10n))
                cell->setPlaceholderText(kToday.text(l10n));
        }
        // The first matching state decides the icon: requested, then failed, then incomplete, and
        // otherwise a plain check. A failure therefore hides the list of problems until it is
        // cleared.
        IconSubject icon = IconSubject::check;
        QColor colour = t.inkMuted;
        QString tip;
        if (requested) {
            icon = IconSubject::checkCircleOutline;
            colour = t.successInk;
            tip = kRequestedFromEta.text(l10n);
        } else if (m_page.failures().contains(row.key)) {
            icon = IconSubject::errorOutline;
            colour = t.dangerInk;
            tip = m_page.failures().value(row.key);
        } else if (!problems.empty()) {
            icon = IconSubject::warning;
            colour = t.warningInk;
            QStringList lines;
            for (const auto &[column, problem] : problems)
                lines.append(CodeSheetPage::columnLabel(column, l10n) + u": "_s + m_page.problemText(problem, l10n));
            tip = lines.join(u'\n');
        }
        const QString glyph(iconGlyph(icon));
        if (m_status->text() != glyph)
            m_status->setText(glyph);
        QPalette p = m_status->palette();
        if (p.color(QPalette::WindowText) != colour) {
            p.setColor(QPalette::WindowText, colour);
            m_status->setPalette(p);
        }
        if (m_status->toolTip() != tip)
            m_status->setToolTip(tip);
        const QColor background = picked ? t.accentSoft : (requested ? t.surfaceAlt : t.surface);
        if (background != m_background) {
            m_background = background;
            update();
        }
    }

    // Must use the same column starts as SheetGrid::resizeEvent, or cells and headings drift
    // apart. x runs from the leading edge, and visualRect mirrors each rectangle for a
    // right-to-left layout.
    void place(int width)
    {
        const Qt::LayoutDirection dir = layoutDirection();
        const QRect whole(0, 0, width, kSheetRowHeight);
        int x = 0;
        const auto at = [&](QWidget *w, int wide) {
            w->setGeometry(QStyle::visualRect(dir, whole, QRect(x, 0, wide, kSheetRowHeight)));
            x += wide;
        };
        at(m_number, kNumberWidth);
        QWidget *check = m_check;
        const QRect checkArea = QStyle::visualRect(dir, whole, QRect(x, 0, kCheckWidth, kSheetRowHeight));
        const QSize hint = check->sizeHint();
        check->setGeometry(QRect(checkArea.center() - QPoint(hint.width() / 2, hint.height() / 2), hint));
        x += kCheckWidth;
        for (SheetCell *cell : std::as_const(m_cells))
            at(cell, widthOf(cell->column()));
        // The status column takes what is left. Without the product columns the cells end at 956,
        // so a row 1200 wide gives it 244 pixels, and one of 1004 gives it the minimum of 48.
        at(m_status, std::max(kStatusWidth, width - x));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        painter.fillRect(QRect(0, height() - 1, width(), 1), J8Tokens::of(this).line);
    }

private:
    CodeSheetPage &m_page;
    QString m_key;
    QLabel *m_number;
    QCheckBox *m_check;
    QList<SheetCell *> m_cells;
    QLabel *m_status;
    QColor m_background;
};

// ---- grid

class SheetGrid final : public QWidget
{
public:
    // The grid draws a header and a body and makes row widgets only for what is in view. The
    // vertical bar is passed in from outside, so it stays visible while the grid is scrolled
    // sideways.
    SheetGrid(CodeSheetPage &page, QScrollBar *bar, QWidget *parent) : QWidget(parent), m_page(page), m_bar(bar)
    {
        setObjectName(u"sheetGrid"_s);
        m_header = new QWidget(this);
        m_header->setObjectName(u"sheetHeader"_s);
        m_header->setAutoFillBackground(true);
        m_number = new QLabel(u"#"_s, m_header);
        m_number->setAlignment(Qt::AlignCenter);
        m_all = new QCheckBox(m_header);
        m_all->setObjectName(u"headerCheck"_s);
        m_all->setTristate(true);
        for (CodeSheetColumn column : page.columns()) {
            auto *label = new QLabel(m_header);
            label->setProperty("column", int(column));
            label->setTextFormat(Qt::PlainText);
            m_labels.append(label);
        }
        m_body = new QWidget(this);
        m_body->setObjectName(u"sheetBody"_s);
        m_body->installEventFilter(this);
        // A click on a three-state box steps through its states by itself; toggleAll ends in a
        // rebuild, which sets the state that fits the selection.
        connect(m_all, &QCheckBox::clicked, this, [this] { m_page.toggleAll(); });
        connect(m_bar, &QScrollBar::valueChanged, this, [this] { relayout(); });
        m_bar->setSingleStep(kSheetRowHeight);
    }

    QCheckBox *headerCheck() const { return m_all; }
    // The smallest width that shows each column in full: 52 + 44 + 48 plus 860 makes 1004, and
    // 1284 with the price and category columns.
    int contentWidth() const
    {
        int sum = kNumberWidth + kCheckWidth + kStatusWidth;
        for (CodeSheetColumn column : m_page.columns())
            sum += widthOf(column);
        return sum;
    }
    int viewHeight() const { return m_body->height(); }
    QWidget *body() const { return m_body; }
    SheetRow *rowWidget(const QString &key) const { return m_bound.value(key); }
    QList<SheetRow *> shownRows() const { return m_bound.values(); }

    void retext()
    {
        const AppLocalizations &l10n = activeL10n();
        for (QLabel *label : std::as_const(m_labels))
            label->setText(CodeSheetPage::columnLabel(CodeSheetColumn(label->property("column").toInt()), l10n));
    }
    void restyle()
    {
        const AppTheme theme = themeFor(this);
        QPalette p = m_header->palette();
        p.setColor(QPalette::Window, theme.tokens.surfaceAlt);
        m_header->setPalette(p);
        const QFont font = AppFonts::make(theme.families(TextRole::labelLarge), 13, 600);
        styleLabel(m_number, font, theme.tokens.inkSoft);
        for (QLabel *label : std::as_const(m_labels))
            styleLabel(label, font, theme.tokens.inkSoft);
        // Goes through the whole pool, free rows included, since a hidden row may be reused later
        // without another theme change.
        for (SheetRow *row : std::as_const(m_pool))
            for (SheetCell *cell : row->cells())
                cell->refreshLook();
    }

    void setHeaderState(Qt::CheckState state)
    {
        if (m_all->checkState() != state) {
            const QSignalBlocker block(m_all);
            m_all->setCheckState(state);
        }
    }

    // Binds the rows in view to widgets; a row staying in view keeps its widget.
    void relayout()
    {
        const QList<CodeSheetRow> &rows = m_page.rows();
        const int height = m_body->height();
        const int total = int(rows.size()) * kSheetRowHeight;
        // A shorter range can clamp the bar's value and call relayout again through valueChanged.
        // Nothing has been read from the bar or changed in m_bound by then, so the offset taken
        // below is the current one.
        m_bar->setRange(0, std::max(0, total - height));
        m_bar->setPageStep(std::max(1, height));
        const int offset = m_bar->value();
        // With a body 400 high and an offset of 100, rows 2 to 11 are bound (100 / 44 and 500 /
        // 44). Row 2 then sits at 88 - 100 = -12, partly above the edge. Without rows, last is -1
        // and nothing is bound.
        const int first = std::max(0, offset / kSheetRowHeight);
        const int last = std::min(int(rows.size()) - 1, (offset + height) / kSheetRowHeight);
        QSet<QString> visible;
        for (int i = first; i <= last; ++i)
            visible.insert(rows.at(i).key);
        QList<SheetRow *> free;
        // Rows that left the view are released before new ones are bound, so their widgets can be
        // reused in the same pass and the pool stays near one screenful.
        for (auto it = m_bound.begin(); it != m_bound.end();) {
            if (!visible.contains(it.key())) {
                it.value()->unbind();
                free.append(it.value());
                it = m_bound.erase(it);
            } else {
                ++it;
            }
        }
        // Rows released just now have an empty key as well; the contains test keeps them from
        // entering the list twice and being bound to two rows.
        for (SheetRow *row : std::as_const(m_pool))
            if (row->key().isEmpty() && !free.contains(row))
                free.append(row);
        const int width = m_body->width();
        for (int i = first; i <= last; ++i) {
            const CodeSheetRow &row = rows.at(i);
            // Finding the widget by key, not by position, keeps focus and cursor in a cell that is
            // being edited while the list scrolls. It also requires keys to be unique and not
            // empty.
            SheetRow *widget = m_bound.value(row.key);
            if (!widget) {
                if (!free.isEmpty()) {
                    widget = free.takeLast();
                } else {
                    widget = new SheetRow(m_page, m_body);
                    m_pool.append(widget);
                }
                m_bound.insert(row.key, widget);
            }
            widget->bind(i, row);
            widget->setGeometry(0, i * kSheetRowHeight - offset, width, kSheetRowHeight);
            widget->place(width);
            widget->show();
        }
        for (SheetRow *row : std::as_const(free))
            row->hide();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const Qt::LayoutDirection dir = layoutDirection();
        m_header->setGeometry(0, 0, width(), kHeaderHeight);
        const QRect whole(0, 0, width(), kHeaderHeight);
        int x = 0;
        m_number->setGeometry(QStyle::visualRect(dir, whole, QRect(x, 0, kNumberWidth, kHeaderHeight)));
        x += kNumberWidth;
        const QRect checkArea = QStyle::visualRect(dir, whole, QRect(x, 0, kCheckWidth, kHeaderHeight));
        const QSize hint = m_all->sizeHint();
        m_all->setGeometry(QRect(checkArea.center() - QPoint(hint.width() / 2, hint.height() / 2), hint));
        x += kCheckWidth;
        for (QLabel *label : std::as_const(m_labels)) {
            const int w = widthOf(CodeSheetColumn(label->property("column").toInt()));
            // The label starts 6 pixels in, the same as the text margin of the cells, so headings
            // line up with the values below them.
            label->setGeometry(QStyle::visualRect(dir, whole, QRect(x + 6, 0, w - 6, kHeaderHeight)));
            x += w;
        }
        m_body->setGeometry(0, kHeaderHeight, width(), std::max(0, height() - kHeaderHeight));
        relayout();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_body && event->type() == QEvent::Wheel) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            // Devices that report pixels are followed exactly; otherwise a wheel notch of 120
            // moves three rows, or 132 pixels.
            const int dy = wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120 * kSheetRowHeight * 3;
            // Purely sideways movement leaves dy at 0 and goes on to the default handling, so that
            // the surrounding area can use it.
            if (dy != 0) {
                m_bar->setValue(m_bar->value() - dy);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    CodeSheetPage &m_page;
    QScrollBar *m_bar;
    QWidget *m_header;
    QLabel *m_number;
    QCheckBox *m_all;
    QList<QLabel *> m_labels;
    QWidget *m_body;
    QList<SheetRow *> m_pool;
    QHash<QString, SheetRow *> m_bound;
};

// A scroll area whose content fills its height and is at least its width.
class WideArea final : public QScrollArea
{
public:
    // setWidget takes ownership of the grid. The area's own vertical bar is off, because the grid
    // scrolls its rows itself and has no hidden height.
    WideArea(SheetGrid *grid, QWidget *parent) : QScrollArea(parent), m_grid(grid)
    {
        setObjectName(u"sheetArea"_s);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        setWidget(grid);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }
    bool viewportEvent(QEvent *event) override
    {
        // The viewport can change without the area being resized, for instance when the horizontal
        // bar appears, so its own resize is handled too.
        if (event->type() == QEvent::Resize)
            fit();
        return QScrollArea::viewportEvent(event);
    }

private:
    void fit()
    {
        // An 800 pixel viewport gives a grid of 1004 that scrolls sideways; a 1200 pixel one is
        // filled, with the status column taking the surplus.
        m_grid->resize(std::max(viewport()->width(), m_grid->contentWidth()), viewport()->height());
    }
    SheetGrid *m_grid;
};

// ---- page

CodeSheetPage::CodeSheetPage(AppServices &services, Options options, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_options(std::move(options)), m_rows(m_options.rows)
{
    setObjectName(u"codeSheet"_s);
    // The index stays valid because rows are afterwards only replaced in place, never added,
    // removed or moved.
    for (int i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows.at(i).key, i);
    if (!editable(m_bulkColumn))
        m_bulkColumn = columns().first();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_requestButton = new QPushButton(this);
    m_requestButton->setObjectName(u"requestCodes"_s);
    m_requestButton->setProperty("variant", u"filled"_s);
    m_requestButton->setAutoDefault(false);
    connect(m_requestButton, &QPushButton::clicked, this, [this] { detach(request(), codeSheetPageLog()); });

    auto *top = new QVBoxLayout;
    setEdgeMargins(top, 16, 12, 16, 0);
    top->setSpacing(8);
    m_banner = new InfoBanner(m_options.intro, IconSubject::info, BannerTone::info, nullptr, this);
    m_banner->setObjectName(u"sheetIntro"_s);
    top->addWidget(m_banner);

    m_chipRow = new QWidget(this);
    // Chips and the bulk bar wrap onto more lines in a narrow window.
    m_chipLayout = new LineFlowLayout(m_chipRow, 8, 8);
    m_readyChip = new QLabel(m_chipRow);
    m_readyChip->setObjectName(u"readyChip"_s);
    m_requestedChip = new QLabel(m_chipRow);
    m_requestedChip->setObjectName(u"requestedChip"_s);
    m_chipLayout->addWidget(m_readyChip);
    m_chipLayout->addWidget(m_requestedChip);
    top->addWidget(m_chipRow);

    auto *bulkRow = new QWidget(this);
    auto *bulk = new LineFlowLayout(bulkRow, 8, 8);
    m_selectedLabel = new QLabel(bulkRow);
    m_selectedLabel->setObjectName(u"selectedCount"_s);
    m_bulkBox = new QComboBox(bulkRow);
    m_bulkBox->setObjectName(u"bulkColumn"_s);
    m_bulkField = new QLineEdit(bulkRow);
    m_bulkField->setObjectName(u"bulkValue"_s);
    m_bulkField->setMinimumWidth(200);
    m_apply = new QPushButton(bulkRow);
    m_apply->setObjectName(u"applyBulk"_s);
    m_apply->setProperty("variant", u"tonal"_s);
    m_apply->setAutoDefault(false);
    m_gpcLink = new QToolButton(bulkRow);
    m_gpcLink->setObjectName(u"findBrick"_s);
    m_gpcLink->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bulk->addWidget(m_selectedLabel);
    bulk->addWidget(m_bulkBox);
    bulk->addWidget(m_bulkField);
    bulk->addWidget(m_apply);
    bulk->addWidget(m_gpcLink);
    top->addWidget(bulkRow);

    m_hint = new QLabel(this);
    m_hint->setObjectName(u"sheetHint"_s);
    m_hint->setWordWrap(true);
    top->addWidget(m_hint);
    layout->addLayout(top);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    auto *gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(0, 0, 0, 0);
    gridRow->setSpacing(0);
    auto *bar = new QScrollBar(Qt::Vertical, this);
    bar->setObjectName(u"sheetRows"_s);
    m_grid = new SheetGrid(*this, bar, nullptr);
    auto *area = new WideArea(m_grid, this);
    gridRow->addWidget(area, 1);
    gridRow->addWidget(bar);
    layout->addLayout(gridRow, 1);

    // activated reports a choice by the user, not the index that rebuild sets, so this cannot
    // loop.
    connect(m_bulkBox, &QComboBox::activated, this, [this](int index) {
        setBulkColumn(CodeSheetColumn(m_bulkBox->itemData(index).toInt()));
    });
    connect(m_apply, &QPushButton::clicked, this, [this] { applyToSelected(); });
    // Enter in the field obeys the same condition as the Apply button, which rebuild disables when
    // nothing is picked or a request is running.
    connect(m_bulkField, &QLineEdit::returnPressed, this, [this] {
        if (!m_selected.isEmpty() && !m_busy)
            applyToSelected();
    });
    QPointer<CodeSheetPage> self = this;
    connect(m_gpcLink, &QToolButton::clicked, this, [self] {
        if (self)
            detach(openExternalLink(self.data(), self->m_services, gpcBrowserAddress()), Logger::get(u"Links"));
    });

    // Both end in rebuild, which touches the widgets made above, so they have to stay at the end
    // of the constructor. m_page is not set at this point, and rebuild checks for that.
    retranslate();
    refreshTheme();
}

// Child widgets are destroyed by the base class after the members of this class. An unbound cell
// has no name left, so its destructor does not call unregisterCell on a map that no longer exists.
CodeSheetPage::~CodeSheetPage()
{
    // The cells go with the page; none of them must reach back into a half-gone page.
    const QList<SheetCell *> cells = findChildren<SheetCell *>();
    for (SheetCell *cell : cells)
        cell->unbind();
}

// Connects the sheet with the window that shows it; until this has run, close does nothing. The
// back action is ignored while a request is under way, so the sheet cannot disappear before the
// answer is recorded.
void CodeSheetPage::attach(FullWindowPage *page)
{
    m_page = page;
    page->setTitle(m_options.title);
    page->setActions({m_requestButton});
    page->setCloseLook(true);
    QPointer<CodeSheetPage> self = this;
    page->setBackGuard([self] {
        if (self && !self->m_busy)
            self->close();
        return false; // the sheet leaves only through close()
    });
}

// The order here is the order on screen and also the one in which a pasted block runs across.
// Price and category appear only for products.
QList<CodeSheetColumn> CodeSheetPage::columns() const
{
    QList<CodeSheetColumn> list{CodeSheetColumn::itemCode, CodeSheetColumn::nameEn, CodeSheetColumn::nameAr,
                                CodeSheetColumn::parentCode, CodeSheetColumn::activeFrom};
    if (m_options.products)
        list << CodeSheetColumn::price << CodeSheetColumn::category;
    return list;
}

// With locked codes the item code is read-only. Every way of writing a cell asks this: typing,
// pasting a block and choosing the bulk column.
bool CodeSheetPage::editable(CodeSheetColumn column) const
{
    return !(column == CodeSheetColumn::itemCode && m_options.lockCodes);
}

// Adds the codes requested in this sheet to those known beforehand, so an open row repeating one
// of them can be recognised. Codes are trimmed and put in upper case, so " eg-1-a" is entered as
// "EG-1-A".
CodeSheet CodeSheetPage::rules() const
{
    CodeSheet rules = m_options.rules;
    for (const CodeSheetRow &row : m_rows)
        if (m_requested.contains(row.key))
            rules.requested.insert(row.itemCode.trimmed().toUpper());
    return rules;
}

QList<CodeSheetRow> CodeSheetPage::open() const
{
    QList<CodeSheetRow> rows;
    for (const CodeSheetRow &row : m_rows)
        if (!m_requested.contains(row.key))
            rows.append(row);
    return rows;
}

// Relies on m_problems being up to date with m_rows, so it must follow a rebuild or recheckCell
// after a change.
QList<CodeSheetRow> CodeSheetPage::ready() const
{
    QList<CodeSheetRow> rows;
    for (const CodeSheetRow &row : m_rows)
        if (!m_requested.contains(row.key) && !m_problems.contains(row.key))
            rows.append(row);
    return rows;
}

QList<CodeSheetRow> CodeSheetPage::requestedRows() const
{
    QList<CodeSheetRow> rows;
    for (const CodeSheetRow &row : m_rows)
        if (m_requested.contains(row.key))
            rows.append(row);
    return rows;
}

// Joins the key and a fixed column name, such as "7|nameEn". The name is looked up in m_cellFocus
// and does not depend on the language.
QString CodeSheetPage::cellName(const QString &key, CodeSheetColumn column)
{
    const std::u16string_view name = kColumnNames[int(column)];
    return key + u'|' + QString::fromRawData(reinterpret_cast<const QChar *>(name.data()), qsizetype(name.size()));
}

QString CodeSheetPage::columnLabel(CodeSheetColumn column, const AppLocalizations &l10n)
{
    return kColumnLabels[int(column)].text(l10n);
}

QString CodeSheetPage::problemText(CodeSheetProblem problem, const AppLocalizations &l10n) const
{
    const QString text = kProblems[int(problem)].text(l10n);
    // With the RIN 123 this reads "Use EG-123-…", showing the user the prefix that the code needs.
    if (problem == CodeSheetProblem::invalidCode)
        return text + m_options.rules.rin + u"-…"_s;
    return text;
}

void CodeSheetPage::registerCell(const QString &name, SheetCell *cell)
{
    m_cellFocus.insert(name, cell);
}

void CodeSheetPage::unregisterCell(const QString &name, SheetCell *cell)
{
    // Widgets are reused, so another cell may have registered under this name in the meantime. Its
    // entry must survive; only an entry that is dead or still points to the caller is removed.
    const auto it = m_cellFocus.find(name);
    if (it != m_cellFocus.end() && (it->isNull() || it->data() == cell))
        m_cellFocus.erase(it);
}

// Null when the row is not in view, because only bound cells are registered.
SheetCell *CodeSheetPage::cell(const QString &key, CodeSheetColumn column) const
{
    return m_cellFocus.value(cellName(key, column)).data();
}

QCheckBox *CodeSheetPage::headerCheck() const
{
    return m_grid->headerCheck();
}

QScrollBar *CodeSheetPage::verticalBar() const
{
    return findChild<QScrollBar *>(u"sheetRows"_s);
}

QScrollArea *CodeSheetPage::horizontalArea() const
{
    return findChild<QScrollArea *>(u"sheetArea"_s);
}

// The path for a single edited cell. Unknown keys, requested rows and locked columns are refused,
// and an equal value ends here, which spares a rebuild.
void CodeSheetPage::set(const QString &key, CodeSheetColumn column, const QString &value)
{
    const int index = m_index.value(key, -1);
    if (index < 0 || m_requested.contains(key) || !editable(column))
        return;
    const CodeSheetRow &row = m_rows.at(index);
    if (cellOf(row, column) == value)
        return;
    // A copy is needed because the next line overwrites the element that row refers to.
    // recheckCell compares this old state with the new one in m_rows, so the order of these steps
    // matters.
    const CodeSheetRow before = row;
    m_rows[index] = before.withCell(column, value);
    forget(key);
    recheckCell(index, before);
    // The problems and code counts have just been corrected for this one edit, so the full check
    // of each open row on every keystroke is skipped.
    rebuild(false);
}

void CodeSheetPage::recheckCell(int index, const CodeSheetRow &before)
{
    // Only open rows are ever edited; a change of one row's code can change the duplicate mark
    // of the rows that share its old or its new code, and nothing else of any other row.
    const CodeSheet judge = rules();
    const auto judgeRow = [&](int i) {
        const CodeSheetRow &row = m_rows.at(i);
        std::map<CodeSheetColumn, CodeSheetProblem> cells = judge.checkRow(row, m_codeCounts);
        if (cells.empty())
            m_problems.remove(row.key);
        else
            m_problems.insert(row.key, std::move(cells));
    };
    const QString oldCode = CodeSheet::codeOf(before);
    const QString newCode = CodeSheet::codeOf(m_rows.at(index));
    // With the codes A, A, B, changing the first to B leaves A at 1 and brings B to 2: the other A
    // loses its duplicate mark and the old B gains one. Going from three to two changes no other
    // row, so the scan is skipped. Empty codes are not counted.
    if (oldCode != newCode) {
        if (!oldCode.isEmpty() && --m_codeCounts[oldCode] <= 0)
            m_codeCounts.remove(oldCode);
        if (!newCode.isEmpty())
            ++m_codeCounts[newCode];
        // A mark changes only where a count crossed between one and two.
        const bool oldAlone = !oldCode.isEmpty() && m_codeCounts.value(oldCode) == 1;
        const bool newPaired = !newCode.isEmpty() && m_codeCounts.value(newCode) == 2;
        if (oldAlone || newPaired) {
            for (int i = 0; i < m_rows.size(); ++i) {
                if (i == index || m_requested.contains(m_rows.at(i).key))
                    continue;
                const QString code = CodeSheet::codeOf(m_rows.at(i));
                if ((oldAlone && code == oldCode) || (newPaired && code == newCode))
                    judgeRow(i);
            }
        }
    }
    // The edited row is judged on every call, even when its code is unchanged, since the edit may
    // have fixed or caused a problem in another column.
    judgeRow(index);
}

// Moves the focus one row down and does nothing on the last row. A target that is not fully
// visible is scrolled near the middle: with a view of 400, row 20 starts at 880 and the bar goes
// to 680, within its range.
void CodeSheetPage::down(const QString &key, CodeSheetColumn column)
{
    const int index = m_index.value(key, -1);
    if (index < 0 || index + 1 >= m_rows.size())
        return;
    const int target = index + 1;
    QScrollBar *bar = verticalBar();
    const int top = target * kSheetRowHeight;
    const int view = m_grid->viewHeight();
    if (top < bar->value() || top + kSheetRowHeight > bar->value() + view)
        bar->setValue(std::clamp(top - view / 2, 0, bar->maximum()));
    // The cell is carried by name and looked up when the timer fires, because a widget pointer
    // taken now might be bound to a different row by then.
    const QString name = cellName(m_rows.at(target).key, column);
    QPointer<CodeSheetPage> self = this;
    QTimer::singleShot(0, this, [self, name] {
        if (!self)
            return;
        if (SheetCell *cell = self->m_cellFocus.value(name).data())
            cell->setFocus(Qt::OtherFocusReason);
    });
}

// Writes a tab-separated block to the right and downwards from the given cell. Pasting
// "a\tb\r\nc\td\r\n" into the English name of row 3 fills both names of rows 3 and 4. What reaches
// past the last row or column is dropped, and an empty piece clears its cell.
void CodeSheetPage::pasteBlock(const QString &key, CodeSheetColumn column, const QString &text)
{
    QString normal = text;
    normal.replace(u"\r\n"_s, u"\n"_s);
    QStringList lines = normal.split(u'\n');
    // The final line break leaves an empty last line; kept, it would clear a cell in the row below
    // the block.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    const int start = m_index.value(key, -1);
    const QList<CodeSheetColumn> cols = columns();
    const int startColumn = int(cols.indexOf(column));
    if (start < 0 || startColumn < 0)
        return;
    for (int i = 0; i < lines.size(); ++i) {
        const int target = start + i;
        if (target >= m_rows.size())
            break;
        // A requested row uses up its line and, further down, a locked column uses up its piece,
        // so the rest of the block stays aligned with the sheet.
        if (m_requested.contains(m_rows.at(target).key))
            continue;
        const QStringList pieces = lines.at(i).split(u'\t');
        for (int j = 0; j < pieces.size(); ++j) {
            const int c = startColumn + j;
            if (c >= cols.size())
                break;
            if (!editable(cols.at(c)))
                continue;
            m_rows[target] = m_rows.at(target).withCell(cols.at(c), pieces.at(j).trimmed());
        }
        forget(m_rows.at(target).key);
    }
    // One full check after the whole block, since many codes may have changed at once.
    rebuild();
}

// Gives the picked rows one value in the bulk column. An empty field is a value as well and clears
// that column in them.
void CodeSheetPage::applyToSelected()
{
    const QString value = m_bulkField->text().trimmed();
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString &key = m_rows.at(i).key;
        if (!m_selected.contains(key))
            continue;
        if (!m_requested.contains(key))
            m_rows[i] = m_rows.at(i).withCell(m_bulkColumn, value);
        forget(key);
    }
    rebuild();
}

// Replaces the selection with the open rows that have a problem in this column, then makes it the
// bulk column and focuses the field, so the user can type one value for them straight away. For a
// locked column the rows are picked but the bulk column stays.
void CodeSheetPage::pickMissing(CodeSheetColumn column)
{
    m_selected.clear();
    for (const CodeSheetRow &row : m_rows) {
        if (m_requested.contains(row.key))
            continue;
        const auto found = m_problems.constFind(row.key);
        if (found != m_problems.constEnd() && found->count(column) > 0)
            m_selected.insert(row.key);
    }
    if (editable(column))
        m_bulkColumn = column;
    rebuild();
    m_bulkField->setFocus(Qt::OtherFocusReason);
}

void CodeSheetPage::toggle(const QString &key)
{
    if (m_requested.contains(key) || !m_index.contains(key))
        return;
    // remove returns false when the key was not picked, and that is when it gets added.
    if (!m_selected.remove(key))
        m_selected.insert(key);
    rebuild();
}

// Picks each open row unless they are all picked already, in which case the selection is emptied.
// A partial selection thus becomes a full one first.
void CodeSheetPage::toggleAll()
{
    const QList<CodeSheetRow> rows = open();
    bool all = !rows.isEmpty();
    for (const CodeSheetRow &row : rows)
        all = all && m_selected.contains(row.key);
    m_selected.clear();
    if (!all)
        for (const CodeSheetRow &row : rows)
            m_selected.insert(row.key);
    rebuild();
}

void CodeSheetPage::setBulkColumn(CodeSheetColumn column)
{
    if (!editable(column) || !columns().contains(column))
        return;
    m_bulkColumn = column;
    rebuild();
}

// Sends a copy of the ready rows, so later changes to the sheet do not affect what is being sent.
// The busy flag is set before the first suspension, which makes a second click return at once.
QCoro::Task<> CodeSheetPage::request()
{
    const QList<CodeSheetRow> sending = ready();
    if (sending.isEmpty() || m_busy)
        co_return;
    m_busy = true;
    rebuild();
    QPointer<CodeSheetPage> self = this;
    std::optional<CodeRowsOutcome> outcome;
    std::exception_ptr thrown;
    try {
        auto requesting = m_options.onRequest(sending);
        outcome = co_await requesting;
    } catch (...) {
        thrown = std::current_exception();
    }
    // The page may have been destroyed during the wait, so no member may be used before this test.
    if (!self)
        co_return;
    if (outcome) {
        const AppLocalizations &l10n = activeL10n();
        // Requested rows leave the selection and lose an earlier failure, so the bulk bar no
        // longer counts them and the status shows success.
        for (const QString &key : std::as_const(outcome->requested)) {
            m_requested.insert(key);
            m_selected.remove(key);
            m_failures.remove(key);
        }
        // A failure without details is stored as an empty text; the row still gets the error icon,
        // just without a tooltip.
        for (const auto &[key, failure] : std::as_const(outcome->failures))
            m_failures.insert(key, failure ? describeFailure(l10n, *failure) : QString());
        // Sending stopped part way: the rows that went through stay marked, the rest stay open.
        if (outcome->stopped)
            showFailureSnackBar(this, outcome->stopped);
    } else {
        showFailureSnackBar(this, thrown);
    }
    // The flag has to be cleared before close, which refuses to act while busy. The sheet closes
    // by itself only when an outcome arrived and no open row is left; after an exception it stays.
    m_busy = false;
    rebuild();
    if (outcome && open().isEmpty())
        close();
}

void CodeSheetPage::close()
{
    if (m_busy || !m_page)
        return;
    m_page->finish();
}

// Brings everything visible in line with the data and is called after each change of rows,
// selection or busy state. Pass false only when m_problems and m_codeCounts have already been
// updated, as set does through recheckCell.
void CodeSheetPage::rebuild(bool checkAll)
{
    const AppLocalizations &l10n = activeL10n();
    const QList<CodeSheetRow> openRows = open();
    if (checkAll) {
        m_codeCounts = CodeSheet::codeCounts(openRows);
        m_problems = rules().check(openRows);
    }
    // Requested rows are not checked, so each key in m_problems belongs to an open row: 10 open
    // rows with 3 entries leave 7 ready, however many cells of those 3 are wrong.
    const int readyCount = int(openRows.size()) - int(m_problems.size());
    std::map<CodeSheetColumn, int> missing;
    // Counts rows per column, so a row with two faulty cells adds to two chips.
    for (auto it = m_problems.cbegin(); it != m_problems.cend(); ++it)
        for (const auto &[column, problem] : it.value())
            ++missing[column];

    if (m_page && m_page->backButton())
        m_page->backButton()->setEnabled(!m_busy);
    m_requestButton->setText(m_busy ? QString() : l10n.importCodesAction(readyCount));
    m_requestButton->setIcon(themedIcon(m_busy ? IconSubject::hourglass : IconSubject::send, tokens().onPrimary));
    m_requestButton->setEnabled(readyCount > 0 && !m_busy);

    m_readyChip->setText(kReady.text(l10n) + QString::number(readyCount));
    m_requestedChip->setVisible(!m_requested.isEmpty());
    m_requestedChip->setText(kRequestedChip.text(l10n) + QString::number(m_requested.size()));
    // The "to fix" chips are made again only when what they say changes.
    QStringList chipTexts;
    QList<CodeSheetColumn> chipColumns;
    for (CodeSheetColumn column : columns()) {
        const auto found = missing.find(column);
        if (found == missing.end())
            continue;
        // A Latin label ("GPC brick") keeps its place at the start of an Arabic chip.
        const QString label = columnLabel(column, l10n);
        chipTexts.append((l10n.isEnglish() ? label : Formats::isolate(label)) + u": "_s + QString::number(found->second) +
                         kToFix.text(l10n));
        chipColumns.append(column);
    }
    QStringList shown;
    for (QPushButton *chip : std::as_const(m_chipButtons))
        shown.append(chip->text());
    // Picking rows through a chip changes no count, so the rebuild that follows leaves the clicked
    // button in place instead of deleting it during its own signal.
    if (shown != chipTexts) {
        qDeleteAll(m_chipButtons);
        m_chipButtons.clear();
        const J8Tokens &t = tokens();
        for (int i = 0; i < chipTexts.size(); ++i) {
            auto *chip = new QPushButton(chipTexts.at(i), m_chipRow);
            chip->setObjectName(u"fixChip"_s);
            chip->setProperty("variant", u"outlined"_s);
            chip->setAutoDefault(false);
            chip->setIcon(themedIcon(IconSubject::warning, t.warningInk));
            const CodeSheetColumn column = chipColumns.at(i);
            connect(chip, &QPushButton::clicked, this, [this, column] { pickMissing(column); });
            m_chipLayout->addWidget(chip);
            m_chipButtons.append(chip);
        }
    }

    m_selectedLabel->setText(l10n.sheetSelected(m_selected.size()));
    {
        const QSignalBlocker block(m_bulkBox);
        QList<int> wanted;
        for (CodeSheetColumn column : columns())
            if (editable(column))
                wanted.append(int(column));
        // The list is refilled only when the columns or, after a language change, their labels
        // differ.
        bool same = m_bulkBox->count() == wanted.size();
        for (int i = 0; same && i < wanted.size(); ++i)
            same = m_bulkBox->itemData(i).toInt() == wanted.at(i) &&
                   m_bulkBox->itemText(i) == columnLabel(CodeSheetColumn(wanted.at(i)), l10n);
        if (!same) {
            m_bulkBox->clear();
            for (int column : wanted)
                m_bulkBox->addItem(columnLabel(CodeSheetColumn(column), l10n), column);
        }
        // Searched by column and not by position: with locked codes the item code is missing from
        // the box and the English name moves up to index 0.
        m_bulkBox->setCurrentIndex(m_bulkBox->findData(int(m_bulkColumn)));
    }
    const bool ltrValue = leftToRight(m_bulkColumn);
    m_bulkField->setLayoutDirection(ltrValue ? Qt::LeftToRight : layoutDirection());
    m_bulkField->setFont(ltrValue ? AppTheme::mono(13) : font());
    m_apply->setText(l10n.sheetApply(m_selected.size()));
    m_apply->setEnabled(!m_selected.isEmpty() && !m_busy);
    m_gpcLink->setVisible(m_bulkColumn == CodeSheetColumn::parentCode);

    int picked = 0;
    for (const CodeSheetRow &row : openRows)
        picked += m_selected.contains(row.key) ? 1 : 0;
    // Testing for zero first gives an unchecked box when there is no open row, where both
    // comparisons would hold.
    m_grid->setHeaderState(picked == 0 ? Qt::Unchecked : (picked == openRows.size() ? Qt::Checked : Qt::PartiallyChecked));
    // The grid comes after the checks because binding the rows reads the problems, the selection
    // and the requested keys from the page.
    m_grid->relayout();
    Q_EMIT changed();
}

// In a compact window the hint is shorter and the horizontal bar appears only when needed; in a
// wider one it stays, so the height of the row area does not jump.
void CodeSheetPage::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const AppLocalizations &l10n = activeL10n();
    const QString hint = (WindowSize::of(this) == WindowSize::compact ? kHintShort : kHintLong).text(l10n);
    if (m_hint->text() != hint)
        m_hint->setText(hint);
    if (QScrollArea *area = horizontalArea())
        area->setHorizontalScrollBarPolicy(WindowSize::of(this) == WindowSize::compact ? Qt::ScrollBarAsNeeded
                                                                                        : Qt::ScrollBarAlwaysOn);
}

void CodeSheetPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_hint, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    styleLabel(m_selectedLabel, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
    styleLabel(m_readyChip, AppFonts::make(theme.families(TextRole::labelLarge), 13, 600), theme.tokens.successInk);
    styleLabel(m_requestedChip, AppFonts::make(theme.families(TextRole::labelLarge), 13, 600), theme.tokens.inkSoft);
    m_gpcLink->setIcon(themedIcon(IconSubject::openInNew, theme.tokens.primary));
    // rebuild keeps chips whose text is unchanged, so their icons must be recoloured here.
    for (QPushButton *chip : std::as_const(m_chipButtons))
        chip->setIcon(themedIcon(IconSubject::warning, theme.tokens.warningInk));
    m_grid->restyle();
    // Row backgrounds and status colours are chosen while binding, so a new theme reaches them
    // through this call.
    rebuild();
}

void CodeSheetPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_bulkField->setPlaceholderText(kValue.text(l10n));
    m_gpcLink->setText(kFindBrick.text(l10n));
    m_hint->setText((WindowSize::of(this) == WindowSize::compact ? kHintShort : kHintLong).text(l10n));
    m_grid->retext();
    rebuild();
}

// Opens the sheet over the view's window, waits until it is closed and returns the rows that were
// requested, in sheet order. Without a view the list is empty.
QCoro::Task<QList<CodeSheetRow>> showCodeSheet(QPointer<QWidget> view, AppServices &services,
                                               CodeSheetPage::Options options)
{
    if (!view)
        co_return QList<CodeSheetRow>();
    auto *sheet = new CodeSheetPage(services, std::move(options));
    QPointer<FullWindowPage> page = new FullWindowPage(view, sheet);
    sheet->attach(page);
    // The rows are collected when the window reports that it closed, because the sheet may be gone
    // once the wait ends. The shared list outlives it, and stays empty if the sheet is already
    // gone at that moment.
    auto result = std::make_shared<QList<CodeSheetRow>>();
    QPointer<CodeSheetPage> held = sheet;
    QObject::connect(page.data(), &FullWindowPage::closed, [held, result] {
        if (held)
            *result = held->requestedRows();
    });
    page->open();
    co_await untilClosed(page);
    QList<CodeSheetRow> rows = *result;
    co_return rows;
}

} // namespace ravlo
