#include "tests/unit/HeapRequestWatch.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #include <pthread.h>
 #define HEAP_REQUEST_WATCH_AVAILABLE 1
#else
 #define HEAP_REQUEST_WATCH_AVAILABLE 0
#endif

namespace
{
// The watched thread (0: none) and its request count. Plain atomics only: the
// allocator entry points below run before and after everything else in the program.
std::atomic<unsigned long> watchedThread { 0 };
std::atomic<long> watchedRequests { 0 };

#if HEAP_REQUEST_WATCH_AVAILABLE
unsigned long currentThread()
{
    return static_cast<unsigned long> (pthread_self());
}

void noteRequest()
{
    const auto watched = watchedThread.load (std::memory_order_relaxed);

    if (watched != 0 && watched == currentThread())
        watchedRequests.fetch_add (1, std::memory_order_relaxed);
}
#endif
} // namespace

#if HEAP_REQUEST_WATCH_AVAILABLE
// glibc's own allocator under its internal names; the replacements forward to
// it, so memory from either side may be freed by glibc's free, which stays as it is.
extern "C" void* __libc_malloc (size_t size) noexcept;
extern "C" void* __libc_calloc (size_t count, size_t size) noexcept;
extern "C" void* __libc_realloc (void* pointer, size_t size) noexcept;
extern "C" void* __libc_memalign (size_t alignment, size_t size) noexcept;

extern "C" void* malloc (size_t size) noexcept
{
    noteRequest();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size) noexcept
{
    noteRequest();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, size_t size) noexcept
{
    noteRequest();
    return __libc_realloc (pointer, size);
}

extern "C" void* memalign (size_t alignment, size_t size) noexcept
{
    noteRequest();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteRequest();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** pointer, size_t alignment, size_t size) noexcept
{
    noteRequest();

    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* memory = __libc_memalign (alignment, size);

    if (memory == nullptr)
        return ENOMEM;

    *pointer = memory;
    return 0;
}
#endif

HeapRequestWatch::HeapRequestWatch()
{
#if HEAP_REQUEST_WATCH_AVAILABLE
    watchedRequests.store (0);
    watchedThread.store (currentThread());
#endif
}

HeapRequestWatch::~HeapRequestWatch()
{
    watchedThread.store (0);
}

long HeapRequestWatch::requests() const
{
    return watchedRequests.load();
}

bool HeapRequestWatch::available()
{
    return HEAP_REQUEST_WATCH_AVAILABLE != 0;
}
