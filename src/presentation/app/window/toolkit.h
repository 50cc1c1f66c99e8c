#pragma once

namespace ravlo {

// The toolkit side of start-up, once the application object exists: the font notices, the
// platform's own colour scheme (read before the theme replaces it), the fonts and the window icon.
// A header of its own (defined with the rest of start-up): the benchmarks that prepare a
// QApplication need nothing else of start-up.
void prepareToolkit();

} // namespace ravlo
