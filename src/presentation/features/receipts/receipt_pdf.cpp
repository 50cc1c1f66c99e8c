/*
 * Builds the PDF of a receipt, either as A4 pages or as one long page for an 80 mm roll.
 * receiptPdfInput() parses the receipt's JSON and looks up the tax names in advance;
 * buildReceiptPdf() then loads the fonts and paints on a worker thread. ReceiptLayout turns the
 * input into Element objects, which are first measured by height() and then drawn by paint() at
 * the same width, and the free function paint() sizes or breaks the pages from those heights. The
 * finished bytes go through withAuthor(). The loaded font families are kept between calls under
 * g_fontsMutex.
 */
#include "presentation/features/receipts/receipt_pdf.h"

#include "core/errors/failure.h"
#include "data/backup/worker_task.h"
#include "l10n/tx.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/features/receipts/receipt_qr.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace ravlo {

namespace {

constexpr Tx tTaxRegNo{u"Tax reg. no.", u"رقم التسجيل الضريبي"};
constexpr Tx tPos{u"POS", u"نقطة البيع"};
constexpr Tx tBranch{u"Branch", u"الفرع"};
constexpr Tx tActivity{u"Activity", u"النشاط"};
constexpr Tx tReceiptNo{u"Receipt no.", u"رقم الإيصال"};
constexpr Tx tDate{u"Date", u"التاريخ"};
constexpr Tx tOrder{u"Order / table", u"الطلب / الطاولة"};
constexpr Tx tCustomer{u"Customer", u"العميل"};
// The default label of the buyer's number; receiptPdfInput() replaces it with one of the next two
// for a business or a foreign buyer.
constexpr Tx tNationalId{u"National ID", u"الرقم القومي"};
constexpr Tx tRin{u"Registration number (RIN)", u"رقم التسجيل الضريبي"};
constexpr Tx tForeignId{u"Foreign tax ID", u"الرقم الضريبي الأجنبي"};
constexpr Tx tMobile{u"Mobile", u"رقم المحمول"};
constexpr Tx tPaymentRef{u"Payment reference", u"مرجع الدفع"};
constexpr Tx tReturnOf{u"Return of receipt", u"مرتجع للإيصال"};
constexpr Tx tReplaces{u"Replaces receipt", u"بديل للإيصال"};
constexpr Tx tItem{u"Item", u"الصنف"};
constexpr Tx tQty{u"Qty", u"الكمية"};
constexpr Tx tUnitPrice{u"Unit price", u"سعر الوحدة"};
constexpr Tx tTaxes{u"Taxes", u"الضرائب"};
constexpr Tx tTotal{u"Total", u"الإجمالي"};
constexpr Tx tDiscounts{u"Discounts", u"الخصومات"};
constexpr Tx tItemsDiscount{u"Items discount", u"خصم الأصناف"};
constexpr Tx tSalesTotal{u"Sales total", u"إجمالي المبيعات"};
constexpr Tx tNet{u"Net amount", u"الصافي"};
constexpr Tx tExtraDiscount{u"Extra discount", u"خصم إضافي"};
constexpr Tx tRate{u"Exchange rate (EGP)", u"سعر الصرف (ج.م)"};
constexpr Tx tPayment{u"Payment method", u"طريقة الدفع"};
constexpr Tx tScan{u"Scan to verify this receipt on the ETA portal",
                   u"امسح الرمز للتحقق من الإيصال على بوابة مصلحة الضرائب"};
constexpr Tx tUuid{u"Receipt UUID", u"معرّف الإيصال"};
constexpr Tx tSalesReceipt{u"Sales receipt", u"إيصال بيع"};
constexpr Tx tReturnReceipt{u"Return receipt", u"إيصال مرتجع"};
constexpr Tx tReturnNoRef{u"Return receipt (no reference)", u"إيصال مرتجع بدون مرجع"};

const QString kCreator = QStringLiteral("J8 E-Invoicing");

// Device units per point: the writer runs at 720 dpi.
constexpr int kDpi = 720;
// Ten device units to a point (720 / 72). Elements that take a length in points multiply it by k
// once, in their constructor; the widths and positions passed to height() and paint() are device
// units already.
constexpr qreal k = kDpi / 72.0;

// Points for a roll 80 mm wide: 80 / 25.4 × 72 = 226.77. The margin is 5 mm, or 14.17 points.
constexpr qreal kRollWidth = 226.7716535433071;
constexpr qreal kRollMargin = 14.173228346456694;
// A4 in points, from 210 × 297 mm, with margins of 16 mm at the sides and 14 mm at the top and
// bottom.
constexpr qreal kA4Width = 595.275590551181;
constexpr qreal kA4Height = 841.8897637795275;
constexpr qreal kA4Side = 45.35433070866142;
constexpr qreal kA4TopBottom = 39.68503937007874;
const QColor kGrey = QColor::fromRgba(0xFF616161);
const QColor kLine = QColor::fromRgba(0xFFE0E0E0);

// ---- numbers, with the English symbols in both languages

QString grouped(const std::string &plain)
{
    QString text = QString::fromLatin1(plain);
    // The sign is set aside so that the grouping counts digits only; with it in place, -123456
    // would turn into -,123,456.
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point);
    // Going from right to left keeps the positions still to come valid after an insertion. For
    // 1234567 the commas go in at 4 and then at 1, giving 1,234,567; with three digits i starts at
    // 0 and nothing is inserted.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + fraction;
}

QString money(const Decimal &v)
{
    // Two decimals even for whole amounts: 1234.5 prints as 1,234.50.
    return grouped(v.toFixed(2));
}

QString quantity(const Decimal &v)
{
    const Decimal r = v.rounded(5);
    // Tested after the rounding, so a tiny value such as 0.000001 prints as 0 as well.
    if (r.isZero())
        return QStringLiteral("0");
    std::string plain = r.toPlainString();
    // Without a point the zeros are part of the number, so 100 keeps them; 2.50000 is cut to 2.5.
    if (plain.find('.') != std::string::npos) {
        while (plain.back() == '0')
            plain.pop_back();
        if (plain.back() == '.')
            plain.pop_back();
    }
    return grouped(plain);
}

bool hasArabicOrSupplementLetter(const QString &text)
{
    // One character from the two Arabic ranges is enough, so a Latin name with a single Arabic
    // word counts as Arabic text and runs right to left.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F))
            return true;
    }
    return false;
}

QString localDate(const std::optional<DateTime> &time)
{
    if (!time)
        return {};
    // Converted to the local time zone of the machine that builds the PDF. The fields are padded
    // with zeros, so month 3 prints as 03.
    const auto f = time->toLocal().fields();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'))
        .arg(f.hour, 2, 10, QLatin1Char('0'))
        .arg(f.minute, 2, 10, QLatin1Char('0'));
}

// ---- layout elements, measured and painted in device units

struct Style
{
    // In points, as QFont takes them, so it is not multiplied by k.
    qreal size = 10;
    bool bold = false;
    QColor color = Qt::black;
};

// What the elements share about the target: the device that fonts are measured for, the font
// families and the page's direction. Row, Wrap, Pair, Qr and AtEnd keep a reference to it, so a
// Page has to outlive the elements built on it.
struct Page
{
    QPaintDevice *device;
    QStringList families;
    bool arabic;

    QFont font(const Style &style) const
    {
        QFont f;
        // The whole list is given because Qt turns to the next family for a character that the
        // first one lacks, such as an Arabic letter in a Latin font.
        f.setFamilies(families);
        f.setPointSizeF(style.size);
        f.setBold(style.bold);
        f.setKerning(true);
        return f;
    }
};

// The contract of the layout: height(width) is the space below y that paint() takes up at that
// same width. Containers stack and break by this number alone, so an element that draws lower than
// it reports runs into the next one. height() is not const because Text lays itself out on demand.
class Element
{
public:
    virtual ~Element() = default;
    virtual qreal height(qreal width) = 0;
    virtual void paint(QPainter &painter, qreal x, qreal y, qreal width) = 0;
};
using Elements = std::vector<std::unique_ptr<Element>>;

// Logical sides: start is the left on an English page and the right on an Arabic one.
enum class Align { start, end, centre };

// One text, wrapped within the width. A text in the page's script takes the page's direction
// and the logical alignment; one in the other script keeps its own direction and stands on the
// physical side that the alignment means on this page.
class Text final : public Element
{
public:
    Text(const Page &page, QString text, Style style, Align align = Align::start)
        : m_style(style), m_layout(std::move(text), page.font(style), page.device)
    {
        const QString &t = m_layout.text();
        const bool arabicText = hasArabicOrSupplementLetter(t);
        QTextOption option;
        // Breaking anywhere is the fallback for text without word boundaries, so that a long
        // identifier still stays within a narrow roll.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // A text in the page's script runs in the page's direction, one in the other script in
        // its own; either way start is the page's start side (right on an Arabic page). Lines
        // are placed by hand on that side.
        option.setTextDirection(arabicText ? Qt::RightToLeft : Qt::LeftToRight);
        if (arabicText == page.arabic)
            option.setTextDirection(page.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        // A fixed left alignment keeps Qt from moving lines by the text's direction; layout()
        // works out the x of a line itself.
        option.setAlignment(Qt::AlignAbsolute | Qt::AlignLeft);
        // The comparison yields the physical side in one step. Start on an Arabic page and end on
        // an English page both give true and stand on the right; the other two combinations stand
        // on the left.
        if (align == Align::centre)
            m_side = Side::centre;
        else
            m_side = (align == Align::start) == page.arabic ? Side::right : Side::left;
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
    }

    qreal naturalWidth()
    {
        // A width that no real text reaches, so lines break only where the text itself breaks
        // them.
        layout(1e9);
        qreal widest = 0;
        for (int i = 0; i < m_layout.lineCount(); ++i)
            widest = std::max(widest, m_layout.lineAt(i).naturalTextWidth());
        // Marks the layout as stale, so the next height() or paint() breaks the lines for its own
        // width.
        m_width = -1;
        // Rounded up with one unit to spare, so that the text does not wrap when it is later given
        // exactly this width.
        return std::ceil(widest) + 1;
    }

    qreal height(qreal width) override
    {
        layout(width);
        return m_height;
    }

    void paint(QPainter &painter, qreal x, qreal y, qreal width) override
    {
        layout(width);
        painter.setPen(m_style.color);
        m_layout.draw(&painter, QPointF(x, y));
    }

    // The ascent of the first line at that width.
    qreal firstAscent(qreal width)
    {
        layout(width);
        return m_layout.lineCount() > 0 ? m_layout.lineAt(0).ascent() : 0;
    }

private:
    void layout(qreal width)
    {
        // Containers ask for the same height several times, while measuring and again while
        // painting, so lines are broken anew only when the width changes.
        if (width == m_width)
            return;
        m_width = width;
        m_layout.beginLayout();
        qreal y = 0;
        for (;;) {
            QTextLine line = m_layout.createLine();
            // An invalid line means the text is used up.
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // The room left beside the line decides its place: at a width of 1000, a line of 700
            // starts at 300 on the right, at 150 in the centre and at 0 on the left.
            const qreal free = std::max<qreal>(0, width - line.naturalTextWidth());
            const qreal x = m_side == Side::right ? free : m_side == Side::centre ? free / 2 : 0;
            line.setPosition(QPointF(x, y));
            y += line.height();
        }
        m_layout.endLayout();
        m_height = y;
    }

    enum class Side { left, right, centre };
    Style m_style;
    Side m_side = Side::left;
    QTextLayout m_layout;
    qreal m_width = -1;
    qreal m_height = 0;
};

class Gap final : public Element
{
public:
    explicit Gap(qreal points) : m_height(points * k) {}
    qreal height(qreal) override { return m_height; }
    void paint(QPainter &, qreal, qreal, qreal) override {}

private:
    qreal m_height;
};

class Column final : public Element
{
public:
    Column() = default;
    explicit Column(Elements children) : m_children(std::move(children)) {}
    void add(std::unique_ptr<Element> e) { m_children.push_back(std::move(e)); }
    bool empty() const { return m_children.empty(); }

    qreal height(qreal width) override
    {
        qreal h = 0;
        for (auto &child : m_children)
            h += child->height(width);
        return h;
    }
    void paint(QPainter &painter, qreal x, qreal y, qreal width) override
    {
        // Moves down by the reported height of the child just painted, so the children land where
        // height() assumed them.
        for (auto &child : m_children) {
            child->paint(painter, x, y, width);
            y += child->height(width);
        }
    }

private:
    Elements m_children;
};

// Space above and below, and an optional line under it.
class Padded final : public Element
{
public:
    Padded(std::unique_ptr<Element> child, qreal above, qreal below, qreal border = 0, QColor color = Qt::black)
        : m_child(std::move(child)), m_above(above * k), m_below(below * k), m_border(border * k), m_color(color)
    {
    }
    qreal height(qreal width) override { return m_above + m_child->height(width) + m_below + m_border; }
    void paint(QPainter &painter, qreal x, qreal y, qreal width) override
    {
        m_child->paint(painter, x, y + m_above, width);
        if (m_border > 0) {
            // The line lies in the last part of the reported height, below the padding, so the
            // next block does not cover it.
            const qreal bottom = y + height(width) - m_border;
            painter.fillRect(QRectF(x, bottom, width, m_border), m_color);
        }
    }

private:
    std::unique_ptr<Element> m_child;
    qreal m_above, m_below, m_border;
    QColor m_color;
};

// Cells side by side from the page's start side: fixed widths, or shares of what is left.
class Row final : public Element
{
public:
    struct Cell
    {
        std::unique_ptr<Element> element;
        qreal fixed = -1; // device units; -1 for a share
        qreal flex = 1;
    };

    Row(const Page &page, std::vector<Cell> cells, qreal gap = 0) : m_page(page), m_cells(std::move(cells)), m_gap(gap * k) {}

    qreal height(qreal width) override
    {
        qreal h = 0;
        const auto widths = widthsFor(width);
        for (size_t i = 0; i < m_cells.size(); ++i)
            h = std::max(h, m_cells[i].element->height(widths[i]));
        return h;
    }
    void paint(QPainter &painter, qreal x, qreal y, qreal width) override
    {
        const auto widths = widthsFor(width);
        qreal offset = 0;
        for (size_t i = 0; i < m_cells.size(); ++i) {
            // On an Arabic page the cells run from the right: at a width of 1000 without gap,
            // cells of 600 and 400 start at 400 and at 0.
            const qreal cellX = m_page.arabic ? x + width - offset - widths[i] : x + offset;
            m_cells[i].element->paint(painter, cellX, y, widths[i]);
            offset += widths[i] + m_gap;
        }
    }

private:
    std::vector<qreal> widthsFor(qreal width) const
    {
        // Gaps count as fixed space, one fewer than there are cells.
        qreal fixed = m_gap * qreal(m_cells.size() - 1), flex = 0;
        for (const Cell &c : m_cells) {
            if (c.fixed >= 0)
                fixed += c.fixed;
            else
                flex += c.flex;
        }
        // Fixed cells wider than the row leave nothing to share, and the shares then get 0 instead
        // of a negative width.
        const qreal rest = std::max<qreal>(0, width - fixed);
        std::vector<qreal> widths;
        // A share is its flex over the sum. The A4 table uses 5, 2, 2, 2 and 2, so a rest of 1300
        // gives 500 to the item and 200 to each number column.
        for (const Cell &c : m_cells)
            widths.push_back(c.fixed >= 0 ? std::min(c.fixed, width) : (flex > 0 ? rest * c.flex / flex : 0));
        return widths;
    }

    const Page &m_page;
    std::vector<Cell> m_cells;
    qreal m_gap;
};

// Texts one after another from the start side, wrapping onto further lines.
class Wrap final : public Element
{
public:
    Wrap(const Page &page, std::vector<std::unique_ptr<Text>> items, qreal spacing)
        : m_page(page), m_items(std::move(items)), m_spacing(spacing * k)
    {
        // Measured once here, because run() needs the widths for measuring as well as for
        // painting.
        for (auto &item : m_items)
            m_natural.push_back(item->naturalWidth());
    }
    qreal height(qreal width) override { return run(nullptr, 0, 0, width); }
    void paint(QPainter &painter, qreal x, qreal y, qreal width) override { run(&painter, x, y, width); }

private:
    // Serves both height() and paint(), so the measured line breaks and the painted ones cannot
    // differ. A null painter means that nothing is drawn.
    qreal run(QPainter *painter, qreal x, qreal y, qreal width)
    {
        qreal lineTop = 0, lineHeight = 0, offset = 0;
        bool any = false;
        for (size_t i = 0; i < m_items.size(); ++i) {
            // An item wider than the whole line is narrowed to it and wraps within itself.
            const qreal w = std::min(m_natural[i], width);
            // With a width of 100 and a spacing of 10, items of 60 and 50 do not share a line,
            // since 70 + 50 exceeds 100. The test for an offset keeps the first item of a line
            // from being moved down and leaving an empty line above it.
            if (offset > 0 && offset + w > width) {
                lineTop += lineHeight;
                offset = 0;
                lineHeight = 0;
            }
            const qreal h = m_items[i]->height(w);
            if (painter) {
                const qreal itemX = m_page.arabic ? x + width - offset - w : x + offset;
                m_items[i]->paint(*painter, itemX, y + lineTop, w);
            }
            lineHeight = std::max(lineHeight, h);
            offset += w + m_spacing;
            any = true;
        }
        return any ? lineTop + lineHeight : 0;
    }

    const Page &m_page;
    std::vector<std::unique_ptr<Text>> m_items;
    std::vector<qreal> m_natural;
    qreal m_spacing;
};

// A label filling the start side, 4 pt, then a value at its natural width on the end side.
class Pair final : public Element
{
public:
    Pair(const Page &page, const QString &label, const QString &value, Style style)
        : m_page(page), m_label(page, label, style, Align::start), m_value(page, value, style, Align::end)
    {
        m_valueWidth = m_value.naturalWidth();
    }
    qreal height(qreal width) override
    {
        const auto [labelWidth, valueWidth] = widths(width);
        const auto [labelShift, valueShift] = shifts(labelWidth, valueWidth);
        // The extra 1.2 points are the pair's padding; paint() uses half of it above the texts,
        // and the other half remains below.
        return std::max(labelShift + m_label.height(labelWidth), valueShift + m_value.height(valueWidth)) + 1.2 * k;
    }
    void paint(QPainter &painter, qreal x, qreal y, qreal width) override
    {
        const auto [labelWidth, valueWidth] = widths(width);
        const auto [labelShift, valueShift] = shifts(labelWidth, valueWidth);
        const qreal top = y + 0.6 * k;
        if (m_page.arabic) {
            m_label.paint(painter, x + width - labelWidth, top + labelShift, labelWidth);
            m_value.paint(painter, x, top + valueShift, valueWidth);
        } else {
            m_label.paint(painter, x, top + labelShift, labelWidth);
            m_value.paint(painter, x + width - valueWidth, top + valueShift, valueWidth);
        }
    }

private:
    // Label and value of different scripts have fonts of different ascents: their first lines
    // share one baseline.
    std::pair<qreal, qreal> shifts(qreal labelWidth, qreal valueWidth)
    {
        // The text with the smaller ascent moves down by the difference: with 80 for the label and
        // 95 for the value, the label drops by 15 and the value stays.
        const qreal label = m_label.firstAscent(labelWidth);
        const qreal value = m_value.firstAscent(valueWidth);
        return {std::max<qreal>(0, value - label), std::max<qreal>(0, label - value)};
    }

    std::pair<qreal, qreal> widths(qreal width) const
    {
        // The value may take up to 65 % of the width, and the label gets the rest after the gap.
        // At 1000 units a value of 800 is held to 650 and the label gets 310; whatever does not
        // fit wraps.
        const qreal value = std::min(m_valueWidth, width * 0.65);
        return {std::max<qreal>(0, width - 4 * k - value), value};
    }

    const Page &m_page;
    Text m_label;
    Text m_value;
    qreal m_valueWidth;
};

class Qr final : public Element
{
public:
    Qr(const Page &page, const QString &data, qreal side, Align align)
        : m_page(page), m_matrix(QrMatrix::encode(data)), m_side(side * k), m_align(align)
    {
    }
    qreal height(qreal) override { return m_side; }
    void paint(QPainter &painter, qreal x, qreal y, qreal width) override
    {
        qreal left = x;
        // The end side is the right edge on an English page and the left edge on an Arabic one,
        // and the second test covers both pages for start and end.
        if (m_align == Align::centre)
            left = x + (width - m_side) / 2;
        else if ((m_align == Align::end) != m_page.arabic)
            left = x + width - m_side;
        paintQr(painter, QRectF(left, y, m_side, m_side), m_matrix);
    }

private:
    const Page &m_page;
    QrMatrix m_matrix;
    qreal m_side;
    Align m_align;
};

// The roll's divider: a dashed black line in a 1 pt band with 4 pt above and below.
class Rule final : public Element
{
public:
    qreal height(qreal) override { return 9 * k; }
    void paint(QPainter &painter, qreal x, qreal y, qreal width) override
    {
        QPen pen(Qt::black, 0.5 * k);
        // Dash lengths count in pen widths: 6 × 0.5 gives dashes and spaces of 3 points. The flat
        // cap keeps the dashes from growing into the spaces.
        pen.setDashPattern({6, 6});
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(x, y + 4.5 * k), QPointF(x + width, y + 4.5 * k));
    }
};

// A child of fixed width standing at the page's end side.
class AtEnd final : public Element
{
public:
    AtEnd(const Page &page, std::unique_ptr<Element> child, qreal width)
        : m_page(page), m_child(std::move(child)), m_width(width * k)
    {
    }
    qreal height(qreal width) override { return m_child->height(std::min(width, m_width)); }
    void paint(QPainter &painter, qreal x, qreal y, qreal width) override
    {
        // Where less room is available than the fixed width, the child takes what there is, in
        // height() as well as here.
        const qreal w = std::min(width, m_width);
        m_child->paint(painter, m_page.arabic ? x : x + width - w, y, w);
    }

private:
    const Page &m_page;
    std::unique_ptr<Element> m_child;
    qreal m_width;
};

// ---- the two layouts

class ReceiptLayout
{
public:
    // Keeps references to the input, its content and the page, so all of them have to outlive the
    // layout.
    ReceiptLayout(const ReceiptPdfInput &input, const Page &page) : in(input), c(input.content), page(page) {}

    // Blocks in reading order. On A4 they are the units between which paint() may start a new
    // page; the roll is a single block on a page of its own length.
    Elements a4();
    Elements roll();

private:
    QString tx(const Tx &t) const { return t.text(in.l10n()); }
    std::unique_ptr<Text> text(const QString &s, Style style, Align align = Align::start) const
    {
        return std::make_unique<Text>(page, s, style, align);
    }
    std::unique_ptr<Element> pair(const QString &label, const QString &value, Style style) const
    {
        return std::make_unique<Pair>(page, label, value, style);
    }
    QString currency() const
    {
        const QString upper = c.currency.toUpper();
        // Only the Egyptian pound has an Arabic abbreviation here; other currencies keep their
        // upper-case code on an Arabic page too.
        return upper == u"EGP" && in.arabic ? QStringLiteral("ج.م") : upper;
    }
    QString discountLabel(const ReceiptContentDiscount &d) const
    {
        if (!d.description.isEmpty())
            return d.description;
        return tx(d.commercial ? tDiscounts : tItemsDiscount);
    }
    QString taxText(const ReceiptContentTax &tax) const
    {
        QString s = in.taxName(tax.taxType);
        if (tax.rate)
            s += QLatin1Char(' ') + quantity(*tax.rate) + QLatin1Char('%');
        // Removes the leading space that the rate would leave behind an empty tax name.
        return s.trimmed();
    }
    // Adds a pair only for details the receipt carries, so a sale without buyer details leaves no
    // empty rows.
    void buyer(Column &column, Style style) const
    {
        if (!c.buyer.name.isEmpty())
            column.add(pair(tx(tCustomer), c.buyer.name, style));
        if (!c.buyer.id.isEmpty())
            column.add(pair(in.buyerIdLabel.value_or(tx(tNationalId)), c.buyer.id, style));
        if (!c.buyer.mobileNumber.isEmpty())
            column.add(pair(tx(tMobile), c.buyer.mobileNumber, style));
        if (!c.buyer.paymentNumber.isEmpty())
            column.add(pair(tx(tPaymentRef), c.buyer.paymentNumber, style));
    }
    void references(Column &column, Style style) const
    {
        if (!c.referenceUuid.isEmpty())
            column.add(text(tx(tReturnOf) + QStringLiteral(": ") + c.referenceUuid, style));
        if (!c.referenceOldUuid.isEmpty())
            column.add(text(tx(tReplaces) + QStringLiteral(": ") + c.referenceOldUuid, style));
    }
    // Shared by both layouts, which differ only in the styles and the size of the total. Zero
    // discounts are left out, and the net amount appears only together with a commercial discount.
    std::unique_ptr<Column> totals(Style plain, Style strong, qreal totalSize) const
    {
        auto column = std::make_unique<Column>();
        column->add(pair(tx(tSalesTotal), money(c.totalSales), plain));
        if (!c.totalCommercialDiscount.isZero()) {
            column->add(pair(tx(tDiscounts), money(c.totalCommercialDiscount), plain));
            column->add(pair(tx(tNet), money(c.netAmount), plain));
        }
        for (const ReceiptContentTaxTotal &t : c.taxTotals)
            column->add(pair(in.taxName(t.taxType), money(t.amount), plain));
        if (!c.totalItemsDiscount.isZero())
            column->add(pair(tx(tItemsDiscount), money(c.totalItemsDiscount), plain));
        for (const ReceiptContentDiscount &d : c.extraDiscounts)
            column->add(pair(d.description.isEmpty() ? tx(tExtraDiscount) : d.description, money(d.amount), plain));
        column->add(std::make_unique<Gap>(3));
        column->add(pair(tx(tTotal), money(c.totalAmount) + QLatin1Char(' ') + currency(), Style{totalSize, true}));
        // quantity() keeps up to five decimals of the rate, where money() would round it to two.
        if (c.exchangeRate)
            column->add(pair(tx(tRate), quantity(*c.exchangeRate), plain));
        column->add(std::make_unique<Gap>(3));
        column->add(pair(tx(tPayment), in.paymentLabel, strong));
        return column;
    }
    QString posLine(bool withActivity) const
    {
        QString s = tx(tPos) + QStringLiteral(": ") + c.seller.deviceSerialNumber + QStringLiteral(" \u00B7 ") + tx(tBranch) +
                    QStringLiteral(": ") + c.seller.branchCode;
        if (withActivity)
            s += QStringLiteral(" \u00B7 ") + tx(tActivity) + QStringLiteral(": ") + c.seller.activityCode;
        return s;
    }

    const ReceiptPdfInput &in;
    const ReceiptContent &c;
    const Page &page;
};

Elements ReceiptLayout::a4()
{
    const Style small{8.5, false, kGrey};
    const Style plain{10};
    Elements blocks;

    // The header is a row of two cells: the seller's details, which take the remaining width, and
    // the QR code at the end side.
    auto seller = std::make_unique<Column>();
    seller->add(text(c.seller.companyTradeName, Style{16, true}));
    const QString address = c.seller.addressLine();
    if (!address.isEmpty())
        seller->add(text(address, small));
    seller->add(text(tx(tTaxRegNo) + QStringLiteral(": ") + c.seller.rin, small));
    seller->add(text(posLine(true), small));
    std::vector<Row::Cell> header;
    header.push_back({std::move(seller)});
    // The same 32 mm appear twice in different units: Qr takes points and converts them itself,
    // while a cell's fixed width is expected in device units.
    header.push_back({std::make_unique<Qr>(page, in.qrData, 90.70866141732284, Align::end), 90.70866141732284 * k});
    blocks.push_back(std::make_unique<Row>(page, std::move(header), 12));

    auto facts = std::make_unique<Column>();
    facts->add(std::make_unique<Gap>(10));
    facts->add(text(in.title, Style{14, true}));
    facts->add(std::make_unique<Gap>(4));
    facts->add(pair(tx(tReceiptNo), c.receiptNumber, plain));
    facts->add(pair(tx(tDate), localDate(c.dateTimeIssued), plain));
    if (!c.orderNameCode.isEmpty())
        facts->add(pair(tx(tOrder), c.orderNameCode, plain));
    buyer(*facts, plain);
    references(*facts, small);
    facts->add(std::make_unique<Gap>(10));
    blocks.push_back(std::move(facts));

    // Builds the heading as well as the item rows, so their columns line up. The item column gets
    // five shares and stands at the start side; the four number columns get two each and stand at
    // the end side.
    auto tableRow = [this](std::array<QString, 5> cells, Style style) {
        std::vector<Row::Cell> row;
        for (int i = 0; i < 5; ++i)
            row.push_back({text(cells[size_t(i)], style, i == 0 ? Align::start : Align::end), -1, i == 0 ? 5.0 : 2.0});
        return std::make_unique<Row>(page, std::move(row));
    };
    const Style headStyle{10, true};
    // The heading is a block of its own, so it is painted once, above the first item, and is not
    // repeated after a page break.
    blocks.push_back(std::make_unique<Padded>(
        tableRow({tx(tItem), tx(tQty), tx(tUnitPrice), tx(tTaxes), tx(tTotal)}, headStyle), 3, 3, 0.8, Qt::black));
    for (const ReceiptContentLine &line : c.lines) {
        // The table has one column for taxes, so it shows their sum; the notes below the row name
        // them one by one with their rates.
        Decimal taxes;
        for (const ReceiptContentTax &t : line.taxes)
            taxes = taxes + t.amount;
        auto block = std::make_unique<Column>();
        block->add(tableRow({line.description, quantity(line.quantity), money(line.unitPrice), money(taxes), money(line.total)},
                            plain));
        // Small grey notes under the row: the item code and unit type are listed for all lines,
        // the internal code, taxes and discounts where the line has them.
        std::vector<std::unique_ptr<Text>> notes;
        notes.push_back(text(line.itemCode, small));
        if (!line.internalCode.isEmpty())
            notes.push_back(text(line.internalCode, small));
        notes.push_back(text(line.unitType, small));
        for (const ReceiptContentTax &t : line.taxes)
            notes.push_back(text(taxText(t), small));
        for (const ReceiptContentDiscount &d : line.discounts)
            notes.push_back(text(discountLabel(d) + QLatin1Char(' ') + money(d.amount), small));
        block->add(std::make_unique<Wrap>(page, std::move(notes), 10));
        // The row and its notes form one block, so a page break does not fall between an item and
        // its notes.
        blocks.push_back(std::make_unique<Padded>(std::move(block), 3, 3, 0.5, kLine));
    }

    auto totalsBlock = std::make_unique<Column>();
    totalsBlock->add(std::make_unique<Gap>(10));
    // The totals stand in a column 90 mm wide (255.12 points) at the end side, under the number
    // columns.
    totalsBlock->add(std::make_unique<AtEnd>(page, totals(plain, Style{10, true}, 14), 255.1181102362205));
    blocks.push_back(std::move(totalsBlock));

    auto footer = std::make_unique<Column>();
    footer->add(std::make_unique<Gap>(14));
    footer->add(text(tx(tScan), small));
    // Label and identifier are separate texts, so the identifier keeps its own direction on an
    // Arabic page and moves to the next line as a whole when the two do not fit side by side.
    std::vector<std::unique_ptr<Text>> uuid;
    uuid.push_back(text(tx(tUuid), small));
    uuid.push_back(text(c.uuid, small));
    footer->add(std::make_unique<Wrap>(page, std::move(uuid), 6));
    blocks.push_back(std::move(footer));
    return blocks;
}

Elements ReceiptLayout::roll()
{
    const Style s7{7};
    const Style s8{8};
    // Everything goes into one column, because the roll has no page breaks and paint() needs just
    // one height to cut the page to length.
    auto column = std::make_unique<Column>();
    column->add(text(c.seller.companyTradeName, Style{11, true}, Align::centre));
    const QString address = c.seller.addressLine();
    if (!address.isEmpty())
        column->add(text(address, s7, Align::centre));
    column->add(std::make_unique<Gap>(2));
    column->add(text(tx(tTaxRegNo) + QStringLiteral(": ") + c.seller.rin, s7, Align::centre));
    column->add(text(posLine(false), s7, Align::centre));
    column->add(std::make_unique<Rule>());
    column->add(text(in.title, Style{10, true}, Align::centre));
    column->add(std::make_unique<Gap>(3));
    column->add(pair(tx(tReceiptNo), c.receiptNumber, s8));
    column->add(pair(tx(tDate), localDate(c.dateTimeIssued), s8));
    if (!c.orderNameCode.isEmpty())
        column->add(pair(tx(tOrder), c.orderNameCode, s8));
    buyer(*column, s8);
    references(*column, s7);
    column->add(std::make_unique<Rule>());
    for (const ReceiptContentLine &line : c.lines) {
        column->add(text(line.description, Style{8, true}));
        // Sets the line's totalSale against, for example, "2 × 10.00"; its discounts and taxes
        // follow as pairs of their own. The A4 table shows line.total instead.
        column->add(pair(quantity(line.quantity) + QStringLiteral(" \u00D7 ") + money(line.unitPrice), money(line.totalSale), s8));
        for (const ReceiptContentDiscount &d : line.discounts)
            column->add(pair(discountLabel(d), money(d.amount), s7));
        for (const ReceiptContentTax &t : line.taxes)
            column->add(pair(taxText(t), money(t.amount), s7));
        column->add(std::make_unique<Gap>(3));
    }
    column->add(std::make_unique<Rule>());
    column->add(totals(s8, Style{8, true}, 12));
    column->add(std::make_unique<Rule>());
    column->add(std::make_unique<Gap>(4));
    // A side of 38 mm, centred within the 70 mm that the margins leave.
    column->add(std::make_unique<Qr>(page, in.qrData, 107.71653543307087, Align::centre));
    column->add(std::make_unique<Gap>(3));
    column->add(text(tx(tScan), s7, Align::centre));
    column->add(std::make_unique<Gap>(2));
    column->add(text(c.uuid, Style{5.5}, Align::centre));
    Elements blocks;
    blocks.push_back(std::move(column));
    return blocks;
}

// ---- the author: Qt's writer has no entry for it, so it goes in by an incremental update that
// revises the information dictionary.

QByteArray pdfTextString(const QString &text)
{
    // A PDF text string in hexadecimal: the mark FEFF announces UTF-16 with the high byte first,
    // then four digits follow per code unit, so "A" becomes <FEFF0041>. This carries Arabic names
    // and needs no escaping of brackets.
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

QByteArray withAuthor(const QByteArray &pdf, const QString &author)
{
    // The search runs from the end, because the closing trailer of a PDF stands there. Whenever a
    // piece is not found, the function returns the file unchanged, and the receipt merely lacks
    // its author.
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startxrefAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startxrefAt < trailerAt)
        return pdf;
    const QByteArray trailer = pdf.mid(trailerAt, startxrefAt - trailerAt);
    static const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    static const QRegularExpression infoRe(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
    const QString trailerText = QString::fromLatin1(trailer);
    const auto size = sizeRe.match(trailerText);
    const auto root = rootRe.match(trailerText);
    const auto info = infoRe.match(trailerText);
    if (!size.hasMatch() || !root.hasMatch() || !info.hasMatch())
        return pdf;
    // Skips the nine letters of "startxref" and takes the number after it, the offset of the
    // existing cross-reference table. The new trailer names it as /Prev, through which readers
    // still find the untouched objects.
    const QByteArray previous = pdf.mid(startxrefAt + 9).trimmed().split('\n').value(0).trimmed();
    const QByteArray infoNumber = info.captured(1).toLatin1();
    // The line break in front keeps object 1 from being found inside "11 0 obj".
    const qsizetype objectAt = pdf.indexOf(QByteArray("\n" + infoNumber + " 0 obj"));
    if (objectAt < 0)
        return pdf;
    const qsizetype open = pdf.indexOf("<<", objectAt);
    const qsizetype close = pdf.indexOf("endobj", objectAt);
    // The last closing bracket before endobj belongs to the outer dictionary, even if an entry
    // holds a dictionary of its own.
    const qsizetype dictEnd = pdf.lastIndexOf(">>", close);
    if (open < 0 || close < 0 || dictEnd < open)
        return pdf;
    // The revised object replaces the old one entirely, so the existing entries, the title and
    // creator among them, have to be copied along.
    const QByteArray entries = pdf.mid(open + 2, dictEnd - open - 2);

    // New bytes are only appended; the offsets recorded in the existing table stay right because
    // nothing before them moves.
    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    // Has to be taken right before the object is appended, as the cross-reference entry points to
    // its first byte.
    const qsizetype objectOffset = out.size();
    out += infoNumber + " 0 obj\n<<" + entries + "\n/Author " + pdfTextString(author) + "\n>>\nendobj\n";
    const qsizetype xrefOffset = out.size();
    // A section for this one object. The format fixes an entry at 20 bytes: ten digits of offset,
    // five of generation, the letter n, the spaces between them and a line end of two characters,
    // which is why a space precedes the line break.
    out += "xref\n" + infoNumber + " 1\n" + QByteArray::number(objectOffset).rightJustified(10, '0') + " 00000 n \n";
    // /Size stays as it was, because the update reuses an object number and adds none.
    out += "trailer\n<<\n/Size " + size.captured(1).toLatin1() + "\n/Root " + root.captured(1).toLatin1() + "\n/Info " +
           infoNumber + " 0 R\n/Prev " + previous + "\n>>\nstartxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return out;
}

// ---- fonts

std::mutex g_fontsMutex;
// The families of a finished load(); empty before that and after forgetLoaded(). Read and written
// under the mutex.
std::optional<ReceiptPdfFonts> g_fonts;
// Empty stands for the default folder next to the executable.
QString g_folder;

// The order matters: load() lists the families in the order of these files, and the first family
// is preferred when a character exists in several.
const QStringList kFontFiles = {QStringLiteral("NotoSans-Regular.ttf"), QStringLiteral("NotoSansArabic-Regular.ttf"),
                                QStringLiteral("NotoSans-Bold.ttf"), QStringLiteral("NotoSansArabic-Bold.ttf")};

QByteArray paint(const ReceiptPdfInput &input, ReceiptPaper paper, const QStringList &families)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kDpi);
    writer.setTitle(input.content.receiptNumber);
    writer.setCreator(kCreator);
    // The page is addressed from edge to edge, and the visible margins are added to the
    // coordinates below.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    Page page{&writer, families, input.arabic};
    ReceiptLayout layout(input, page);

    if (paper == ReceiptPaper::roll80) {
        Elements blocks = layout.roll();
        const qreal width = (kRollWidth - 2 * kRollMargin) * k;
        qreal height = 0;
        for (auto &b : blocks)
            height += b->height(width);
        // The page is as long as the content and both margins, rounded up so that nothing is cut:
        // 300.2 points of content give 328.55 and so 329.
        const qreal pageHeight = std::ceil(height / k + 2 * kRollMargin);
        // Set before the painter starts, because a later change would take effect only from the
        // next page. The exact match keeps Qt from replacing the size with a similar standard one.
        writer.setPageSize(QPageSize(QSizeF(kRollWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        qreal y = kRollMargin * k;
        for (auto &b : blocks) {
            b->paint(painter, kRollMargin * k, y, width);
            y += b->height(width);
        }
        painter.end();
    } else {
        writer.setPageSize(QPageSize(QSizeF(kA4Width, kA4Height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        Elements blocks = layout.a4();
        const qreal width = (kA4Width - 2 * kA4Side) * k;
        const qreal top = kA4TopBottom * k;
        const qreal bottom = (kA4Height - kA4TopBottom) * k;
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        qreal y = top;
        for (auto &b : blocks) {
            // Measured before painting, since the decision about a new page has to come first.
            const qreal h = b->height(width);
            // A block that does not fit on the rest of the page starts the next one.
            if (y + h > bottom && y > top) {
                // Not reached while y is at the top, so a block higher than the page leaves no
                // blank page before it.
                writer.newPage();
                y = top;
            }
            b->paint(painter, kA4Side * k, y, width);
            y += h;
        }
        painter.end();
    }
    // Both branches have ended their painter by now, which completes the file; withAuthor() looks
    // for the trailer written at that moment.
    buffer.close();
    return withAuthor(buffer.data(), input.content.seller.companyTradeName);
}

} // namespace

const AppLocalizations &ReceiptPdfInput::l10n() const
{
    return appLocalizations(arabic ? AppLanguage::ar : AppLanguage::en);
}

QString receiptTitle(const AppLocalizations &l10n, std::optional<ReceiptType> type)
{
    // Asked before isReturn(), so a return without reference gets its own title. A type that could
    // not be parsed falls through to the sales title.
    if (type && withoutReference(*type))
        return tReturnNoRef.text(l10n);
    if (type && isReturn(*type))
        return tReturnReceipt.text(l10n);
    return tSalesReceipt.text(l10n);
}

ReceiptPdfInput receiptPdfInput(const QString &json, AppLanguage language, const EtaEnvironment &environment,
                                const CodeTables &codeTables)
{
    ReceiptPdfInput input;
    input.content = ReceiptContent::fromJson(json);
    input.arabic = language == AppLanguage::ar;
    const AppLocalizations &l10n = input.l10n();
    // Where no QR content can be formed for the receipt, the code carries the bare UUID.
    input.qrData = receiptQrFor(environment, input.content).value_or(input.content.uuid);
    input.title = receiptTitle(l10n, tryParseReceiptType(input.content.receiptType));
    // The names are looked up now: the build runs on another thread.
    QHash<QString, QString> names;
    auto nameOf = [&](const QString &code) {
        if (names.contains(code))
            return;
        // A code missing from the tables is stored as its own name, so the receipt shows the code.
        const TaxTypeInfo *info = codeTables.taxType(code);
        names.insert(code, info ? info->description(input.arabic ? u"ar" : u"en") : code);
    };
    for (const ReceiptContentTaxTotal &t : input.content.taxTotals)
        nameOf(t.taxType);
    for (const ReceiptContentLine &line : input.content.lines) {
        for (const ReceiptContentTax &t : line.taxes)
            nameOf(t.taxType);
    }
    // The function owns a copy of the names and does not touch codeTables, which may be gone or in
    // use elsewhere when the worker calls it.
    input.taxName = [names](const QString &code) { return names.value(code, code); };
    input.paymentLabel = paymentMethodLabel(l10n, input.content.paymentMethod);
    // For other buyers the label stays unset, and ReceiptLayout::buyer() then uses the national
    // ID.
    if (input.content.buyer.type == PartyType::business)
        input.buyerIdLabel = tRin.text(l10n);
    else if (input.content.buyer.type == PartyType::foreigner)
        input.buyerIdLabel = tForeignId.text(l10n);
    return input;
}

// Takes effect at the next reading of the files. While families are held, load() returns them
// without looking at the folder, so a change after a load also needs forgetLoaded().
void ReceiptPdfFonts::setFolder(const QString &folder)
{
    std::lock_guard lock(g_fontsMutex);
    g_folder = folder;
}

QString ReceiptPdfFonts::folder()
{
    std::lock_guard lock(g_fontsMutex);
    return g_folder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/assets/fonts/pdf") : g_folder;
}

// Drops the remembered families, and the next load() reads and registers the files again. Fonts
// already registered with QFontDatabase stay there.
void ReceiptPdfFonts::forgetLoaded()
{
    std::lock_guard lock(g_fontsMutex);
    g_fonts.reset();
}

QCoro::Task<ReceiptPdfFonts> ReceiptPdfFonts::load()
{
    {
        // The inner block releases the mutex before folder() locks it again, which would otherwise
        // deadlock, and before the coroutine suspends.
        std::lock_guard lock(g_fontsMutex);
        if (g_fonts)
            co_return ReceiptPdfFonts(*g_fonts);
    }
    const QString dir = folder();
    // Only the reading of the files happens on the worker; the fonts are registered after the
    // coroutine resumes.
    auto reading = runOnWorker([dir] {
        QList<QByteArray> files;
        for (const QString &name : kFontFiles) {
            QFile file(QDir(dir).filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                throw StorageFailure(StorageProblem::other, QStringLiteral("Receipt font not readable: ") + name, file.fileName());
            files << file.readAll();
        }
        return files;
    });
    const QList<QByteArray> files = co_await reading;
    ReceiptPdfFonts fonts;
    for (const QByteArray &data : files) {
        const int id = QFontDatabase::addApplicationFontFromData(data);
        // QFontDatabase answers -1 for data it cannot use. The exception leaves g_fonts unset, so
        // the next call tries again.
        if (id < 0)
            throw StorageFailure(QStringLiteral("Receipt font not usable"));
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            // A regular and a bold file can belong to the same family, which should be listed
            // once.
            if (!fonts.families.contains(family))
                fonts.families << family;
        }
    }
    std::lock_guard lock(g_fontsMutex);
    g_fonts = fonts;
    co_return ReceiptPdfFonts(fonts);
}

QCoro::Task<QByteArray> buildReceiptPdf(ReceiptPdfInput input, ReceiptPaper paper)
{
    // The fonts come first because the painting receives only family names, which mean nothing to
    // Qt until the files are registered.
    auto loading = ReceiptPdfFonts::load();
    const ReceiptPdfFonts fonts = co_await loading;
    // The input moves into the task and lives there as long as the painting runs; the layout holds
    // references into it.
    auto painting = runOnWorker([input = std::move(input), paper, families = fonts.families] {
        return paint(input, paper, families);
    });
    co_return co_await painting;
}

} // namespace ravlo
