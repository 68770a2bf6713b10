#pragma once
// Memory for large blocks (answer records, the JSON parser's index) mapped
// straight from the kernel with a huge-page hint. On a virtual machine a page
// fault costs microseconds, and a 2 MiB page takes one fault where 4 KiB
// pages take 512; receiving a list of 100,000 nodes touches tens of MiB.
// Also the word the decoder sends the program's allocator before a long list
// makes a great many small blocks.

#include <cstddef>

namespace quarl::large_blocks {

/// Blocks of at least this many bytes are mapped; smaller ones are not.
constexpr std::size_t kThreshold = std::size_t{1} << 20;

/// A zero-filled, 2 MiB aligned mapping of at least `bytes` bytes, or null
/// when `bytes` is below kThreshold, the mapping fails, or too many blocks
/// are live (the caller then falls back to malloc).
void* allocate(std::size_t bytes) noexcept;

/// Unmaps `p` and returns true when allocate handed it out; false otherwise
/// (the caller then frees it as its own). Safe from any thread.
bool release(void* p) noexcept;

/// Tells the program's allocator that a great many small blocks are about
/// to be made (the records of a long list). Does nothing unless the program
/// installed a way to prepare for them with setManySmallBlocksAhead; an
/// allocator that does should make it safe to call more than once.
void manySmallBlocksAhead() noexcept;
void setManySmallBlocksAhead(void (*prepare)() noexcept) noexcept;

}  // namespace quarl::large_blocks
