#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "serial/list_serial_ports.hpp"
#include "serial/port_description.hpp"
#include "serial/port_sources.hpp"

namespace korvane::serial {
namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs attribute, without the line feed; empty when unreadable.
std::string attribute(const fs::path& path) {
    std::ifstream in(path);
    std::string value;
    if (in) std::getline(in, value);
    return value;
}

fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path target = fs::canonical(path, error);
    return error ? fs::path() : target;
}

std::string base_name_of_link(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

// The USB device a port belongs to: the nearest directory above the port's device that
// carries a vendor id. Empty for ports that are not on USB.
fs::path usb_device_of(fs::path device) {
    for (int depth = 0; depth < 16 && !device.empty() && device != device.root_path(); ++depth) {
        std::error_code error;
        if (fs::exists(device / "idVendor", error)) return device;
        device = device.parent_path();
    }
    return {};
}

// The links in `directory` (a folder of /dev/serial) that lead to `device`. udev writes them
// relative to where the real folder is, so they are resolved against `real_directory`.
std::vector<std::string> aliases(const fs::path& directory, const fs::path& real_directory,
                                 const std::string& device) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code link_error;
        const fs::path target = fs::read_symlink(it->path(), link_error);
        if (link_error) continue;
        const fs::path full = target.is_absolute() ? target : real_directory / target;
        if (full.lexically_normal() == fs::path(device)) {
            found.push_back((real_directory / it->path().filename()).string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A port found in sysfs: /dev/<name> with the name's '/' written as '!' in the class folder.
port_description describe_hardware(const std::string& name, const fs::path& class_tty,
                                   const fs::path& dev_serial) {
    port_description d;
    d.name = name;
    d.device = name;
    std::string entry = name.substr(std::string_view("/dev/").size());
    std::replace(entry.begin(), entry.end(), '/', '!');
    const fs::path device = resolved(class_tty / entry / "device");
    if (!device.empty()) {
        d.driver = base_name_of_link(device / "driver");
        const std::string timer = attribute(device / "latency_timer");
        if (!timer.empty() && timer.size() < 6 &&
            timer.find_first_not_of("0123456789") == std::string::npos) {
            d.latency_timer_ms = std::stoi(timer);
        }
        if (const fs::path usb = usb_device_of(device); !usb.empty()) {
            d.vendor_id = attribute(usb / "idVendor");
            d.product_id = attribute(usb / "idProduct");
            d.manufacturer = attribute(usb / "manufacturer");
            d.product = attribute(usb / "product");
            d.serial_number = attribute(usb / "serial");
        }
    }
    d.by_id = aliases(dev_serial / "by-id", "/dev/serial/by-id", d.device);
    d.by_path = aliases(dev_serial / "by-path", "/dev/serial/by-path", d.device);
    return d;
}

port_description describe_registered(const std::string& link) {
    port_description d;
    d.name = link;
    d.device = resolved(link).string();
    d.simulator = true;
    return d;
}

}  // namespace

std::vector<port_description> describe_ports(const std::string& class_tty_directory,
                                             const std::string& dev_serial_directory,
                                             const std::string& ports_directory) {
    std::vector<port_description> descriptions;
    try {
        for (const std::string& name : list_hardware_ports(class_tty_directory)) {
            descriptions.push_back(
                describe_hardware(name, class_tty_directory, dev_serial_directory));
        }
        for (const std::string& link : list_registered_ports(ports_directory)) {
            descriptions.push_back(describe_registered(link));
        }
    } catch (...) {
        // Whatever was described so far stands.
    }
    return descriptions;
}

std::vector<port_description> describe_serial_ports() {
    try {
        return describe_ports("/sys/class/tty", "/dev/serial", ports_directory());
    } catch (...) {
        return {};
    }
}

}  // namespace korvane::serial
