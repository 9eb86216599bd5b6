#pragma once

#include <string>
#include <vector>

namespace korvane::serial {

// What the system knows about one serial port. Texts it does not know stay empty.
struct port_description {
    std::string name;          // as list_serial_ports gives it
    std::string device;        // the device behind the name, links resolved
    std::string driver;        // the kernel driver, e.g. ftdi_sio, cdc_acm, serial8250
    std::string vendor_id;     // USB vendor id, four hex digits (USB devices only)
    std::string product_id;    // USB product id, four hex digits
    std::string manufacturer;  // USB strings
    std::string product;
    std::string serial_number;
    std::vector<std::string> by_id;    // stable aliases naming the device
    std::vector<std::string> by_path;  // stable aliases naming the socket it is plugged into
    bool simulator = false;            // a port registered by a running simulator
    int latency_timer_ms = -1;         // the adapter's receive latency timer; -1: not shown
};

// Descriptions of the ports list_serial_ports gives, in its order. Never fails.
std::vector<port_description> describe_serial_ports();

}  // namespace korvane::serial
