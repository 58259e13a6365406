// Transparent huge pages for the large, randomly read tables (key index, scan state): one TLB
// entry per 2 MB instead of per 4 KB. Only a hint: where the kernel does not offer them, or
// the block is small, nothing changes.
#pragma once

#include <cstddef>

// Asks for huge pages on the 2 MB-aligned part of [block, block + bytes). Call it before the
// block is first written, so that the pages are faulted in huge.
void advise_huge_pages(void* block, std::size_t bytes);
