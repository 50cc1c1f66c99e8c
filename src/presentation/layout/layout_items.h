#pragma once

class QLayout;

namespace ravlo {

// Empties a layout. Its widgets are hidden at once and deleted on a later turn of the event loop:
// one of them may be sending the signal that led here.
void takeItemsLater(QLayout *layout);

} // namespace ravlo
