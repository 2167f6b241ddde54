#pragma once
// Storage for arrays the size of an image (pictures, the detection's working arrays).
// Large blocks are mapped straight from the system: their pages arrive zero-filled and are
// committed only when first touched, so a new picture needs no clearing pass, and a reader
// can take room for the whole declared image up front while memory grows only with the
// rows the file really fills. Small blocks come zeroed from the heap.
//
// Elements made without a value (resize, the size constructor) are left as the memory has
// them: zero in fresh storage. A vector shrunk and grown again keeps its old content in the
// regrown part; code that needs zeros there must write them (assign).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

template <typename T>
class TBigAllocator {
public:
    using value_type = T;

    TBigAllocator() = default;
    template <typename U>
    TBigAllocator(const TBigAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
#if defined(__linux__)
        if (bytes >= MapThreshold) {
            void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
#endif
        void* p = std::calloc(n == 0 ? 1 : n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) {
#if defined(__linux__)
        if (n * sizeof(T) >= MapThreshold) {
            munmap(p, n * sizeof(T));
            return;
        }
#endif
        std::free(p);
    }

    // No value: the storage's own (zero when fresh). With a value: that value.
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const TBigAllocator<U>&) const {
        return true;
    }

private:
    static constexpr std::size_t MapThreshold = std::size_t{256} << 10;
};

template <typename T>
using TBigVector = std::vector<T, TBigAllocator<T>>;

// The pixels of a picture.
using TPixels = TBigVector<std::uint8_t>;
