#include "core/shell/heap_trim.h"

#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void trim_heap_soon([[maybe_unused]] QObject* context)
{
#ifdef __GLIBC__
    // A large payload is freed only once the page has read it, some time
    // after it was handed over.
    constexpr int kDelayMs = 1500;
    // Trimming walks the whole heap: off the main thread, which it would hold up.
    QTimer::singleShot(kDelayMs, context, [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); });
#endif
}
