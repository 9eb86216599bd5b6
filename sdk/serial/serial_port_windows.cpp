#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "korvane/common/failure.hpp"
#include "serial/serial_port.hpp"

namespace korvane::serial {
namespace {

using steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A write gets this long per byte in all.
constexpr auto write_time_per_byte = 10ms;
constexpr DWORD queue_size = 256;

// The timer resolution asked for while a port is open: the periodic requests and the control
// step run every 20 ms, which the default 15.6 ms tick would stretch to about 31 ms.
constexpr UINT timer_period_ms = 1;

// A failure on the open port: the line is gone or broken.
[[noreturn]] void fail(const std::string& port, const char* step, DWORD code, int line) {
    throw failure(zq4::error::port_failed, error_text::serial_port_failure(step, code, line),
                  static_cast<int>(code), port);
}

// A failure while opening. Windows refuses a port that another program has open as it refuses
// one this user may not open (ERROR_ACCESS_DENIED); the first is by far the more common.
[[noreturn]] void fail_opening(const std::string& port, const char* step, DWORD code, int line) {
    const bool in_use = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
    throw failure(in_use ? zq4::error::port_in_use : zq4::error::port_unavailable,
                  error_text::serial_port_failure(step, code, line), static_cast<int>(code), port);
}

// "COM3" becomes \\.\COM3, which also reaches COM10 and above; a name that already is a
// device path is kept. UTF-8 to UTF-16, so that any name the discovery lists can be opened.
std::wstring device_path(const std::string& name) {
    std::wstring wide;
    if (!name.empty()) {
        const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                               static_cast<int>(name.size()), nullptr, 0);
        if (size > 0) {
            wide.resize(static_cast<std::size_t>(size));
            ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                  static_cast<int>(name.size()), wide.data(), size);
        }
    }
    return wide.starts_with(L"\\\\") ? wide : L"\\\\.\\" + wide;
}

// Read time-outs: a read waits for its first byte without limit (a break ends it), then
// returns once the line has been silent for `interval_ms` after the last byte. The interval
// has millisecond steps and cannot be zero (zero switches it off), so the shortest is 1 ms.
COMMTIMEOUTS timeouts_for(DWORD interval_ms) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = std::max<DWORD>(interval_ms, 1);
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier =
        static_cast<DWORD>(std::chrono::milliseconds(write_time_per_byte).count());
    timeouts.WriteTotalTimeoutConstant = 0;
    return timeouts;
}

DWORD to_interval_ms(std::chrono::microseconds interval) {
    const auto ms = (std::max(interval.count(), std::int64_t{0}) + 999) / 1000;
    return static_cast<DWORD>(std::clamp<std::int64_t>(ms, 1, 60000));
}

}  // namespace

struct serial_port::impl {
    // The name the port was opened by, for the failures.
    std::string name;
    std::atomic<HANDLE> handle{INVALID_HANDLE_VALUE};
    // Breaks in progress: a read that ends as cancelled while one runs was interrupted on
    // purpose; cancelled at any other time, the device itself gave up.
    std::atomic<int> breaking{0};

    // Used by the one read in progress, under read_mutex_; a break cancels exactly this
    // operation and never a write.
    OVERLAPPED read_operation{};
    HANDLE read_event = nullptr;
    DWORD applied_interval_ms = 3;

    // Used by the writer whose turn it is.
    OVERLAPPED write_operation{};
    HANDLE write_event = nullptr;

    ~impl() {
        if (read_event != nullptr) ::CloseHandle(read_event);
        if (write_event != nullptr) ::CloseHandle(write_event);
    }
};

serial_port::serial_port(const std::string& name) : impl_(std::make_unique<impl>()) {
    // Not shared: the first owner keeps every later open out.
    const HANDLE port = ::CreateFileW(device_path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        fail_opening(name, "CreateFileW(...)", ::GetLastError(), __LINE__);
    }
    impl_->name = name;
    // Fails a step after the open: closes the port, so that it can be opened again.
    const auto fail_closing = [port, &name](const char* step, int line) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(port);
        fail_opening(name, step, code, line);
    };

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb)) fail_closing("GetCommState(handle, &dcb)", __LINE__);
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!::SetCommState(port, &dcb)) fail_closing("SetCommState(handle, &dcb)", __LINE__);
    impl_->applied_interval_ms = to_interval_ms(silence_interval_.load());
    COMMTIMEOUTS timeouts = timeouts_for(impl_->applied_interval_ms);
    if (!::SetCommTimeouts(port, &timeouts)) {
        fail_closing("SetCommTimeouts(handle, &timeouts)", __LINE__);
    }
    if (!::SetupComm(port, queue_size, queue_size)) {
        fail_closing("SetupComm(handle, in_buffer_size, out_buffer_size)", __LINE__);
    }
    if (!::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR)) {
        fail_closing("PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR)", __LINE__);
    }
    impl_->read_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (impl_->read_event == nullptr) fail_closing("CreateEventW(...)", __LINE__);
    impl_->write_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (impl_->write_event == nullptr) fail_closing("CreateEventW(...)", __LINE__);
    impl_->handle.store(port);
    ::timeBeginPeriod(timer_period_ms);
}

serial_port::~serial_port() {
    close();
}

void serial_port::close() noexcept {
    const HANDLE port = impl_->handle.load();
    if (port == INVALID_HANDLE_VALUE) return;
    stopped_.store(true);
    interrupt_read();
    impl_->handle.store(INVALID_HANDLE_VALUE);
    // A write in progress ends within its own limit.
    wait_for_writers();
    ::CloseHandle(port);
    ::timeEndPeriod(timer_period_ms);
}

void serial_port::interrupt_read() noexcept {
    const HANDLE port = impl_->handle.load();
    impl_->breaking.fetch_add(1);
    while (!read_mutex_.try_lock()) {
        // Again on every round: the read may not have been started the round before.
        ::CancelIoEx(port, &impl_->read_operation);
        std::this_thread::sleep_for(100us);
    }
    read_mutex_.unlock();
    impl_->breaking.fetch_sub(1);
}

// No guardian process on Windows: a program that ends while the wheels turn leaves them
// turning, as the nodes themselves do.
void serial_port::guard_with(std::span<const std::span<const std::uint8_t>>) noexcept {}

bool serial_port::heartbeat(bool) noexcept {
    return true;
}

std::int64_t serial_port::guardian_lapse_ns() const noexcept {
    return 0;
}

bool serial_port::guarded() const noexcept {
    return true;
}

bool serial_port::forked_copy() const noexcept {
    return false;
}

void serial_port::break_read() {
    if (impl_->handle.load() == INVALID_HANDLE_VALUE) return;
    interrupt_read();
}

std::size_t serial_port::read(std::span<std::uint8_t, read_size> buffer) {
    std::unique_lock lock(read_mutex_, std::try_to_lock);
    if (!lock.owns_lock() || stopped_.load()) return 0;
    const HANDLE port = impl_->handle.load();
    if (port == INVALID_HANDLE_VALUE) return 0;

    const DWORD interval = to_interval_ms(silence_interval_.load(std::memory_order_relaxed));
    if (interval != impl_->applied_interval_ms) {
        COMMTIMEOUTS timeouts = timeouts_for(interval);
        if (!::SetCommTimeouts(port, &timeouts)) {
            fail(impl_->name, "SetCommTimeouts(handle, &timeouts)", ::GetLastError(), __LINE__);
        }
        impl_->applied_interval_ms = interval;
    }

    OVERLAPPED& operation = impl_->read_operation;
    operation = OVERLAPPED{};
    operation.hEvent = impl_->read_event;
    if (!::ReadFile(port, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &operation)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_IO_PENDING) fail(impl_->name, "ReadFile", code, __LINE__);
    }
    DWORD count = 0;
    if (::GetOverlappedResult(port, &operation, &count, TRUE)) return count;
    const DWORD code = ::GetLastError();
    // The silence after the last byte ends the read: Windows reports success with what has
    // arrived, Wine may report the time-out.
    if (code == ERROR_TIMEOUT) return count;
    // A break hands over what had arrived before it.
    if (code == ERROR_OPERATION_ABORTED && (impl_->breaking.load() > 0 || stopped_.load())) {
        return count;
    }
    // Everything else, a hang-up included (ERROR_BROKEN_PIPE), is a read error.
    fail(impl_->name, "ReadFile", code, __LINE__);
}

void serial_port::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const auto limit = write_time_per_byte * static_cast<std::int64_t>(bytes.size());
    // One frame at a time, so that concurrent frames never interleave on the wire.
    if (!take_write_turn(steady::now() + limit))
        fail(impl_->name, "WriteFile", ERROR_TIMEOUT, __LINE__);
    // Gives the turn to the next writer however this write ends.
    struct write_turn {
        serial_port& port;
        ~write_turn() { port.end_write_turn(); }
    };
    const write_turn turn{*this};
    const HANDLE port = impl_->handle.load();
    if (port == INVALID_HANDLE_VALUE)
        fail(impl_->name, "WriteFile", ERROR_INVALID_HANDLE, __LINE__);

    OVERLAPPED& operation = impl_->write_operation;
    operation = OVERLAPPED{};
    operation.hEvent = impl_->write_event;
    if (!::WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &operation)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_IO_PENDING) fail(impl_->name, "WriteFile", code, __LINE__);
    }
    // The driver ends the write at its time-out; a driver that does not is not waited for
    // beyond the same limit.
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    if (::WaitForSingleObject(operation.hEvent, static_cast<DWORD>(wait_ms)) == WAIT_TIMEOUT) {
        ::CancelIoEx(port, &operation);
    }
    DWORD written = 0;
    if (!::GetOverlappedResult(port, &operation, &written, TRUE)) {
        const DWORD code = ::GetLastError();
        fail(impl_->name, "WriteFile", code == ERROR_OPERATION_ABORTED ? ERROR_TIMEOUT : code,
             __LINE__);
    }
    if (written != bytes.size()) fail(impl_->name, "WriteFile", ERROR_TIMEOUT, __LINE__);
}

void serial_port::write_and_close_at_exit(std::span<const std::uint8_t> bytes) noexcept {
    stopped_.store(true);
    const HANDLE port = impl_->handle.exchange(INVALID_HANDLE_VALUE);
    if (port == INVALID_HANDLE_VALUE) return;
    // An operation of its own: the writer whose turn it was may have been stopped halfway. Not
    // on the stack, so that a write the driver does not give up in time needs no waiting for.
    static OVERLAPPED operation{};
    operation.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (operation.hEvent != nullptr &&
        (::WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &operation) ||
         ::GetLastError() == ERROR_IO_PENDING)) {
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
            write_time_per_byte * static_cast<std::int64_t>(bytes.size()));
        if (::WaitForSingleObject(operation.hEvent, static_cast<DWORD>(limit.count())) !=
            WAIT_OBJECT_0) {
            ::CancelIoEx(port, &operation);
        }
    }
    // Closing lets the bytes written go out; the process ends soon after, and with it the
    // timer resolution it asked for.
    ::CloseHandle(port);
}

}  // namespace korvane::serial
