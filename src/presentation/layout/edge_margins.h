#pragma once

class QLayout;

namespace ravlo {

// A layout's margins by its start and end edge: Qt's are physical, so the start is the left one in
// a left-to-right widget and the right one in a right-to-left widget. They are laid again whenever
// the widget's direction changes.
void setEdgeMargins(QLayout *layout, int start, int top, int end, int bottom);

} // namespace ravlo
