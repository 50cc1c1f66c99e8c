#include "l10n/formats.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/value_text.h"
#include "screenshots.h"
#include "widgets/painted_texts.h"

#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using namespace Qt::StringLiterals;
using test::PaintedText;
using test::withoutMarks;

// Where each part of a joined text is drawn: the horizontal span of its glyphs on one line laid
// out in the given paragraph direction.
QList<std::pair<qreal, qreal>> partSpans(const QString &text, const QStringList &parts, Qt::LayoutDirection direction)
{
    QTextLayout layout(text, AppTheme::light(true).font(TextRole::bodyMedium));
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    QList<std::pair<qreal, qreal>> spans;
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype at = text.indexOf(part, from);
        from = at + part.size();
        qreal left = 1e9, right = -1e9;
        for (const QGlyphRun &run : layout.glyphRuns(int(at), int(part.size()))) {
            for (const QPointF &p : run.positions()) {
                left = std::min(left, p.x());
                right = std::max(right, p.x());
            }
        }
        spans.append({left, right});
    }
    return spans;
}

// Joined parts of either script stay whole and in their order, read from the paragraph's start:
// no part's glyphs fall between another's.
TEST(TextDirectionTest, JoinedPartsKeepTheirPlaceInBothDirections)
{
    struct Case { const char *name; QStringList parts; QString separator; };
    const Case cases[] = {
        {"document summary", {u"فاتورة"_s, u"INV-15"_s, u"v0.9"_s, u"15 ديسمبر 12:05"_s}, u" · "_s},
        {"line taxes", {u"قطعة"_s, u"T1 14%, T4"_s}, u" · "_s},
        {"quantity by price", {u"1"_s, u"100.00"_s}, u" × "_s},
        {"Arabic data in English", {u"Widget"_s, u"صندوق كرتون"_s, u"EGP 12.00"_s}, u" · "_s},
        {"a branch", {u"0"_s, u"الفرع الرئيسي"_s}, u" · "_s},
    };
    for (const Case &c : cases) {
        const QString text = Formats::join(c.parts, c.separator);
        QStringList bare;
        for (const QString &part : c.parts)
            bare << part;
        for (Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
            const auto spans = partSpans(text, bare, direction);
            for (qsizetype i = 1; i < spans.size(); ++i) {
                const auto &before = spans[i - 1], &after = spans[i];
                const bool inOrder = direction == Qt::RightToLeft ? after.second < before.first : after.first > before.second;
                EXPECT_TRUE(inOrder) << c.name << (direction == Qt::RightToLeft ? " rtl: " : " ltr: ") << "part " << i
                                     << " at " << after.first << ".." << after.second << ", part " << i - 1 << " at "
                                     << before.first << ".." << before.second;
            }
        }
    }
    EXPECT_EQ(Formats::join({u"a"_s, QString(), u"b"_s}), u"\u2068a\u2069 · \u2068b\u2069"_s);
    EXPECT_EQ(Formats::join({}), QString());
    EXPECT_EQ(Formats::join({QString(), u"Seller Co"_s}), u"Seller Co"_s);
}

// A label's paragraph takes the window's direction, whatever script its text begins with: its text
// sits at the start edge.
TEST(TextDirectionTest, LabelsTakeTheWindowsDirection)
{
    struct Case { const char *name; bool arabic; QString text; bool wrap; bool selectable; };
    const Case cases[] = {
        {"Latin in Arabic", true, u"Widget 12"_s, false, false},
        {"Latin in Arabic, wrapped", true, u"Widget 12"_s, true, false},
        {"Latin in Arabic, selectable", true, u"Widget 12"_s, true, true},
        {"Arabic in English, selectable", false, u"صندوق"_s, false, true},
        {"Arabic in English, wrapped", false, u"صندوق"_s, true, false},
    };
    for (const Case &c : cases) {
        QWidget window;
        test::applyLook(test::Look{c.arabic, false}, &window);
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(c.text);
        label->setWordWrap(c.wrap);
        if (c.selectable)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        window.resize(400, 60);
        window.show();
        QApplication::processEvents();
        const QImage image = label->grab().toImage();
        const QRgb background = image.pixel(image.width() / 2, 0);
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << c.name;
        if (c.arabic)
            EXPECT_GT(left, image.width() / 2) << c.name; // at the right, the start edge
        else
            EXPECT_LT(right, image.width() / 2) << c.name;
    }
    test::applyLook(test::Look{}, nullptr);
}

// A label of isolated parts (no letter outside an isolate) is laid out as a paragraph of the
// window's direction: drawn as the same text led by the window's direction mark.
TEST(TextDirectionTest, JoinedPartsInALabelReadFromTheWindowsStart)
{
    const QString text = Formats::join({u"T1"_s, u"ضريبة القيمة المضافة"_s});
    for (bool arabic : {true, false}) {
        QWidget window;
        test::applyLook(test::Look{arabic, false}, &window);
        auto *layout = new QVBoxLayout(&window);
        auto *joined = new QLabel(text);
        auto *marked = new QLabel(QChar(arabic ? 0x200F : 0x200E) + text);
        for (QLabel *label : {joined, marked}) {
            label->setFixedSize(300, 24);
            layout->addWidget(label);
        }
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(joined->grab().toImage(), marked->grab().toImage()) << arabic;
    }
    test::applyLook(test::Look{}, nullptr);
}

// A Latin text isolated in an Arabic label (the placeholder's route "/dashboard") keeps its own
// order: the label draws, inside its window, what a left-to-right label of the bare text draws.
TEST(TextDirectionTest, IsolatedLatinInAnArabicLabelKeepsItsOrder)
{
    struct Case { const char *name; QString isolated; QString bare; bool wrap; bool centred; };
    const Case cases[] = {
        {"route", u"\u2066/dashboard\u2069"_s, u"/dashboard"_s, false, false},
        {"route, wrapped and centred", u"\u2066/dashboard\u2069"_s, u"/dashboard"_s, true, true},
        {"first-strong isolate, wrapped", u"\u2068INV-15 (a)\u2069"_s, u"INV-15 (a)"_s, true, false},
        {"first-strong isolate, centred", u"\u2068INV-15 (a)\u2069"_s, u"INV-15 (a)"_s, false, true},
    };
    for (const Case &c : cases) {
        QWidget window;
        test::applyLook(test::Look{true, false}, &window);
        auto *layout = new QVBoxLayout(&window);
        auto *isolated = new QLabel(c.isolated);
        auto *bare = new QLabel(c.bare);
        bare->setLayoutDirection(Qt::LeftToRight);
        bare->setAlignment((c.centred ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
        if (c.centred)
            isolated->setAlignment(Qt::AlignCenter);
        for (QLabel *label : {isolated, bare}) {
            label->setFont(AppTheme::light(true).font(TextRole::bodyMedium));
            label->setWordWrap(c.wrap);
            label->setFixedSize(300, 24);
            layout->addWidget(label);
        }
        window.show();
        QApplication::processEvents();
        // Painted as part of the window, as the screen shows it.
        const QImage shown = window.grab().toImage();
        const qreal scale = shown.devicePixelRatio();
        const auto part = [&](QLabel *label) {
            const QRect r = label->geometry();
            return shown.copy(QRect(r.topLeft() * scale, r.size() * scale));
        };
        EXPECT_EQ(part(isolated), part(bare)) << c.name;
    }
    test::applyLook(test::Look{}, nullptr);
}


// A box that paints one value with drawValue, as list rows and tiles do.
class PaintedValue final : public QWidget
{
public:
    explicit PaintedValue(QString text) : m_text(std::move(text)) { setFixedSize(460, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(AppTheme::light(true).font(TextRole::bodyMedium));
        drawValue(&p, QRectF(rect()), Qt::AlignLeading | Qt::AlignVCenter, m_text, layoutDirection());
    }

private:
    QString m_text;
};

// The text as a reader takes it from the runs drawn: line by line from the top, each line's runs
// from its reading start, without marks and spaces (a wrap eats spaces).
QString readBack(QList<PaintedText> runs, bool rightToLeft)
{
    std::sort(runs.begin(), runs.end(), [&](const PaintedText &a, const PaintedText &b) {
        if (std::abs(a.box.center().y() - b.box.center().y()) > 3)
            return a.box.center().y() < b.box.center().y();
        return rightToLeft ? a.box.center().x() > b.box.center().x() : a.box.center().x() < b.box.center().x();
    });
    QString out;
    for (const PaintedText &run : runs)
        out += run.text;
    static const QRegularExpression spaces(QStringLiteral("\\s"));
    return withoutMarks(out).remove(spaces);
}

// Names, addresses, codes and paths of the other script read in their own order wherever a screen
// shows them, and sit at the screen's start edge: a Latin name in Arabic keeps its full stop at its
// end, a Latin address its parts from the left, "#OIL-001" its sign first.
TEST(TextDirectionTest, ValuesOfTheOtherScriptKeepTheirOrderAtTheStartEdge)
{
    struct Value { const char *name; QString text; };
    const Value values[] = {
        {"Latin company", u"Ravlo Trading Co."_s},
        {"Latin address", Formats::join({u"12 Abbas El Akkad St., Block 5"_s, u"Nasr City"_s, u"Cairo"_s, u"EG"_s}, u", "_s)},
        {"internal code", u"#OIL-001"_s},
        {"saved file", u"/home/user/Documents/ravlo-backup-2026-12-18.j8backup"_s},
        {"Arabic company", u"شركة رافلو للتجارة."_s},
        {"Arabic address", Formats::join({u"15 شارع التحرير"_s, u"الدقي"_s, u"الجيزة"_s}, u"، "_s)},
    };
    enum class Kind { label, wrapped, keyValue, painted };
    const std::pair<Kind, const char *> kinds[] = {
        {Kind::label, "label"}, {Kind::wrapped, "wrapped label"}, {Kind::keyValue, "key and value"}, {Kind::painted, "painted"}};
    for (bool arabic : {true, false}) {
        for (const Value &v : values) {
            const bool valueRtl = withoutMarks(v.text).isRightToLeft();
            for (const auto &[kind, kindName] : kinds) {
                QWidget window;
                test::applyLook(test::Look{arabic, false}, &window);
                auto *layout = new QVBoxLayout(&window);
                QWidget *shown = nullptr;
                switch (kind) {
                case Kind::label: shown = new QLabel(v.text); break;
                case Kind::wrapped: {
                    auto *label = new QLabel(v.text);
                    label->setWordWrap(true);
                    label->setFixedWidth(200);
                    shown = label;
                    break;
                }
                case Kind::keyValue: {
                    auto *pair = new KeyValue(u"Name"_s, v.text);
                    pair->setFixedWidth(220);
                    layout->addWidget(pair);
                    for (QLabel *label : pair->findChildren<QLabel *>())
                        if (label->text() == v.text)
                            shown = label;
                    break;
                }
                case Kind::painted: shown = new PaintedValue(v.text); break;
                }
                ASSERT_NE(shown, nullptr);
                if (kind != Kind::keyValue)
                    layout->addWidget(shown, 0, Qt::AlignTop);
                layout->addStretch(1);
                window.resize(600, 200);
                window.show();
                QApplication::processEvents();
                const std::string what = std::string(arabic ? "arabic, " : "english, ") + v.name + ", " + kindName;
                const QList<PaintedText> runs = test::TextRecorder::of(shown);
                ASSERT_FALSE(runs.isEmpty()) << what;
                static const QRegularExpression spaces(QStringLiteral("\\s"));
                EXPECT_EQ(readBack(runs, valueRtl).toStdString(), withoutMarks(v.text).remove(spaces).toStdString()) << what;
                qreal left = 1e9, right = -1e9;
                for (const PaintedText &run : runs) {
                    left = std::min(left, run.box.left());
                    right = std::max(right, run.box.right());
                }
                const QRect box = shown->contentsRect();
                if (arabic)
                    EXPECT_NEAR(right, box.right() + 1, 6) << what << ": drawn " << left << ".." << right;
                else
                    EXPECT_NEAR(left, box.left(), 6) << what << ": drawn " << left << ".." << right;
            }
        }
    }
    test::applyLook(test::Look{}, nullptr);
}

} // namespace
} // namespace ravlo
