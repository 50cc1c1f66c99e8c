#pragma once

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

} // namespace ravlo::test
