/*
 * Runs layoutFaults over a small window for five content sizes and checks only whether it reports
 * anything, not what it reports. Each case sets the content's minimum size and, through the
 * vertical bar policy, the direction that may scroll. Content wider than 200 is therefore a fault
 * on a page but not in a sideways row, and content taller than 50 is the reverse.
 */
#include "widgets/geometry_check.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::test {
namespace {

// A 200 x 50 scroll area holding a content widget of the given size, as a sideways row (vertical
// bar always off) or as a page that scrolls up and down.
struct AreaCase
{
    const char *name;
    bool sidewaysRow;
    QSize content;
    bool fault;
};

class ScrolledContentTest : public ::testing::TestWithParam<AreaCase>
{
};

TEST_P(ScrolledContentTest, StandsOutOnlyWhereItsAreaDoesNotScroll)
{
    const AreaCase c = GetParam();
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(&root);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(c.sidewaysRow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    // The area resizes its content to the viewport, so only the minimum size can make it overflow.
    // With {100, 58} the content is laid out 200 wide and 58 tall, 8 more than the area shows.
    content->setMinimumSize(c.content);
    area->setWidget(content);
    layout->addWidget(area);
    root.resize(200, 50);
    root.show();
    area->setFixedSize(200, 50);
    root.layout()->activate();
    QCoreApplication::processEvents();

    const QStringList faults = layoutFaults(&root);
    EXPECT_EQ(!faults.isEmpty(), c.fault) << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Areas, ScrolledContentTest,
                         ::testing::Values(AreaCase{"row_wider", true, {600, 50}, false},
                                           AreaCase{"row_taller", true, {100, 58}, true},
                                           AreaCase{"page_taller", false, {100, 400}, false},
                                           AreaCase{"page_wider", false, {600, 20}, true},
                                           AreaCase{"row_fits", true, {100, 50}, false}),
                         [](const ::testing::TestParamInfo<AreaCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ravlo::test
