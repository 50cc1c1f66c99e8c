/*
 * Lays out segmented controls and editor headers at chosen widths, clicks them, and compares what
 * they show and report. A segmented control only announces the tapped value: the selection comes
 * from the caller through select, and a click doesn't move it. The layout tests take the natural
 * width from the size hint, set widths around it and let events run before they read geometry or
 * labels. The header tests feed a reference and a status and read back where each one appears.
 */
#include "field_fixture.h"
#include "presentation/widgets/segmented_choice.h"

#include <QLabel>
#include <QToolButton>

namespace ravlo {
namespace {

using test::FieldTest;

// Only the middle segment has an icon and a tooltip and can be disabled, so one list serves the
// layout, tooltip and click tests.
QList<ChoiceSegment> threeSegments(bool secondEnabled = true)
{
    return {ChoiceSegment::of(QStringLiteral("a"), QStringLiteral("Alpha")),
            ChoiceSegment::of(QStringLiteral("b"), QStringLiteral("Beta"), IconSubject::person, QStringLiteral("tip"), secondEnabled),
            ChoiceSegment::of(QStringLiteral("c"), QStringLiteral("Gamma"))};
}

using SegmentedChoiceTest = FieldTest;

// Narrowed, the editor's mode switch shows every label whole or only icons with their tooltips:
// never a cut label.
TEST_F(SegmentedChoiceTest, ModeSwitchDropsToIconsBeforeALabelIsCut)
{
    for (bool arabic : {false, true}) {
        // The language is set before the switch is built, because label widths, and with them the
        // natural width, depend on it.
        look(arabic);
        auto *mode = new EditorModeSwitch(EditorMode::simple);
        // The switch sits in a plain host without a layout, so the resize calls below decide its
        // width and no layout overrides them.
        auto *host = put(new QWidget);
        mode->setParent(host);
        // A widget given a new parent is hidden until it is shown again.
        mode->show();
        const int natural = mode->sizeHint().width();
        // If the minimum were not below the natural width, the loop would never reach the widths
        // where icons are due.
        ASSERT_LT(mode->minimumSizeHint().width(), natural) << arabic;
        bool sawIcons = false;
        // Steps down from just above the natural width to the minimum. With a natural width of 200
        // it tries 210, 207, 204 and 201 with labels, then 198 and below with icons.
        for (int width = natural + 10; width >= mode->minimumSizeHint().width(); width -= 3) {
            mode->resize(width, mode->sizeHint().height());
            QApplication::processEvents();
            for (int i = 0; i < mode->count(); ++i) {
                if (mode->iconsOnly()) {
                    EXPECT_TRUE(mode->shownLabel(i).isEmpty());
                    // With the label gone, the tooltip is the only text left to tell the segments
                    // apart.
                    EXPECT_FALSE(mode->segmentButton(i)->toolTip().isEmpty());
                } else {
                    EXPECT_EQ(mode->shownLabel(i), mode->segmentButton(i)->text()) << arabic << " at " << width;
                }
            }
            sawIcons = sawIcons || mode->iconsOnly();
            // The change happens exactly at the natural width: labels still show there, and one
            // pixel less gives icons.
            EXPECT_EQ(mode->iconsOnly(), width < natural) << arabic << " at " << width;
            // Icons or labels, the segments fill the track: no stretch of it is left empty.
            int covered = 0;
            for (int i = 0; i < mode->count(); ++i)
                covered += mode->segmentButton(i)->width();
            // Allows 3 pixels for each gap and both ends, so two segments get 9. Above the natural
            // width the segments need not stretch, hence the smaller of the two widths.
            EXPECT_GE(covered + 3 * (mode->count() + 1), std::min(width, natural)) << arabic << " at " << width;
        }
        EXPECT_TRUE(sawIcons);
        // Takes the switch with it, as its child.
        delete host;
    }
}

TEST_F(SegmentedChoiceTest, OnlyEnabledUnselectedSegmentsOfAnInteractiveControlReport)
{
    // The fourth case stands for a control nobody listens to: interactive is off, and the click
    // must stay silent although the test does connect a handler. In the last case nothing is
    // selected, so segment 0 counts as unselected and reports.
    struct Case { const char *name; bool interactive; QString selected; int tap; bool reports; };
    const Case cases[] = {
        {"another segment", true, QStringLiteral("a"), 2, true},
        {"the selected one", true, QStringLiteral("a"), 0, false},
        {"a disabled one", true, QStringLiteral("a"), 1, false},
        {"without a listener", false, QStringLiteral("a"), 2, false},
        {"selection matching none", true, QStringLiteral("zz"), 0, true},
    };
    for (const Case &c : cases) {
        auto *choice = put(new SegmentedChoice(threeSegments(false)));
        choice->setInteractive(c.interactive);
        // A value that matches no segment gives index -1 and is not replaced by the first segment.
        choice->select(c.selected);
        QStringList reported;
        QObject::connect(choice, &SegmentedChoice::changed, choice, [&](const QVariant &v) { reported << v.toString(); });
        QTest::mouseClick(choice->segmentButton(c.tap), Qt::LeftButton);
        EXPECT_EQ(reported.size(), c.reports ? 1 : 0) << c.name;
        // The control keeps no choice of its own.
        EXPECT_EQ(choice->selectedIndex(), c.selected == QStringLiteral("a") ? 0 : -1) << c.name;
        // The handler refers to the local list, so the control goes before that list does.
        delete choice;
    }
}

TEST_F(SegmentedChoiceTest, ExpandSharesTheWidthOtherwiseShrinksToLabels)
{
    auto *expanded = put(new SegmentedChoice(threeSegments()), 300);
    expanded->setExpand(true);
    QApplication::processEvents();
    const int w0 = expanded->segmentButton(0)->width();
    // One pixel of slack, as the width shared out may not divide evenly by three.
    EXPECT_NEAR(expanded->segmentButton(1)->width(), w0, 1);
    EXPECT_NEAR(expanded->segmentButton(2)->width(), w0, 1);
    auto *natural = new SegmentedChoice(threeSegments());
    // Left without setExpand, this one asks only for what its labels need, which is below the 300
    // given to the other.
    window.layout()->addWidget(natural);
    QApplication::processEvents();
    EXPECT_LT(natural->sizeHint().width(), 300);
    EXPECT_EQ(natural->sizeHint().height(), 36 + 8);
    // Dense lowers the height hint from 44 to 36 at once, on a control that is already laid out.
    natural->setDense(true);
    EXPECT_EQ(natural->sizeHint().height(), 30 + 6);
    EXPECT_EQ(natural->segmentButton(1)->toolTip(), QStringLiteral("tip"));
}

// An expanded choice whose even share would cut one long label gives each label its width and
// shares the rest; only when the labels do not fit together are they cut, as they need.
TEST_F(SegmentedChoiceTest, ExpandCutsNoLabelThatTheWidthHolds)
{
    // The labels differ much in length on purpose: an even share would leave Testing with room to
    // spare while Pre-production might be cut.
    const QList<ChoiceSegment> environments = {ChoiceSegment::of(0, QStringLiteral("Testing")),
                                               ChoiceSegment::of(1, QStringLiteral("Pre-production")),
                                               ChoiceSegment::of(2, QStringLiteral("Production")),
                                               ChoiceSegment::of(3, QStringLiteral("Custom"))};
    auto *choice = put(new SegmentedChoice(environments), 600);
    choice->setExpand(true);
    choice->select(3);
    const int natural = choice->sizeHint().width();
    // Two widths with room to spare, the exact fit, and one 60 pixels short, where cutting can't
    // be avoided.
    for (const int width : {natural + 200, natural + 40, natural, natural - 60}) {
        // A fixed width keeps the window's layout from choosing another one.
        choice->setFixedWidth(width);
        QApplication::processEvents();
        const int last = choice->count() - 1;
        // The first segment lies at the right end in a right-to-left layout, so the span below
        // uses the smaller left and the larger right edge. It adds 1 because QRect's right edge is
        // left + width - 1. The top offset serves as the side margin too: a width of 400 with a
        // top of 4 expects about 392.
        const QRect first = choice->segmentButton(0)->geometry();
        const QRect end = choice->segmentButton(last)->geometry();
        // The segments fill the control, side by side.
        EXPECT_NEAR(std::max(first.right(), end.right()) - std::min(first.left(), end.left()) + 1, width - 2 * first.top(), 3)
            << width;
        for (int i = 0; i < choice->count(); ++i) {
            // From the natural width up no label may be cut. Below it every label is shortened, so
            // the shortage is shared and not put on the longest one.
            if (width >= natural)
                EXPECT_EQ(choice->shownLabel(i), choice->segmentButton(i)->text()) << i << " at " << width;
            else
                EXPECT_NE(choice->shownLabel(i), choice->segmentButton(i)->text()) << i << " at " << width;
        }
    }
}

TEST_F(SegmentedChoiceTest, EditorModeSwitchReportsTheMode)
{
    // The texts compared below are the English ones.
    look(false);
    EditorModeSwitch *modes = put(new EditorModeSwitch(EditorMode::simple));
    EXPECT_TRUE(modes->dense());
    EXPECT_EQ(modes->accessibleName(), QStringLiteral("Editor mode"));
    EXPECT_EQ(modes->segmentButton(0)->text(), QStringLiteral("Simple"));
    EXPECT_EQ(modes->segmentButton(1)->toolTip(), QStringLiteral("Every field on one page"));
    // Stays empty until a report comes, so a silent switch can't pass for one that reported a
    // mode.
    std::optional<EditorMode> reported;
    QObject::connect(modes, &EditorModeSwitch::modeChanged, modes, [&](EditorMode m) { reported = m; });
    QTest::mouseClick(modes->segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(reported, EditorMode::professional);
    // The second argument replaces the label of the first segment only.
    auto *pos = put(new EditorModeSwitch(EditorMode::simple, QStringLiteral("POS")));
    EXPECT_EQ(pos->segmentButton(0)->text(), QStringLiteral("POS"));
}

using EditorHeaderTest = FieldTest;

TEST_F(EditorHeaderTest, ReferenceAndStatusLines)
{
    // Compact headers join reference and status into a subtitle. Wide ones leave the subtitle
    // empty and use a chip for the reference and a dot beside the status. The dot needs a colour:
    // a status without one shows no dot.
    struct Case { const char *name; bool compact; std::optional<QString> reference; std::optional<QString> status;
                  std::optional<QColor> color; QString subtitle; bool chip; bool dot; };
    const Case cases[] = {
        {"compact: reference and status", true, QStringLiteral(" INV-7 "), QStringLiteral("Saved"), std::nullopt,
         QStringLiteral("\u2068INV-7\u2069 · \u2068Saved\u2069"), false, false},
        {"compact: blank reference is none", true, QStringLiteral("   "), std::nullopt, std::nullopt, QString(), false, false},
        {"wide: chip and dot", false, QStringLiteral("INV-7"), QStringLiteral("Saved"), QColor(Qt::green), QString(), true, true},
        {"wide: no colour, no dot", false, std::nullopt, QStringLiteral("Saving…"), std::nullopt, QString(), false, false},
    };
    for (const Case &c : cases) {
        auto *header = put(new EditorHeader(QStringLiteral("New invoice"), c.compact), 600);
        // The reference is trimmed first, so " INV-7 " shows as INV-7, and one made of spaces
        // counts as none and leaves the compact subtitle empty.
        header->setReference(c.reference);
        header->setStatus(c.status, c.color);
        EXPECT_EQ(header->subtitleText(), c.subtitle) << c.name;
        EXPECT_EQ(header->referenceChipShown(), c.chip) << c.name;
        EXPECT_EQ(header->statusDotShown(), c.dot) << c.name;
        EXPECT_EQ(header->height(), c.compact ? 60 : 64) << c.name;
        // The same button reads as close in a compact header and as back in a wide one, here in
        // Arabic. Both forms send the one closeRequested signal.
        EXPECT_EQ(header->closeButton()->toolTip(), c.compact ? QStringLiteral("إغلاق") : QStringLiteral("رجوع")) << c.name;
        int closes = 0;
        QObject::connect(header, &EditorHeader::closeRequested, header, [&] { ++closes; });
        QTest::mouseClick(header->closeButton(), Qt::LeftButton);
        EXPECT_EQ(closes, 1);
        delete header;
    }
}

TEST(FieldScreenshots, SegmentedChoiceAndHeader)
{
    // Called again for each look, so header, choices and switch are rebuilt in that look's
    // language and theme.
    test::saveScreenshots(QStringLiteral("segmented-header"), {640, 300}, [] {
        auto host = std::make_unique<QWidget>();
        // Widgets added to this layout become children of the host, so they are freed with it once
        // its picture is taken.
        auto *layout = new QVBoxLayout(host.get());
        auto *header = new EditorHeader(QStringLiteral("Invoice"), false, {new QToolButton, new HeaderDivider, new QToolButton});
        header->setReference(QStringLiteral("INV-2025-0007"));
        header->setStatus(QStringLiteral("Saved"), J8Tokens::light().successInk);
        layout->addWidget(header);
        auto *compact = new EditorHeader(QStringLiteral("Invoice"), true);
        compact->setReference(QStringLiteral("INV-2025-0007"));
        compact->setStatus(QStringLiteral("Saved"));
        layout->addWidget(compact);
        // Shows a disabled segment beside a selected one at natural width, to compare with the
        // expanded control below.
        auto *choice = new SegmentedChoice(threeSegments(false));
        choice->select(QStringLiteral("a"));
        layout->addWidget(choice);
        auto *expanded = new SegmentedChoice(threeSegments());
        expanded->setExpand(true);
        expanded->select(QStringLiteral("c"));
        layout->addWidget(expanded);
        layout->addWidget(new EditorModeSwitch(EditorMode::professional));
        return host;
    });
}

} // namespace
} // namespace ravlo
