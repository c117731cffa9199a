#pragma once

// Counts the heap requests (malloc, calloc, realloc, the aligned variants, and
// so every operator new) that the constructing thread makes while a watch is
// alive, to prove that audio-thread code allocates nothing, whatever library
// the allocation would come from.
//
// The counting works by replacing the C allocator's entry points in the test
// program and forwarding them to the C library's own allocator; it is only
// possible with glibc and without AddressSanitizer or ThreadSanitizer, which
// replace the allocator themselves. available() says whether requests are seen.
class HeapRequestWatch
{
public:
    HeapRequestWatch();
    ~HeapRequestWatch();

    HeapRequestWatch (const HeapRequestWatch&) = delete;
    HeapRequestWatch& operator= (const HeapRequestWatch&) = delete;

    // Heap requests of the watched thread since construction.
    long requests() const;

    static bool available();
};
