#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/list_serial_ports.hpp"
#include "serial/natural_order.hpp"

namespace korvane::serial {
namespace {

// UTF-16 from the registry to UTF-8. Empty when the text cannot be converted.
std::string to_utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                              static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// Every serial driver enters its ports under this key while they are present, one value per
// port whose data is the port's name (COM3). Wine lists the ports mapped in its registry here.
std::vector<std::string> registered_port_names() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                        &key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        // Value names are driver device paths (\Device\Serial0), at most 16383 characters.
        wchar_t value_name[16384];
        DWORD value_name_size = static_cast<DWORD>(std::size(value_name));
        wchar_t data[128];
        DWORD data_size = sizeof data;
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key, index, value_name, &value_name_size, nullptr,
                                            &type, reinterpret_cast<BYTE*>(data), &data_size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // A value that does not fit or is no text leaves only that port out.
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        std::wstring name(data, data_size / sizeof(wchar_t));
        while (!name.empty() && name.back() == L'\0') name.pop_back();
        std::string utf8 = to_utf8(name);
        if (utf8.empty() || utf8.find("LPT") != std::string::npos) continue;
        names.push_back(std::move(utf8));
    }
    ::RegCloseKey(key);
    return names;
}

}  // namespace

std::vector<std::string> list_serial_ports() {
    try {
        std::vector<std::string> names = registered_port_names();
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return natural_less(a, b); });
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    } catch (...) {
        return {};
    }
}

}  // namespace korvane::serial
