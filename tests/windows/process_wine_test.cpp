// A host that lets zq4.dll go while connected, and zq4ctl's console window closing during a
// move, under Wine against zq4-sim. The program does not link zq4.dll: it loads it as a host
// that loads libraries on demand does.
//
//   zq4_wine_process_test free-library PORT STATUS
//       connects and drives, unloads zq4.dll with FreeLibrary, then checks that the call
//       returned at once, that the library stays loaded (it is pinned once connected), that
//       the wheels come to a stand, and that loading it again finds the chassis
//   zq4_wine_process_test console-close PORT STATUS
//       runs zq4ctl.exe --port PORT straight and, while it moves, calls its console handler
//       with CTRL_CLOSE_EVENT the way the system does (a thread of the process at CtrlRoutine);
//       the wheels must stand when the handler returns
//
// STATUS is the simulator's status output, one line every 50 ms with "wheels=LEFT,RIGHT".
// Prints one line per failed check and exits 1 when any failed.

#include <windows.h>

#include <korvane/zq4_flat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
}

double seconds_since(steady::time_point start) {
    return std::chrono::duration<double>(steady::now() - start).count();
}

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = steady::now() + limit;
    while (!condition()) {
        if (steady::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The simulator's status output.
class status_file {
  public:
    explicit status_file(std::string path) : path_(std::move(path)) {}

    // Where the output ends now: lines after it were written later.
    std::streamoff end() const {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        return in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }

    // The last complete line after `from`, empty when there is none yet.
    std::string last_line(std::streamoff from = 0) const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(from);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto end = text.rfind('\n');
        if (end == std::string::npos) return {};
        text.resize(end);
        const auto begin = text.rfind('\n');
        return begin == std::string::npos ? text : text.substr(begin + 1);
    }

    // The speeds of the wheels in a status line, rad/s; NaN when the line has none.
    static std::pair<double, double> wheels(const std::string& line) {
        const auto at = line.find("wheels=");
        if (at == std::string::npos) return {NAN, NAN};
        char* end = nullptr;
        const double left = std::strtod(line.c_str() + at + 7, &end);
        const double right = *end == ',' ? std::strtod(end + 1, nullptr) : NAN;
        return {left, right};
    }

    static bool standing(const std::string& line) {
        const auto [left, right] = wheels(line);
        return left == 0 && right == 0;
    }

    static bool driving(const std::string& line) {
        const auto [left, right] = wheels(line);
        return left > 1 && right > 1;
    }

    // The first line written after `from`, waiting up to a second for it.
    std::string next_line(std::streamoff from) const {
        std::string line;
        wait_for([&] { return !(line = last_line(from)).empty(); }, 1000ms);
        return line;
    }

  private:
    std::string path_;
};

// The flat functions this program calls, looked up in the loaded library.
struct flat_functions {
    decltype(&zq4_initialize) initialize = nullptr;
    decltype(&zq4_get_error_info) get_error_info = nullptr;
    decltype(&zq4_remove_error_info) remove_error_info = nullptr;
    decltype(&zq4_unlock) unlock = nullptr;
    decltype(&zq4_check_state) check_state = nullptr;
    decltype(&zq4_drive_velocity) drive_velocity = nullptr;
    decltype(&zq4_shutdown) shutdown = nullptr;

    explicit flat_functions(HMODULE library) {
        const auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(::GetProcAddress(library, name)));
            check(function != nullptr, std::string("zq4.dll exports ") + name);
        };
        find(initialize, "zq4_initialize");
        find(get_error_info, "zq4_get_error_info");
        find(remove_error_info, "zq4_remove_error_info");
        find(unlock, "zq4_unlock");
        find(check_state, "zq4_check_state");
        find(drive_velocity, "zq4_drive_velocity");
        find(shutdown, "zq4_shutdown");
    }

    std::string take_text(zq4_handler_t id) const {
        std::string text = get_error_info(id);
        remove_error_info(id);
        return text;
    }
};

int run_free_library(const std::string& port, const status_file& status) {
    HMODULE library = ::LoadLibraryW(L"zq4.dll");
    check(library != nullptr, "LoadLibrary zq4.dll");
    if (library == nullptr) return 1;
    const flat_functions zq4(library);
    if (failures != 0) return 1;
    double progress = 0;
    check(zq4.take_text(zq4.initialize(port.c_str(), &progress)).empty(), "connects on " + port);
    check(zq4.take_text(zq4.unlock()).empty(), "unlock");
    check(wait_for([&] { return zq4.check_state() == ZQ4_STATE_UNLOCKED; }, 3000ms),
          "the chassis shows as unlocked");
    const auto start = steady::now();
    while (seconds_since(start) < 1) {
        zq4.drive_velocity(0.2, 0);
        std::this_thread::sleep_for(50ms);
    }
    check(status_file::driving(status.last_line()), "drives: " + status.last_line());
    if (failures != 0) return 1;

    const auto freeing = steady::now();
    check(::FreeLibrary(library) != 0, "FreeLibrary");
    check(seconds_since(freeing) < 1,
          "FreeLibrary returns within 1 s: " + std::to_string(seconds_since(freeing)) + " s");
    check(::GetModuleHandleW(L"zq4.dll") == library, "zq4.dll stays loaded once connected");
    // Nobody renews the target: the chassis stops it when it lapses (0.5 s).
    check(wait_for([&] { return status_file::standing(status.last_line()); }, 2000ms),
          "the wheels stand after FreeLibrary: " + status.last_line());
    check(seconds_since(freeing) < 1.5,
          "... within 1.5 s: " + std::to_string(seconds_since(freeing)) + " s");

    // Loaded again, it is the same library with the same chassis.
    check(::LoadLibraryW(L"zq4.dll") == library, "LoadLibrary gives the same zq4.dll");
    check(zq4.check_state() == ZQ4_STATE_UNLOCKED, "the chassis is still connected");
    check(zq4.take_text(zq4.shutdown()).empty(), "shutdown");
    return failures == 0 ? 0 : 1;
}

std::wstring program_directory() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) break;
        path.resize(path.size() * 2);
    }
    std::wstring directory(path.data());
    return directory.substr(0, directory.find_last_of(L"\\/") + 1);
}

int run_console_close(const std::string& port, const status_file& status) {
    std::wstring command = L"\"" + program_directory() + L"zq4ctl.exe\" --port " +
                           std::wstring(port.begin(), port.end()) + L" straight 0.2 3";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    check(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &child) != 0,
          "zq4ctl.exe starts");
    if (failures != 0) return 1;
    check(wait_for([&] { return status_file::driving(status.last_line()); }, 15000ms),
          "zq4ctl drives: " + status.last_line());

    // The system delivers console events by starting a thread of the process at CtrlRoutine,
    // which calls the handlers; it is at the same address in every process.
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
    check(routine != nullptr, "kernel32 exports CtrlRoutine");
    if (failures == 0) {
        const auto closing = steady::now();
        const HANDLE handler = ::CreateRemoteThread(
            child.hProcess, nullptr, 0, routine,
            reinterpret_cast<void*>(std::uintptr_t{CTRL_CLOSE_EVENT}), 0, nullptr);
        check(handler != nullptr, "a thread at CtrlRoutine in zq4ctl.exe");
        if (handler != nullptr) {
            check(::WaitForSingleObject(handler, 10000) == WAIT_OBJECT_0, "the handler returns");
            const std::streamoff returned = status.end();
            const double took = seconds_since(closing);
            check(took < 5, "the handler returns within the 5 s the system allows: " +
                                std::to_string(took) + " s");
            const std::string after = status.next_line(returned);
            check(status_file::standing(after),
                  "the wheels stand when the handler has returned: " + after);
            ::CloseHandle(handler);
        }
    }
    // The system would end the process now; Wine leaves that to the program.
    if (::WaitForSingleObject(child.hProcess, 5000) != WAIT_OBJECT_0) {
        check(false, "zq4ctl.exe ends after the handler");
        ::TerminateProcess(child.hProcess, 1);
    }
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "free-library") {
        return run_free_library(args[1], status_file(args[2]));
    }
    if (args.size() == 3 && args[0] == "console-close") {
        return run_console_close(args[1], status_file(args[2]));
    }
    std::fprintf(stderr,
                 "usage: zq4_wine_process_test free-library PORT STATUS | console-close PORT "
                 "STATUS\n");
    return 2;
}
