// The one lock that serialises every operation on a game's copies or slots as a whole (a copy, a restore,
// a slot switch, moving a game's folder, the cloud transfers of copies).
#pragma once

#include <mutex>

namespace zidivur::rozovaz {

// Any thread; blocks while another operation runs, with no time limit. Taken before any other lock of the
// copies (the settings' cache, the learned file, the loaded rules).
std::mutex& bloqueo_operaciones();

}  // namespace zidivur::rozovaz
