#include "presentation/layout/gutter_scroll_area.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// A content whose height follows its width: wrapped text.
QWidget *wrappedText(int words)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *label = new QLabel(QStringList(words, QStringLiteral("word")).join(u' '));
    label->setWordWrap(true);
    layout->addWidget(label);
    return content;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The content's width is the same whether the bar shows or not (so its height cannot make the bar
// come and go), it is as tall as its height for that width or as the viewport, and the free band
// is at the end side in both reading directions.
TEST(GutterScrollAreaTest, TheContentWidthDoesNotDependOnTheBar)
{
    struct Case
    {
        const char *name;
        int words;
        bool bar;
    };
    const Case cases[] = {{"short", 5, false}, {"long", 2000, true}};
    for (const Case &c : cases) {
        GutterScrollArea area;
        area.setLayoutDirection(Qt::LeftToRight);
        QWidget *content = wrappedText(c.words);
        area.setContent(content);
        area.resize(400, 300);
        area.show();
        settle();
        const int bar = area.verticalScrollBar()->sizeHint().width();
        EXPECT_EQ(area.verticalScrollBar()->isVisible(), c.bar) << c.name;
        EXPECT_EQ(content->width(), 400 - bar) << c.name;
        EXPECT_EQ(content->height(), std::max(content->heightForWidth(400 - bar), 300)) << c.name;
        EXPECT_EQ(content->x(), 0) << c.name;
        area.setLayoutDirection(Qt::RightToLeft);
        settle();
        EXPECT_EQ(content->width(), 400 - bar) << c.name;
        EXPECT_EQ(content->geometry().right(), area.viewport()->width() - 1) << c.name;
    }
}

} // namespace
} // namespace ravlo
