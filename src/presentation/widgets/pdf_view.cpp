#include "presentation/widgets/pdf_view.h"

#include <QPdfView>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define RAVLO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAVLO_LEAK_CHECKED 1
#endif
#endif

#if defined(RAVLO_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace ravlo {

namespace {
std::atomic<bool> madeOne = false;
} // namespace

bool pdfViewMade()
{
    return madeOne;
}

QPdfView *newPdfView(QWidget *parent)
{
    madeOne = true;
#if defined(RAVLO_LEAK_CHECKED)
    const __lsan::ScopedDisabler qtsOwn;
#endif
    return new QPdfView(parent);
}

} // namespace ravlo

// The library compiles in batches: the next file of this one starts without it.
#undef RAVLO_LEAK_CHECKED
