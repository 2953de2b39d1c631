#pragma once

namespace tessaryn {

// Hands the heap's free pages back to the system. The allocator keeps what a closed window
// freed for later use; call this once such a large structure is gone.
void returnFreedMemory();

} // namespace tessaryn
