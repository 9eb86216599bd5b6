// Ctrl-C and the other console control events, delivered as the signal numbers zq4ctl uses
// elsewhere: Ctrl-C and Ctrl-Break as SIGINT, closing the console, logging off and shutting
// down as SIGTERM. The system runs the handler on a thread of its own, so the functions may
// call into the SDK from there. After the last three the system ends the process as soon as
// the handler returns, so the handler returns only when `before_end` has made the chassis safe.

#include <windows.h>

#include <csignal>
#include <mutex>
#include <system_error>

#include "signal_watcher.hpp"

namespace zq4ctl {
namespace {

// The functions of the one watcher of the process, under `watcher_mutex`. The destructor
// takes them away under the lock, so no call is running once the watcher is gone.
std::mutex watcher_mutex;
std::function<void(int)>* watcher_function = nullptr;
std::function<void()>* watcher_before_end = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    std::lock_guard lock(watcher_mutex);
    if (watcher_function == nullptr) return FALSE;
    (*watcher_function)(interrupt ? SIGINT : SIGTERM);
    if (!interrupt && *watcher_before_end) (*watcher_before_end)();
    return TRUE;
}

}  // namespace

signal_watcher::signal_watcher(std::function<void(int signal)> on_signal)
    : on_signal_(std::move(on_signal)) {
    {
        std::lock_guard lock(watcher_mutex);
        watcher_function = &on_signal_;
        watcher_before_end = &before_end_;
    }
    if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
        const auto code = static_cast<int>(::GetLastError());
        std::lock_guard lock(watcher_mutex);
        watcher_function = nullptr;
        watcher_before_end = nullptr;
        throw std::system_error(code, std::system_category(), "SetConsoleCtrlHandler");
    }
}

void signal_watcher::set_before_end(std::function<void()> before_end) {
    std::lock_guard lock(watcher_mutex);
    before_end_ = std::move(before_end);
}

signal_watcher::~signal_watcher() {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    std::lock_guard lock(watcher_mutex);
    watcher_function = nullptr;
    watcher_before_end = nullptr;
}

void signal_watcher::watch() {}

// A Windows console has no stop signals: a process is never stopped from its terminal.
bool signal_watcher::is_stop_signal(int) noexcept {
    return false;
}

void signal_watcher::suspend() noexcept {}

}  // namespace zq4ctl
