/*
 * Lists the serial ports the program can offer: ttys found through udev that have a real, present
 * device behind them, plus the live ports of the virtual port folder. hardwarePorts and
 * virtualPorts each build and sort their own list, by device path and by description respectively,
 * both with naturalLess. listSerialDevices appends the virtual ports whose path is not yet listed,
 * then gives every entry a COM number by its place in the merged list. friendlyName turns an entry
 * into display text that names its path and COM number.
 */
#include "devices/DeviceList.h"

#include "devices/ComPortMap.h"
#include "devices/VirtualPortFolder.h"
#include "kernel/PathMapping.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libudev.h>
#include <linux/serial.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winapi {

namespace {

constexpr size_t kMaxFriendlyName = 199; // the system's buffer holds 199 characters and a NUL

bool startsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Orders "ttyUSB2" before "ttyUSB10".
bool naturalLess(const std::string& a, const std::string& b) {
    // Runs of digits compare by value and everything else byte by byte: "ttyS2" against "ttyS10"
    // reaches 2 and 10 and returns true, while "COM01" and "COM1" tie on 1 and go on.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // The unsigned char casts keep isdigit defined for bytes above 127.
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie])))
                ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je])))
                ++je;
            unsigned long long x = std::strtoull(a.substr(i, ie - i).c_str(), nullptr, 10);
            unsigned long long y = std::strtoull(b.substr(j, je - j).c_str(), nullptr, 10);
            if (x != y) return x < y;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one string runs out first, the one with less left over is smaller, so "tty" sorts
    // before "ttyS"; equal leftovers give false, as a strict ordering needs.
    return a.size() - i < b.size() - j;
}

const char* driverOf(udev_device* dev) {
    // The tty itself is skipped; the first ancestor that reports a driver is used.
    for (udev_device* p = udev_device_get_parent(dev); p; p = udev_device_get_parent(p))
        if (const char* driver = udev_device_get_driver(p)) return driver;
    return nullptr;
}

// The 8250 driver registers ports whether or not a UART answers there; such a
// port reports the type PORT_UNKNOWN and cannot be opened.
bool uartIsPresent(udev_device* dev, const char* node) {
    // A sysfs "type" attribute answers without opening the port.
    if (const char* type = udev_device_get_sysattr_value(dev, "type"))
        return std::strtol(type, nullptr, 10) != PORT_UNKNOWN;
    int fd = open(node, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EBUSY; // there, but not ours to check
    struct serial_struct info;
    // A failed TIOCGSERIAL counts as present; only a port that reports PORT_UNKNOWN is dropped.
    bool present = ioctl(fd, TIOCGSERIAL, &info) != 0 || info.type != PORT_UNKNOWN;
    close(fd);
    return present;
}

bool isRealPort(udev_device* dev, const char* name, const char* node) {
    if (startsWith(name, "rfcomm"))
        return true; // Bluetooth serial links are virtual devices in sysfs
    const char* driver = driverOf(dev);
    if (!driver) return false; // consoles, pseudo-terminals and other virtual ttys
    if (std::strcmp(driver, "serial8250") == 0 || startsWith(name, "ttyS"))
        return uartIsPresent(dev, node);
    // Any other tty with a driver, such as a ttyUSB or ttyACM adapter, is listed without a probe.
    return true;
}

std::string describe(udev_device* dev, const char* name) {
    // Names come from, in order: the USB device's product string, ID_MODEL_FROM_DATABASE, ID_MODEL
    // with underscores as spaces, then a generic name by tty prefix.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device"))
        if (const char* product = udev_device_get_sysattr_value(usb, "product");
            product && *product)
            return product;
    if (const char* model = udev_device_get_property_value(dev, "ID_MODEL_FROM_DATABASE");
        model && *model)
        return model;
    if (const char* model = udev_device_get_property_value(dev, "ID_MODEL"); model && *model) {
        std::string text = model;
        std::replace(text.begin(), text.end(), '_', ' ');
        return text;
    }
    if (startsWith(name, "rfcomm")) return "Bluetooth Serial Port";
    if (startsWith(name, "ttyUSB") || startsWith(name, "ttyACM")) return "USB Serial Port";
    return "Communications Port";
}

std::vector<SerialDevice> hardwarePorts() {
    std::vector<SerialDevice> ports;
    udev* u = udev_new();
    // Without a udev context the list is empty rather than an error.
    if (!u) return ports;
    udev_enumerate* e = udev_enumerate_new(u);
    if (e && udev_enumerate_add_match_subsystem(e, "tty") >= 0 &&
        udev_enumerate_scan_devices(e) >= 0) {
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
            if (!dev) continue;
            const char* node = udev_device_get_devnode(dev);
            const char* name = udev_device_get_sysname(dev);
            struct stat st;
            // Only nodes that exist in the file system are kept, so udev entries without a device
            // node file are skipped.
            if (node && name && stat(node, &st) == 0 && isRealPort(dev, name, node)) {
                SerialDevice d;
                d.path = node;
                d.description = describe(dev, name);
                ports.push_back(d);
            }
            // Each device is released whether kept or not; the strings copied into d outlive it.
            udev_device_unref(dev);
        }
    }
    if (e) udev_enumerate_unref(e);
    udev_unref(u);
    std::sort(ports.begin(), ports.end(), [](const SerialDevice& a, const SerialDevice& b) {
        return naturalLess(a.path, b.path);
    });
    return ports;
}

// Says once on standard error why the port folder is not used; again only
// when the reason changes or comes back after the folder was fine.
void reportUnsafeFolder(const std::string& why) {
    static std::mutex mutex;
    static std::string reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (why == reported) return;
    reported = why;
    if (why.empty()) return;
    std::fprintf(stderr, "Starvane: no virtual ports are listed: %s\n", why.c_str());
}

std::vector<SerialDevice> virtualPorts() {
    std::vector<SerialDevice> ports;
    std::string why;
    // Whatever livePorts leaves in why is reported after the loop, even when ports were returned;
    // empty marks the folder as fine.
    for (auto& port : virtualports::livePorts(virtualPortFolder(), &why)) {
        SerialDevice d;
        d.path = port.device;
        d.description = port.name;
        d.isVirtual = true;
        ports.push_back(d);
    }
    reportUnsafeFolder(why);
    std::sort(ports.begin(), ports.end(), [](const SerialDevice& a, const SerialDevice& b) {
        // Virtual ports sort by their name, not by their device path.
        return naturalLess(a.description, b.description);
    });
    return ports;
}

} // namespace

std::string virtualPortFolder() {
    return virtualports::folder();
}

std::u16string SerialDevice::friendlyName() const {
    // The system finds the port name at the first "(COM" and cuts the item at
    // its first ':', so the description must contain neither.
    std::string text = description;
    std::replace(text.begin(), text.end(), ':', ' ');
    // "(COM3)" in a description becomes "[COM3)", so the only "(COM" left is the one in the
    // suffix; colons have already become spaces.
    for (size_t at = text.find("(COM"); at != std::string::npos; at = text.find("(COM", at))
        text[at] = '[';
    std::u16string name = kernel::utf8ToUtf16(text);
    std::u16string suffix =
        kernel::utf8ToUtf16(" " + path + " (COM" + std::to_string(comNumber) + ")");
    // Lengths count UTF-16 units: with a 20-unit suffix the name keeps at most 179 units, and a
    // suffix of 199 or more leaves no name at all.
    if (name.size() + suffix.size() > kMaxFriendlyName) {
        size_t keep = suffix.size() < kMaxFriendlyName ? kMaxFriendlyName - suffix.size() : 0;
        name.resize(std::min(name.size(), keep));
        if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF)
            name.pop_back(); // never leave half a surrogate pair
    }
    return name + suffix;
}

std::vector<SerialDevice> listSerialDevices() {
    std::vector<SerialDevice> devices = hardwarePorts();
    // Hardware ports come first; a virtual port whose path is already listed is dropped, so the
    // hardware entry and its description win.
    for (auto& v : virtualPorts()) {
        bool listed = std::any_of(devices.begin(), devices.end(),
                                  [&](const SerialDevice& d) { return d.path == v.path; });
        if (!listed) devices.push_back(v);
    }
    std::vector<std::string> paths;
    for (const auto& d : devices)
        paths.push_back(d.path);
    // Numbers are assigned from the merged list's paths, and device i takes the i-th number.
    std::vector<int> numbers = devices::comNumbersFor(paths);
    for (size_t i = 0; i < devices.size(); ++i)
        devices[i].comNumber = numbers[i];
    return devices;
}

std::string devicePathForComPort(int n) {
    // Enumerates all ports again on each call; an empty path means no device has COM number n.
    for (const auto& d : listSerialDevices())
        if (d.comNumber == n) return d.path;
    return {};
}

} // namespace winapi
