#pragma once

namespace ravlo {

class ScreenRegistry;

// The receipt display's part of start-up: where the receipt PDF's fonts are shipped.
void registerReceiptScreens(ScreenRegistry &registry);

} // namespace ravlo
