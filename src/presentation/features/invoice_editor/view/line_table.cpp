/*
 * Shows invoice lines as a table whose rows expand in place into an editor, and as separate
 * compact cards. LinesTable keeps one LineRow per line id and, on each new editor state, first
 * matches the rows to the draft's order and then hands each row its line, its calculated amounts
 * and its open and error flags. Rows and cards remember what they last showed and skip the text
 * work when nothing changed. Clicks travel upward as signals carrying the line id, except removal,
 * which a row sends straight to the controller.
 */
#include "presentation/features/invoice_editor/view/line_table.h"

#include "domain/entities/code_tables.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/view/line_editor.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTransform>

namespace ravlo {

namespace {

constexpr Tx itemHead{u"Item", u"الصنف"};
constexpr Tx quantityHead{u"Qty × price", u"الكمية × السعر"};
constexpr Tx totalHead{u"Line total", u"إجمالي البند"};
constexpr Tx editingText{u"Editing", u"قيد التعديل"};
constexpr Tx rowDuplicateText{u"Duplicate", u"تكرار"};
constexpr Tx rowRemoveText{u"Remove line", u"حذف البند"};
constexpr Tx netLabel{u"Net ", u"الصافي "};
constexpr Tx taxText{u" · tax ", u" · الضريبة "};
constexpr Tx expandedText{u"Expanded", u"موسّع"};
constexpr Tx collapsedText{u"Collapsed", u"مطوي"};

QLabel *plainLabel(QWidget *parent)
{
    // Descriptions and codes are typed by users, so plain text keeps Qt from reading markup into
    // them.
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Sets a one-line label's text, cut with an ellipsis to its width (the full text as tooltip).
void setElided(QLabel *label, const QString &text)
{
    // The complete text is stored on the label because the visible one may already be cut; a later
    // resize has to start again from the whole text.
    label->setProperty("fullText", text);
    const int width = label->width();
    // A label of 20 px or less is treated as not laid out yet and gets the whole text; the resize
    // event that follows cuts it to the real width.
    const QString shown = width > 20 ? label->fontMetrics().elidedText(text, Qt::ElideRight, width) : text;
    if (label->text() != shown)
        label->setText(shown);
}

// Keeps elided labels cut to their current width.
class ElideOnResize final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            // The cast is unchecked, so this filter may be installed on labels only.
            auto *label = static_cast<QLabel *>(watched);
            setElided(label, label->property("fullText").toString());
        }
        // Returning false lets the label handle the event as well.
        return false;
    }
};

// The ignored width policy stops a long text from widening its row, and the label takes whatever
// width the layout gives it. The filter is a child of the label and is deleted with it.
void elide(QLabel *label)
{
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->installEventFilter(new ElideOnResize(label));
}

QString fullText(const QLabel *label)
{
    // Falls back to the visible text for a label that setElided has never touched.
    const QVariant full = label->property("fullText");
    return full.isValid() ? full.toString() : label->text();
}

Decimal taxSum(const CalculatedLine &line)
{
    Decimal sum(0);
    for (const CalculatedTax &tax : line.taxes)
        sum = sum + tax.amount;
    return sum;
}

const CodeTables &tablesOf(const EditorScope &scope)
{
    return *scope.services.container().read(scope.services.root.codeTablesProvider);
}

} // namespace

// Collects the ids of lines that have at least one error the state currently shows; warnings and
// errors not yet shown don't count. LineRow expands for these lines even if the user has not
// opened them.
QSet<QString> linesWithVisibleErrors(const EditorState &state)
{
    static const QString prefix = QStringLiteral("lines.");
    QSet<QString> ids;
    for (const ValidationIssue &issue : state.issues) {
        if (issue.severity != IssueSeverity::error || !issue.path.startsWith(prefix) || !state.isShown(issue))
            continue;
        // For "lines.ab.unitPrice" the prefix is 6 long and the next dot is at 8, so mid(6, 2)
        // gives "ab". A path without a second dot, such as "lines.ab", takes the rest of the
        // string through the length -1.
        const qsizetype dot = issue.path.indexOf(QLatin1Char('.'), prefix.size());
        ids.insert(issue.path.mid(prefix.size(), dot < 0 ? -1 : dot - prefix.size()));
    }
    return ids;
}

LineActions::LineActions(QWidget *parent) : ThemedWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 6, 0, 14, 8);
    row->setSpacing(8);
    m_duplicate = new QPushButton(this);
    m_remove = new QPushButton(this);
    for (QPushButton *b : {m_duplicate, m_remove}) {
        b->setProperty("variant", QStringLiteral("text"));
        b->setIconSize({18, 18});
        row->addWidget(b);
    }
    row->addStretch(1);
    m_net = plainLabel(this);
    m_net->setContentsMargins(0, 8, 0, 8);
    row->addWidget(m_net);
    connect(m_duplicate, &QPushButton::clicked, this, &LineActions::duplicateRequested);
    connect(m_remove, &QPushButton::clicked, this, &LineActions::removeRequested);
    // Both calls use the child widgets, so they come after everything has been created.
    refreshTheme();
    retranslate();
}

void LineActions::setLine(const EditorScope &scope, const LineDraft &, const std::optional<CalculatedLine> &calculated)
{
    // Stored first because retranslate builds the net text from this member. Keeping it also lets
    // a language change rebuild the text without a new setLine call.
    m_calculated = calculated;
    m_duplicate->setEnabled(!scope.state.readOnly);
    m_remove->setEnabled(!scope.state.readOnly);
    retranslate();
}

QString LineActions::netText() const
{
    // isVisibleTo asks whether the label itself is hidden inside this widget, so the answer holds
    // even while the window is not on screen. Without a calculation the result is empty.
    return m_net->isVisibleTo(this) ? m_net->text() : QString();
}

void LineActions::refreshTheme()
{
    const J8Tokens &t = tokens();
    m_duplicate->setIcon(themedIcon(IconSubject::copy, t.primary));
    m_remove->setIcon(themedIcon(IconSubject::deleteOutline, t.dangerInk));
    m_remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(t.dangerInk.name()));
    styleLabel(m_net, themeFor(this).font(TextRole::bodySmall), t.inkMuted);
}

void LineActions::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_duplicate->setText(rowDuplicateText.text(l10n));
    m_remove->setText(rowRemoveText.text(l10n));
    // With no calculation the label is hidden instead of showing a zero or an outdated amount.
    m_net->setVisible(m_calculated.has_value());
    if (m_calculated)
        m_net->setText(netLabel.text(l10n) + Formats::moneyAmount(m_calculated->netTotal) + taxText.text(l10n) +
                       Formats::moneyAmount(taxSum(*m_calculated)));
}

// Builds the clickable top of a row as fixed cells around one stretching item column. The widths
// 22, 120 and 104 and the gaps between them are repeated in LinesTable's head, so a change here
// needs the same change there or the columns no longer line up.
LineRowHeader::LineRowHeader(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    number = plainLabel(this);
    number->setFixedWidth(22);
    title = plainLabel(this);
    subtitle = plainLabel(this);
    elide(title);
    elide(subtitle);
    quantityPrice = plainLabel(this);
    // elide sets an ignored size policy, so the fixed policy below has to be set after this call.
    elide(quantityPrice);
    // A fixed cell: an ignored size hint would leave its width out of the row's share-out.
    quantityPrice->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    quantityPrice->setFixedWidth(120);
    total = plainLabel(this);
    total->setFixedWidth(104);
    total->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    expand = plainLabel(this);
    expand->setFixedSize(28, 20);
    expand->setAlignment(Qt::AlignCenter);
    // The item column takes what the fixed cells leave, however long its texts.
    auto *itemBox = new QWidget(this);
    itemBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *item = new QVBoxLayout(itemBox);
    item->setContentsMargins(0, 0, 0, 0);
    item->setSpacing(0);
    title->setParent(itemBox);
    subtitle->setParent(itemBox);
    item->addWidget(title);
    item->addWidget(subtitle);
    row->addWidget(number);
    row->addSpacing(12);
    row->addWidget(itemBox, 1);
    row->addSpacing(12);
    row->addWidget(quantityPrice);
    row->addSpacing(12);
    row->addWidget(total);
    row->addSpacing(8);
    row->addWidget(expand);
}

// QAbstractButton leaves paintEvent pure virtual, so it has to be defined even though nothing is
// drawn.
void LineRowHeader::paintEvent(QPaintEvent *)
{
    // The row paints the background; the labels draw the cells.
}

// Uses two nested layouts: the outer one gives the margin around the frame, the inner one stacks
// the header and, after the first expansion, the editor and its actions. The editor is not built
// here, which keeps long invoices cheap to show.
LineRow::LineRow(QWidget *parent) : ThemedWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_inner = new QVBoxLayout;
    m_inner->setContentsMargins(0, 0, 0, 0);
    m_inner->setSpacing(0);
    m_header = new LineRowHeader(this);
    m_inner->addWidget(m_header);
    m_layout->addLayout(m_inner);
    connect(m_header, &QAbstractButton::clicked, this, &LineRow::toggled);
    restyle();
}

void LineRow::setLine(const EditorScope &scope, const LineDraft &line, const std::optional<CalculatedLine> &calculated,
                      int index, bool open, bool errors, bool last)
{
    // A line with visible errors stays expanded even when it is not the open one, so its faulty
    // inputs can be seen.
    const bool expanded = open || errors;
    const bool shapeChanged = expanded != m_expanded || errors != m_errors || last != m_last;
    // The language is part of the comparison because the same draft gives different texts after a
    // language switch.
    const bool same = !shapeChanged && m_line && *m_line == line && m_calculated == calculated && m_index == index &&
                      m_language == Formats::language();
    m_expanded = expanded;
    m_errors = errors;
    m_last = last;
    if (!same) {
        m_line = line;
        m_calculated = calculated;
        m_index = index;
        m_language = Formats::language();
        const LineSummary summary = LineSummary::of(scope.l10n, tablesOf(scope), line);
        m_header->number->setText(QString::number(index + 1));
        setElided(m_header->title, summary.title);
        QStringList sub;
        if (!line.itemCode.isEmpty())
            sub << Formats::ltr(line.itemCode);
        // While expanded, the editor below already shows the details, so the subtitle carries a
        // short editing note instead.
        const QString rest = expanded ? editingText.text(scope.l10n) : summary.details;
        if (!rest.isEmpty())
            sub << rest;
        setElided(m_header->subtitle, Formats::join(sub));
        setElided(m_header->quantityPrice, summary.quantityPrice);
        m_header->total->setText(calculated ? Formats::moneyAmount(calculated->total) : Formats::none());
        m_header->setAccessibleName(summary.title);
        m_header->setAccessibleDescription((expanded ? expandedText : collapsedText).text(scope.l10n));
    }
    // Runs after the three flags are stored, since restyle, refreshTheme and paintEvent read them.
    if (shapeChanged)
        restyle();
    // Built on the first expansion and then kept; collapsing merely hides it, so opening the row
    // again reuses the same inputs.
    if (expanded && !m_editor) {
        m_editor = new LineEditor(false, this);
        m_editor->setContentsMargins(14, 12, 14, 4);
        m_inner->addWidget(m_editor);
        m_actions = new LineActions(this);
        m_inner->addWidget(m_actions);
        connect(m_actions, &LineActions::duplicateRequested, this, &LineRow::duplicateRequested);
        // Goes through m_remove, which is replaced on every expanded setLine, so the connection is
        // made once yet acts on the current line and controller.
        connect(m_actions, &LineActions::removeRequested, this, [this] {
            if (m_remove)
                m_remove();
        });
    }
    if (m_editor) {
        m_editor->setVisible(expanded);
        m_actions->setVisible(expanded);
        if (expanded) {
            // Called even when the texts are unchanged, because the scope can differ while the
            // line stays equal, for example when the state becomes read-only.
            m_editor->setLine(scope, line, calculated);
            m_actions->setLine(scope, line, calculated);
            // Holds the controller weakly: the row does not keep it alive, and a click after it is
            // gone does nothing. The id is copied, as the line reference ends with this call.
            m_remove = [id = line.id, weak = std::weak_ptr<InvoiceEditorController>(scope.controller())] {
                if (auto c = weak.lock())
                    c->removeLine(id);
            };
        }
    }
}

// Switches the margins between the two shapes. Expanded, 8 outside plus 8 inside the header equals
// the 16 of a collapsed header, so the cells don't shift sideways when a row opens.
void LineRow::restyle()
{
    if (m_expanded) {
        m_layout->setContentsMargins(8, 8, 8, 8);
        m_header->layout()->setContentsMargins(8, 10, 8, 10);
    } else {
        // The 1 px at the bottom makes room for the separator that paintEvent draws; the last row
        // has neither.
        m_layout->setContentsMargins(0, 0, 0, m_last ? 0 : 1);
        m_header->layout()->setContentsMargins(16, 10, 16, 10);
    }
    refreshTheme();
    update();
}

void LineRow::refreshTheme()
{
    const J8Tokens &t = tokens();
    const AppTheme theme = themeFor(this);
    QFont numberFont = theme.font(TextRole::bodyMedium);
    numberFont.setPixelSize(13); // 13.5 px in the design; pixel sizes are whole
    styleLabel(m_header->number, numberFont, m_errors ? t.dangerInk : t.inkMuted);
    QFont titleFont = theme.font(TextRole::bodyMedium);
    titleFont.setWeight(m_expanded ? QFont::DemiBold : QFont::Medium);
    styleLabel(m_header->title, titleFont, t.ink);
    QFont small = theme.font(TextRole::bodySmall);
    small.setPixelSize(12);
    styleLabel(m_header->subtitle, small, t.inkMuted);
    styleLabel(m_header->quantityPrice, theme.font(TextRole::bodyMedium), t.inkSoft);
    QFont totalFont = theme.font(TextRole::bodyMedium);
    totalFont.setWeight(QFont::DemiBold);
    styleLabel(m_header->total, totalFont, t.ink);
    QPixmap icon = themedIcon(IconSubject::expandMore, t.inkMuted).pixmap(20, 20);
    // One icon serves both states; half a turn marks the expanded one.
    if (m_expanded)
        icon = icon.transformed(QTransform().rotate(180));
    m_header->expand->setPixmap(icon);
}

void LineRow::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A collapsed row paints its separator at most and lets the table's background show through.
    if (!m_expanded) {
        if (!m_last) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.line);
            p.drawRect(QRect(0, height() - 1, width(), 1));
        }
        return;
    }
    // The inset of 8 equals the outer layout margin from restyle, so the frame encloses exactly
    // the header, editor and actions.
    const QRectF frame = QRectF(rect()).adjusted(8, 8, -8, -8);
    const QColor strong = m_errors ? t.dangerInk : t.primary;
    QColor ring = m_errors ? t.dangerSoft : t.accentSoft;
    p.setPen(QPen(ring, 4));
    p.setBrush(Qt::NoBrush);
    // A pen of 4 is centred on its path, so moving the path out by 2 puts the ring from 0 to 4 px
    // outside the frame, within the 8 px margin. The radius grows from 14 to 16 to stay parallel.
    p.drawRoundedRect(frame.adjusted(-2, -2, 2, 2), 16, 16);
    QPainterPath clip;
    clip.addRoundedRect(frame, 14, 14);
    p.fillPath(clip, t.surface);
    p.save();
    p.setClipPath(clip);
    // The clip keeps the header band inside the rounded corners. QRect::bottom() is the last pixel
    // row, so the + 1 gives the edge below it.
    p.fillRect(QRectF(frame.left(), frame.top(), frame.width(), m_header->geometry().bottom() + 1 - frame.top()),
               t.surfaceAlt);
    p.restore();
    // The border comes last; drawn earlier, the fills would cover its inner half.
    p.setPen(QPen(strong, 1.5));
    p.drawRoundedRect(frame, 14, 14);
}

LinesTable::LinesTable(QWidget *parent) : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // Leaves 1 px on each side for the border that paintEvent draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_header = new QWidget(this);
    m_header->setAccessibleName(QString());
    auto *head = new QHBoxLayout(m_header);
    head->setContentsMargins(16, 8, 16, 8);
    head->setSpacing(0);
    m_numberHead = plainLabel(m_header);
    m_numberHead->setText(QStringLiteral("#"));
    m_numberHead->setFixedWidth(22);
    m_itemHead = plainLabel(m_header);
    m_quantityHead = plainLabel(m_header);
    m_quantityHead->setFixedWidth(120);
    m_totalHead = plainLabel(m_header);
    m_totalHead->setFixedWidth(104);
    m_totalHead->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    head->addWidget(m_numberHead);
    head->addSpacing(12);
    head->addWidget(m_itemHead, 1);
    head->addSpacing(12);
    head->addWidget(m_quantityHead);
    head->addSpacing(12);
    head->addWidget(m_totalHead);
    // Stands in for the gap of 8 and the expand cell of 28 at the end of each row, which have no
    // heading.
    head->addSpacing(8 + 28);
    layout->addWidget(m_header);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(0);
    layout->addLayout(m_rowsLayout);
    refreshTheme();
    retranslate();
}

// Rows are stored by id, so the draft order has to come from m_order.
QList<LineRow *> LinesTable::rows() const
{
    QList<LineRow *> rows;
    for (const QString &id : m_order)
        rows << m_rows.value(id);
    return rows;
}

// Works in two steps: rows are created, dropped or moved when the sequence of ids has changed,
// then each row gets its data. Typing in a line leaves the ids alone and skips the first step, so
// the editor in use keeps its widget.
void LinesTable::setLines(const EditorScope &scope, const std::optional<QString> &openLine,
                          const QSet<QString> &errorLines)
{
    const QList<LineDraft> &lines = scope.state.draft.lines;
    QStringList order;
    order.reserve(lines.size());
    for (const LineDraft &line : lines)
        order << line.id;
    if (order != m_order) {
        // Rows of removed lines go; new lines get a row; the rest keep theirs, in draft order.
        const QSet<QString> present(order.begin(), order.end());
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (!present.contains(it.key())) {
                // Later: the row may be the one whose button removed its line.
                m_rowsLayout->removeWidget(it.value());
                // deleteLater waits for the event loop, so the row is hidden now to keep it from
                // showing until then.
                it.value()->hide();
                it.value()->deleteLater();
                // erase returns the next entry; the old iterator is no longer valid.
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
        for (int i = 0; i < order.size(); ++i) {
            const QString &id = order.at(i);
            LineRow *row = m_rows.value(id);
            if (!row) {
                row = new LineRow(this);
                m_rows.insert(id, row);
                // The id is captured by value, since the reference points into the local order
                // list.
                connect(row, &LineRow::toggled, this, [this, id] { Q_EMIT toggleRequested(id); });
                connect(row, &LineRow::duplicateRequested, this, [this, id] { Q_EMIT duplicateRequested(id); });
            }
            // After step i, positions 0 to i hold the right rows. Going from a, b, c to c, a, b
            // moves c to the front, and a and b are then already in place, so a single row moves.
            // A new row has index -1 and is inserted the same way.
            if (m_rowsLayout->indexOf(row) != i) {
                m_rowsLayout->removeWidget(row);
                m_rowsLayout->insertWidget(i, row);
            }
        }
        m_order = order;
    }
    const CalculatedInvoice &calc = scope.state.calc;
    // The calculation holds the lines in the draft's order: index by position when the ids agree.
    const bool aligned = calc.lines.size() == lines.size();
    for (int i = 0; i < lines.size(); ++i) {
        const LineDraft &line = lines.at(i);
        std::optional<CalculatedLine> calculated;
        // Even with equal sizes the id is checked, as the calculation may belong to another order
        // of lines. Otherwise the line is looked up by id.
        if (aligned && calc.lines.at(i).lineId == line.id)
            calculated = calc.lines.at(i);
        else
            calculated = calc.line(line.id);
        // The step above has given each id in the draft a row, so the lookup finds one. An empty
        // openLine compares unequal to any id, which leaves no row open.
        m_rows.value(line.id)->setLine(scope, line, calculated, i, openLine == line.id, errorLines.contains(line.id),
                                       i == lines.size() - 1);
    }
}

void LinesTable::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The half-pixel inset puts the 1 px pen on pixel centres, so the straight edges stay sharp
    // with antialiasing.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    clip.addRoundedRect(box, 12, 12);
    p.fillPath(clip, t.surface);
    p.save();
    p.setClipPath(clip);
    // Fills the band behind the column heads; the clip rounds its upper corners to match the
    // border.
    p.fillRect(QRect(0, 0, width(), m_header->geometry().bottom() + 1), t.surfaceAlt);
    p.restore();
    p.setPen(QPen(t.line, 1));
    p.drawRoundedRect(box, 12, 12);
}

void LinesTable::refreshTheme()
{
    const J8Tokens &t = tokens();
    QFont font = themeFor(this).font(TextRole::labelMedium);
    font.setWeight(QFont::Medium);
    for (QLabel *l : {m_numberHead, m_itemHead, m_quantityHead, m_totalHead})
        styleLabel(l, font, t.inkMuted);
}

// The "#" head is the same in both languages and is set once in the constructor.
void LinesTable::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_itemHead->setText(itemHead.text(l10n));
    m_quantityHead->setText(quantityHead.text(l10n));
    m_totalHead->setText(totalHead.text(l10n));
}

LineCard::LineCard(QWidget *parent) : ThemedWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    m_title = plainLabel(this);
    // The title gives way when space is short; the total keeps its natural width beside it.
    elide(m_title);
    m_total = plainLabel(this);
    first->addWidget(m_title, 1);
    first->addWidget(m_total);
    layout->addLayout(first);
    m_detail = plainLabel(this);
    m_detail->setWordWrap(true);
    layout->addWidget(m_detail);
    refreshTheme();
}

void LineCard::setLine(const EditorScope &scope, const LineDraft &line, const std::optional<CalculatedLine> &calculated,
                       bool open, bool errors)
{
    // Compared and applied before the early return below, because the open and error flags change
    // the border and colours even when the line's texts stay the same.
    const bool restyle = open != m_open || errors != m_errors;
    m_open = open;
    m_errors = errors;
    if (restyle) {
        refreshTheme();
        update();
    }
    // The texts depend on the line, its calculation and the language; if these match the last
    // call, there is nothing to rebuild.
    if (m_line && *m_line == line && m_calculated == calculated && m_language == Formats::language())
        return;
    m_line = line;
    m_calculated = calculated;
    m_language = Formats::language();
    const LineSummary summary = LineSummary::of(scope.l10n, tablesOf(scope), line);
    setElided(m_title, summary.title);
    m_total->setText(calculated ? Formats::moneyAmount(calculated->total) : Formats::none());
    QStringList detail{summary.quantityPrice};
    // A missing or zero discount is left out. A rate of 5 appears as the minus sign followed by
    // "5%".
    if (line.discountRate && !line.discountRate->isZero())
        detail << QStringLiteral("\u2212") + percentText(*line.discountRate);
    if (!summary.taxes.isEmpty())
        detail << summary.taxes;
    m_detail->setText(Formats::join(detail));
    setAccessibleName(summary.title);
}

QString LineCard::titleText() const
{
    // Gives the whole title, not the shortened one the label may be showing.
    return fullText(m_title);
}

QString LineCard::totalText() const
{
    return m_total->text();
}

QString LineCard::detailText() const
{
    return m_detail->text();
}

void LineCard::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = m_errors || m_open ? 1.5 : 1;
    // An error outranks the open state, so a card with both gets the danger colour.
    const QColor border = m_errors ? t.dangerInk : m_open ? t.primary : t.line;
    p.setPen(QPen(border, stroke));
    p.setBrush(t.surface);
    // Moves the path in by half the pen width, 0.75 for a stroke of 1.5, so the border isn't cut
    // off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), 14, 14);
}

void LineCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the card cancels the tap, as with an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void LineCard::refreshTheme()
{
    const J8Tokens &t = tokens();
    const AppTheme theme = themeFor(this);
    const QFont title = theme.font(TextRole::titleSmall);
    styleLabel(m_title, title, t.ink);
    styleLabel(m_total, title, t.ink);
    QFont detail = theme.font(TextRole::bodySmall);
    detail.setPixelSize(13);
    styleLabel(m_detail, detail, m_errors ? t.dangerInk : t.inkMuted);
    // Limits the wrapped detail to two lines: a line spacing of 16 gives 16 * 2 + 2 = 34 px. It
    // depends on the font, so it is worked out again with each theme refresh.
    m_detail->setMaximumHeight(QFontMetrics(detail).lineSpacing() * 2 + 2);
}

} // namespace ravlo
