#pragma once
// A growing sequence of samples kept in blocks of fixed size: growing adds a
// block and never copies what is there, so a buffer of millions of samples
// never needs twice its room, not even for a moment. Not synchronised: the
// channel's owner guards it with its lock.

#include <cstddef>
#include <memory>
#include <vector>

#include "plib/plib_acq_msgs.h"

class acq_sample_store_t {
public:
    static constexpr std::size_t BLOCK_SHIFT = 16;
    static constexpr std::size_t BLOCK_SIZE = std::size_t{1} << BLOCK_SHIFT; // samples, 1 MiB a block

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const plib_sample_t& operator[](std::size_t index) const
    {
        return m_blocks[index >> BLOCK_SHIFT][index & (BLOCK_SIZE - 1)];
    }
    const plib_sample_t& back() const { return (*this)[m_size - 1]; }

    void push_back(const plib_sample_t& sample)
    {
        if ((m_size >> BLOCK_SHIFT) == m_blocks.size()) {
            m_blocks.emplace_back(new plib_sample_t[BLOCK_SIZE]);
        }
        m_blocks[m_size >> BLOCK_SHIFT][m_size & (BLOCK_SIZE - 1)] = sample;
        ++m_size;
    }

    // Gives every block back.
    void clear()
    {
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_size = 0;
    }

    // The first index in [first, last) for which below is false, where below
    // is true for a leading run of the range and false after it.
    template <typename below_t> std::size_t partition_point(std::size_t first, std::size_t last, below_t below) const
    {
        while (first < last) {
            const std::size_t middle = first + (last - first) / 2;
            if (below((*this)[middle])) {
                first = middle + 1;
            } else {
                last = middle;
            }
        }
        return first;
    }

private:
    std::vector<std::unique_ptr<plib_sample_t[]>> m_blocks;
    std::size_t m_size = 0;
};
