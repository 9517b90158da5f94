// Large blocks on transparent huge pages where the system hands them out on request.
//
// A block of many megabytes is touched page by page the first time it is written, and
// each 4 KiB page is a fault the system charges to the process: a run over 10^6 rows
// spent about a quarter of its processor time there.  A block mapped on its own, on
// 2 MiB boundaries, and advised onto huge pages before its first write costs one fault
// per 2 MiB instead, and goes back to the system when it is given back.  The advice is
// only advice: where it is refused the block is an ordinary one; on systems without it
// every block is malloc's.
#pragma once

#include <cstddef>

namespace korhost {

// A block of at least `bytes` bytes: malloc's under 4 MiB, a mapping of its own from
// 4 MiB up.  nullptr where no memory is to be had.  Give it back with free_block.
void* allocate_block(std::size_t bytes);

// Gives back a block from allocate_block, or any block from malloc; nullptr is ignored.
void free_block(void* block);

}  // namespace korhost
