#pragma once

#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ravlo::test {

// How a road is looked at: its language and the window's width.
struct RoadLook
{
    const char *name;
    bool arabic;
    int width;
};

// Each road in both languages, and once (in Arabic, the harder layout) at 500 px.
inline const RoadLook kRoadLooks[] = {{"arabic", true, 1280}, {"english", false, 1280}, {"narrow", true, 500}};

inline void PrintTo(const RoadLook &look, std::ostream *out) { *out << look.name; }

inline std::string roadLookName(const ::testing::TestParamInfo<RoadLook> &info) { return info.param.name; }

// Every shown widget of the window takes updates: one left with them off (moved while a stack
// switched pages) shows nothing of itself however often it changes.
inline void expectAllPainted(QWidget *window)
{
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        EXPECT_TRUE(w->updatesEnabled()) << w->metaObject()->className() << " " << w->objectName().toStdString() << " in "
                                         << w->parentWidget()->metaObject()->className();
    }
}

} // namespace ravlo::test
