// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/GrowingBlock.h"

#include <algorithm>
#include <cstdlib>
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
    , m_capacity(std::exchange(other.m_capacity, 0)) {}

GrowingBlock& GrowingBlock::operator=(GrowingBlock&& other) noexcept {
    GrowingBlock gone(std::move(*this));
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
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

void GrowingBlock::resizeTo(qsizetype capacity) {
#if defined(Q_OS_LINUX)
    // The system hands memory out in whole pages; a small block is rounded to pages of 4 KB, a large one to units.
    constexpr qsizetype page = 4096;
    capacity = capacity >= unit ? (capacity + unit - 1) / unit * unit : (capacity + page - 1) / page * page;
    if (capacity == m_capacity)
        return;
    if (capacity == 0)
        munmap(m_data, size_t(m_capacity));
    else
        m_data = mapped(m_data, m_capacity, capacity);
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
