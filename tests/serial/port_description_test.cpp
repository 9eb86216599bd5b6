/*
 * Builds a throwaway copy of the sysfs and /dev/serial trees under /tmp, runs describe_ports on it
 * and compares the result field by field with descriptions written out by hand. The tree is
 * complete once its constructor returns; the first test then adds a simulator link to a live
 * pseudo-terminal before asking. The second test passes folders that do not exist.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pty_far_end.hpp"
#include "serial/port_description.hpp"
#include "serial/port_sources.hpp"

namespace korvane::serial {
namespace {

namespace fs = std::filesystem;
using testing::pty_far_end;

// A small copy of what sysfs and udev show for three kinds of serial hardware: a USB serial
// adapter (FTDI, with its latency timer), a USB modem-class device (ACM) and a UART on the
// main board, plus a placeholder UART that is not there.
class DeviceTree {
  public:
    DeviceTree() {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/zq4-port-tree-XXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = name;
        const fs::path usb = sys() / "devices/pci0000:00/0000:00:14.0/usb1";
        const fs::path drivers = sys() / "bus/drivers";

        // The USB strings sit two levels above the folder that the terminal's device link names
        // (1-2, then 1-2:1.0/ttyUSB0), but one level above it for the modem below, so a lookup has
        // to climb a varying distance.
        const fs::path adapter = usb / "1-2";
        usb_strings(adapter, "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI");
        const fs::path adapter_port = adapter / "1-2:1.0/ttyUSB0";
        file(adapter_port / "latency_timer", "16");
        link(adapter_port / "driver", drivers / "ftdi_sio");
        tty("ttyUSB0", adapter_port);

        const fs::path modem = usb / "1-3";
        usb_strings(modem, "2341", "0043", "Arduino (www.arduino.cc)", "", "75833353035351A0E1D1");
        link(modem / "1-3:1.0/driver", drivers / "cdc_acm");
        tty("ttyACM0", modem / "1-3:1.0");

        // No USB strings exist above this device, so the expected ttyS0 entry has a driver but no
        // ids. Type 0 marks the placeholder: ttyS1 must be missing from the result.
        const fs::path board = sys() / "devices/platform/serial8250";
        link(board / "driver", drivers / "serial8250");
        file(tty("ttyS0", board) / "type", "4");
        file(tty("ttyS1", board) / "type", "0");

        // The relative targets lead to dev/ttyUSB0 inside the tree, which is never created, so
        // aliases have to be matched without the target existing. One by-path link is absolute and
        // must still count for ttyUSB0. The usb-gone link names a terminal with no class entry and
        // must add no port.
        const fs::path by_id = dev_serial() / "by-id";
        const fs::path by_path = dev_serial() / "by-path";
        link(by_id / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
        link(by_id / "usb-Arduino__www.arduino.cc__0043_75833353035351A0E1D1-if00",
             "../../ttyACM0");
        link(by_id / "usb-gone-if00-port0", "../../ttyUSB7");
        link(by_path / "pci-0000:00:14.0-usb-0:2:1.0-port0", "../../ttyUSB0");
        link(by_path / "pci-0000:00:14.0-usbv2-0:2:1.0-port0", "/dev/ttyUSB0");
        link(by_path / "pci-0000:00:14.0-usb-0:3:1.0", "../../ttyACM0");
        fs::create_directories(ports());
        // Replacing the mode drops any group and other bits the umask let through, leaving exactly
        // 0700.
        fs::permissions(ports(), fs::perms::owner_all, fs::perm_options::replace);
    }
    ~DeviceTree() {
        std::error_code ignored;
        // remove_all deletes symlinks without following them, so the pseudo-terminal behind a
        // simulator link is untouched. The error_code overload keeps a failed removal from
        // throwing out of the destructor.
        fs::remove_all(root_, ignored);
    }

    fs::path sys() const { return root_ / "sys"; }
    fs::path dev_serial() const { return root_ / "dev/serial"; }
    fs::path ports() const { return root_ / "ports"; }

  private:
    static void file(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The trailing newline imitates sysfs; the expected values have none, so the reader must
        // strip it.
        std::ofstream(path) << text << "\n";
    }
    static void link(const fs::path& path, const fs::path& target) {
        fs::create_directories(path.parent_path());
        // The target is stored as given and need not exist, which is why the driver folders are
        // never made.
        fs::create_symlink(target, path);
    }
    static void usb_strings(const fs::path& device, const char* vendor, const char* product_id,
                            const char* manufacturer, const char* product, const char* serial) {
        file(device / "idVendor", vendor);
        file(device / "idProduct", product_id);
        file(device / "manufacturer", manufacturer);
        // An empty product makes no file at all, so the modem also covers a missing attribute.
        if (*product != '\0') file(device / "product", product);
        file(device / "serial", serial);
    }
    // The class entry of a terminal, under the device that owns it, as sysfs lays it out.
    fs::path tty(const std::string& name, const fs::path& device) const {
        const fs::path entry = device / "tty" / name;
        // This link points back up to an ancestor of the entry, so following links recursively
        // here would loop.
        link(entry / "device", device);
        link(sys() / "class/tty" / name, entry);
        return entry;
    }

    fs::path root_;
};

TEST(PortDescriptions, SayWhatEachPortIsFromSysfsAndTheStableAliases) {
    DeviceTree tree;
    pty_far_end far_end;
    // The name carries the pid of this test, a process that is running while the ports are
    // described.
    const std::string sim =
        (tree.ports() / ("zq4-sim-" + std::to_string(::getpid()) + "-1")).string();
    // The simulator is listed under the link's own path, while its device is the terminal the link
    // points to.
    fs::create_symlink(far_end.port_path(), sim);

    port_description acm;
    acm.name = acm.device = "/dev/ttyACM0";
    acm.driver = "cdc_acm";
    acm.vendor_id = "2341";
    acm.product_id = "0043";
    acm.manufacturer = "Arduino (www.arduino.cc)";
    acm.serial_number = "75833353035351A0E1D1";
    acm.by_id = {"/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_75833353035351A0E1D1-if00"};
    acm.by_path = {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0"};

    port_description uart;
    uart.name = uart.device = "/dev/ttyS0";
    uart.driver = "serial8250";

    port_description adapter;
    adapter.name = adapter.device = "/dev/ttyUSB0";
    adapter.driver = "ftdi_sio";
    adapter.vendor_id = "0403";
    adapter.product_id = "6001";
    adapter.manufacturer = "FTDI";
    adapter.product = "FT232R USB UART";
    adapter.serial_number = "A50285BI";
    adapter.by_id = {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
    // Sorted by name: after "usb", '-' comes before 'v'.
    adapter.by_path = {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
                       "/dev/serial/by-path/pci-0000:00:14.0-usbv2-0:2:1.0-port0"};
    adapter.latency_timer_ms = 16;

    port_description simulator;
    simulator.name = sim;
    simulator.device = far_end.port_path();
    simulator.simulator = true;

    // Order matters, as entries are compared by index: ttyACM0, ttyS0, ttyUSB0, then the
    // simulator.
    const std::vector<port_description> expected = {acm, uart, adapter, simulator};
    const std::vector<port_description> got =
        describe_ports(tree.sys() / "class/tty", tree.dev_serial(), tree.ports());
    // Stops here on a wrong count, so the loop never indexes past the end of expected.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const port_description& g = got[i];
        const port_description& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(g.name, e.name);
        EXPECT_EQ(g.device, e.device);
        EXPECT_EQ(g.driver, e.driver);
        EXPECT_EQ(g.vendor_id, e.vendor_id);
        EXPECT_EQ(g.product_id, e.product_id);
        EXPECT_EQ(g.manufacturer, e.manufacturer);
        EXPECT_EQ(g.product, e.product);
        EXPECT_EQ(g.serial_number, e.serial_number);
        EXPECT_EQ(g.by_id, e.by_id);
        EXPECT_EQ(g.by_path, e.by_path);
        EXPECT_EQ(g.simulator, e.simulator);
        EXPECT_EQ(g.latency_timer_ms, e.latency_timer_ms);
    }
}

// Absent folders are a normal state, for instance with no adapter plugged in: the result is empty,
// and an exception would fail the test.
TEST(PortDescriptions, MissingTreesGiveNothing) {
    EXPECT_TRUE(describe_ports("/nonexistent/zq4/class/tty", "/nonexistent/zq4/dev/serial",
                               "/nonexistent/zq4/ports")
                    .empty());
}

}  // namespace
}  // namespace korvane::serial
