// zq4.dll and the end of its process, and why it is not unloaded while in use.

#include <windows.h>

#include <new>
#include <utility>

#include "internal/chassis_slot.hpp"
#include "library_lifetime.hpp"

namespace korvane::api {
namespace {

// Any address inside the library names it.
const char anchor = 0;

// Stops the wheels of the chassis in the slot (chassis::stop_at_exit) and leaves the slot
// empty, without taking its lock: another thread may have been ended while it held it.
void stop_chassis_at_exit() noexcept {
    auto& slot = the_chassis_slot();
    if (!slot.handle) return;
    slot.handle->stop_at_exit();
    // Kept out of the slot, so that its destruction does not join threads that are gone;
    // moved into storage that is never destroyed, without allocating (a thread may have been
    // ended holding the heap's lock).
    alignas(chassis_handle) static unsigned char abandoned[sizeof(chassis_handle)];
    new (abandoned) chassis_handle(std::move(slot.handle));
}

}  // namespace

void keep_loaded() noexcept {
    // Pinned: FreeLibrary returns at once and the chassis goes on as it was; the library is
    // only let go when the process ends. The flag cannot be undone, so this holds for the rest
    // of the process.
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&anchor), &self);
}

}  // namespace korvane::api

// A non-null `reserved` at DLL_PROCESS_DETACH means the process is ending: Windows has already
// ended every other thread wherever it was, holding whatever locks it held, and the static
// destructors that run after this function would wait on them for ever. The wheels are stopped
// here, waiting for nothing, and the chassis is left undestroyed.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
        korvane::api::stop_chassis_at_exit();
    }
    return TRUE;
}
