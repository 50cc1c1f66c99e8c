#pragma once

class QWidget;

namespace ravlo {

// Qt hands the focus of a control that is disabled (a button waiting for its work) to the next
// control in the tab chain as a Tab press would, and a text field taking the focus so selects
// its text: the next key typed would replace a value nobody touched. A window calls this first
// from its focusNextPrevChild: while its focus is on a disabled control the move is such a
// hand-off, and the focus goes to no control instead; it is back on the control once that is
// enabled again, unless a control outside its containers has taken it meanwhile. True when it
// did so.
bool dropFocusOfDisabledControl(QWidget *window);

} // namespace ravlo
