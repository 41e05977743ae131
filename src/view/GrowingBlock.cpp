// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/GrowingBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

#if defined(Q_OS_LINUX)
constexpr qsizetype unit = qsizetype(2) << 20; // a large page

// Memory of our own, in whole units, offered to the system for large pages.
char* mapped(char* old, qsizetype oldCapacity, qsizetype capacity) {
    void* block = old ? mremap(old, size_t(oldCapacity), size_t(capacity), MREMAP_MAYMOVE)
                      : mmap(nullptr, size_t(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    // Advice only: without large pages the block still works, a page at a time.
    madvise(block, size_t(capacity), MADV_HUGEPAGE);
    return static_cast<char*>(block);
}
#endif

} // namespace

GrowingBlock::GrowingBlock(GrowingBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
    , m_pieced(std::exchange(other.m_pieced, false)) {}

GrowingBlock& GrowingBlock::operator=(GrowingBlock&& other) noexcept {
    GrowingBlock gone(std::move(*this));
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_pieced = std::exchange(other.m_pieced, false);
    return *this;
}

GrowingBlock::~GrowingBlock() {
    resizeTo(0);
}

void GrowingBlock::reserve(qsizetype capacity) {
    if (capacity > m_capacity)
        resizeTo(std::max(capacity, m_capacity + m_capacity / 2));
}

void GrowingBlock::squeeze() {
    resizeTo(m_size);
}

qsizetype GrowingBlock::adjoin(GrowingBlock&& tail, qsizetype bytes) {
    GrowingBlock gone(std::move(tail));
    bytes = std::clamp<qsizetype>(bytes, 0, gone.m_size);
    if (bytes == 0)
        return m_size;
    constexpr qsizetype page = 4096;
    const qsizetype at = (m_size + page - 1) / page * page;
#if defined(Q_OS_LINUX)
    {
        // The tail's pages are moved behind ours: first room for them, then the move puts them in its place.
        const qsizetype tailPages = (bytes + page - 1) / page * page;
        if (m_capacity < at + tailPages)
            resizeTo(at + tailPages);
        if (mremap(gone.m_data, size_t(tailPages), size_t(tailPages), MREMAP_MAYMOVE | MREMAP_FIXED, m_data + at) !=
            MAP_FAILED) {
            // What lay beyond the tail's first pages is still mapped at the old place.
            if (gone.m_capacity > tailPages)
                munmap(gone.m_data + tailPages, size_t(gone.m_capacity - tailPages));
            gone.m_data = nullptr;
            gone.m_capacity = 0;
            m_pieced = true;
        } else {
            std::memcpy(m_data + at, gone.m_data, size_t(bytes));
        }
    }
#else
    reserve(at + bytes);
    std::memcpy(m_data + at, gone.m_data, size_t(bytes));
#endif
    // A writer may have left bytes past the end (room() was larger than what it kept).
    if (at > m_size)
        std::memset(m_data + m_size, 0, size_t(at - m_size));
    m_size = at + bytes;
    return at;
}

void GrowingBlock::resizeTo(qsizetype capacity) {
#if defined(Q_OS_LINUX)
    // The system hands memory out in whole pages; a small block is rounded to pages of 4 KB, a large one to units.
    constexpr qsizetype page = 4096;
    capacity = capacity >= unit ? (capacity + unit - 1) / unit * unit : (capacity + page - 1) / page * page;
    if (capacity == m_capacity)
        return;
    if (capacity == 0) {
        munmap(m_data, size_t(m_capacity));
    } else if (m_pieced) {
        char* block = mapped(nullptr, 0, capacity);
        std::memcpy(block, m_data, size_t(std::min(m_size, capacity)));
        munmap(m_data, size_t(m_capacity));
        m_data = block;
    } else {
        m_data = mapped(m_data, m_capacity, capacity);
    }
    m_pieced = false;
#else
    if (capacity == 0) {
        std::free(m_data);
    } else {
        void* block = std::realloc(m_data, size_t(capacity));
        if (!block)
            throw std::bad_alloc();
        m_data = static_cast<char*>(block);
    }
#endif
    if (capacity == 0)
        m_data = nullptr;
    m_capacity = capacity;
}
