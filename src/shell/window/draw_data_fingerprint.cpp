/*
 * Hashes a frame's ImGui draw data into one 64-bit number by chaining value after value through
 * the same fold, so the result depends on order as well as content. DrawDataFingerprint starts the
 * chain and walks the lists, while FoldIntoFingerprint does the mixing and can also extend a
 * finished digest. No state is kept between calls.
 */
#include "shell/window/draw_data_fingerprint.h"

#include <cstring>

namespace {

constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;

// Hashes the object's raw bytes, so T must be a plain value without padding, or equal values could
// give different digests.
template <typename T>
std::uint64_t FoldValue(std::uint64_t digest, const T& value)
{
    return FoldIntoFingerprint(digest, &value, sizeof value);
}

}  // namespace

std::uint64_t FoldIntoFingerprint(std::uint64_t digest, const void* bytes, std::size_t size)
{
    // FNV-1a over eight bytes at a time: a frame holds some hundred kilobytes.
    const auto* data = static_cast<const unsigned char*>(bytes);
    // A size of 20 takes two 8-byte words and then four single bytes; a size of 0 returns the
    // digest unchanged.
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        // Copied rather than read through a cast pointer, because the bytes need not be aligned
        // for a 64-bit read.
        std::memcpy(&word, data + at, sizeof word);
        digest = (digest ^ word) * kPrime;
    }
    for (; at < size; ++at)
        digest = (digest ^ data[at]) * kPrime;
    return digest;
}

std::uint64_t DrawDataFingerprint(const ImDrawData& data)
{
    std::uint64_t digest = kOffsetBasis;
    digest = FoldValue(digest, data.DisplayPos);
    digest = FoldValue(digest, data.DisplaySize);
    digest = FoldValue(digest, data.FramebufferScale);
    digest = FoldValue(digest, data.CmdListsCount);
    for (int list = 0; list < data.CmdListsCount; ++list) {
        const ImDrawList& draw_list = *data.CmdLists[list];
        // The count goes in ahead of the contents, so the boundary between one buffer and the next
        // is part of the digest.
        digest = FoldValue(digest, draw_list.VtxBuffer.Size);
        digest = FoldIntoFingerprint(digest, draw_list.VtxBuffer.Data,
                                     static_cast<std::size_t>(draw_list.VtxBuffer.size_in_bytes()));
        digest = FoldValue(digest, draw_list.IdxBuffer.Size);
        digest = FoldIntoFingerprint(digest, draw_list.IdxBuffer.Data,
                                     static_cast<std::size_t>(draw_list.IdxBuffer.size_in_bytes()));
        // Commands are folded field by field, so padding inside ImDrawCmd cannot make equal
        // commands differ.
        for (const ImDrawCmd& command : draw_list.CmdBuffer) {
            digest = FoldValue(digest, command.ClipRect);
            digest = FoldValue(digest, command.TextureId);
            digest = FoldValue(digest, command.VtxOffset);
            digest = FoldValue(digest, command.IdxOffset);
            digest = FoldValue(digest, command.ElemCount);
            digest = FoldValue(digest, command.UserCallback);
        }
    }
    return digest;
}
