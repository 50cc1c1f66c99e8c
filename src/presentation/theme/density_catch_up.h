#pragma once

class QWidget;

namespace ravlo {

// A widget about to be shown that was hidden when the window crossed the phone width takes the
// density it has now, so its layout runs once with it; the theme's watch does it on show otherwise.
void catchUpDensity(QWidget *widget);
// A new window takes the current density.
void markWindowDensity(QWidget *window);

} // namespace ravlo
