#pragma once

#include "widgets/geometry_check.h"

#include <QCoreApplication>
#include <QEvent>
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

// Each road in both languages, wide, at 800 px and at 500 px.
inline const RoadLook kRoadLooks[] = {{"arabic", true, 1400},        {"english", false, 1400},
                                      {"medium", true, 800},         {"medium_english", false, 800},
                                      {"narrow", true, 500},         {"narrow_english", false, 500}};

// What may reach beyond its parent on every road, and why: a card's shadow reaches past the card
// by its blur.
inline const QStringList kRoadMayStandOut = {QStringLiteral("ravlo::CardShadow")};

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

// Nothing of the window (or a dialog over it) cut or standing out of its parent: every one-line
// text fits its room or is elided, no child reaches outside the parent that shows it.
inline void expectLaidOut(QWidget *root, const QString &step)
{
    if (!root)
        return;
    // As before a frame: layout requests that moved a box up the tree have been answered.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(faultText(root, kRoadMayStandOut), std::string())
        << "at " << step.toStdString() << " in " << root->metaObject()->className();
    EXPECT_EQ(textsRunTogether(root).join(QLatin1Char('\n')).toStdString(), std::string())
        << "at " << step.toStdString() << " in " << root->metaObject()->className();
}

// At 1,400 px a header has room for its texts: none is cut with an ellipsis.
inline void expectWholeTexts(QWidget *header, int width, const QString &step)
{
    if (!header || width < 1400)
        return;
    EXPECT_EQ(elidedTexts(header).join(QLatin1Char('\n')).toStdString(), std::string())
        << "at " << step.toStdString() << " in " << header->metaObject()->className();
}

} // namespace ravlo::test
