#pragma once

namespace ravlo {

// Installs, once for the whole program, that a field changing its value on the wheel (a combo
// box, a spin box, a time or date box) takes the wheel only while it has the focus: without it,
// the wheel scrolls the page the field sits on, and never gives the field the focus either. A
// pointer resting on a form while the page scrolls must not edit it. The theme's apply calls it.
void guardFieldWheels();

} // namespace ravlo
