// Handing memory that the program freed back to the system.
#pragma once

#include <cstdint>

namespace zidivur::memoria {

// Any thread; never blocks. After large passing work (a whole library built, turned into text and sent to the
// page) the allocator keeps the freed pages in each thread's arena, where the process's resident size counts
// them for as long as it runs. This gives them back a moment later, on a thread of its own, so that what is
// freed around the same time goes in one pass; calls while one is waiting join it.
void soltar_libre_pronto();

// What soltar_libre_pronto has done in this process: passes started and passes finished.
std::uint64_t pasadas_iniciadas();
std::uint64_t pasadas_hechas();

}  // namespace zidivur::memoria
