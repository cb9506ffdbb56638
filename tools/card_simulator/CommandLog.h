// Every command frame the card was sent, in order. Frames are copied into blocks filled one after
// the other, so that logging one neither allocates on its own nor moves those logged before it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class CommandLog {
public:
    void Add(const uint8_t* pFrame, uint32_t nLength) {
        if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < nLength) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(std::max<size_t>(BLOCK_SIZE, nLength));
        }
        std::vector<uint8_t>& block = m_blocks.back();
        m_frames.push_back({m_blocks.size() - 1, block.size(), nLength});
        block.insert(block.end(), pFrame, pFrame + nLength);
    }

    std::vector<std::vector<uint8_t>> Frames() const {
        std::vector<std::vector<uint8_t>> frames;
        frames.reserve(m_frames.size());
        for (const FRAME& frame : m_frames) {
            const uint8_t* pStart = m_blocks[frame.nBlock].data() + frame.nAt;
            frames.emplace_back(pStart, pStart + frame.nLength);
        }
        return frames;
    }

private:
    struct FRAME {
        size_t nBlock;
        size_t nAt;
        uint32_t nLength;
    };
    static constexpr size_t BLOCK_SIZE = 64 * 1024;

    std::vector<std::vector<uint8_t>> m_blocks;
    std::vector<FRAME> m_frames;
};
