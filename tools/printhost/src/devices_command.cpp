// printhost devices: the machine's device list, and plugging a printer's USB device in or
// pulling it out, as the connected-printer check of the package's uninstaller sees it.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "platform/store.h"
#include "platform/text.h"
#include "printhost.h"
#include "windows.h"

namespace printhost {
namespace {

// One struct serves both plug and unplug; only the subcommand that runs fills it.
struct DeviceChoice {
    std::string printer;
};

// The USB device of a printer: its model's hardware id, an instance per port.
bool PrinterDevice(Context& c, const std::string& command, const std::string& printerName,
                   platform::store::Device& device) {
    // The handle is opened with use access only; OpenNamed reports its own failure.
    HANDLE h = OpenNamed(c, command, printerName, PRINTER_ACCESS_USE);
    if (!h) return false;
    DWORD needed = 0;
    // First call only asks for the size; the buffer has at least one byte so data() is never null.
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    bool ok = GetPrinterW(h, 2, buffer.data(), needed, &needed) != FALSE;
    // The handle is closed before ok is checked, so both outcomes release it.
    ClosePrinter(h);
    if (!ok) {
        c.err << "printhost " << command << ": cannot read \"" << printerName << "\" (error " << GetLastError() << ")\n";
        return false;
    }
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    const std::string driver = platform::ToUtf8(platform::WideView(info->pDriverName));
    const std::string port = platform::ToUtf8(platform::WideView(info->pPortName));
    installer::Model model;
    if (!installer::FindModelByDriver(driver, model)) {
        c.err << "printhost " << command << ": \"" << printerName << "\" uses the driver \"" << driver
              << "\", which no model of the family has\n";
        return false;
    }
    std::string upper = model.hardwareId;
    // Only ASCII letters are uppercased, so the result does not depend on the locale.
    for (auto& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    std::string serial;
    // Every character of the port that is not an ASCII letter or digit becomes '_', so a port
    // "USB001:" gives the serial "USB001_".
    for (char ch : port) serial += (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ? ch : '_';
    device.instanceId = upper + "\\" + model.code + "_" + serial;
    // Most specific id first; Plug prints back(), the plain model id, and ListDevices prints
    // front().
    device.hardwareIds = {model.hardwareId + "&Rev_0100", model.hardwareId};
    device.interfaceClass = platform::GuidText(GUID_DEVINTERFACE_USB_DEVICE);
    device.present = true;
    device.setupClassName = "USB";
    device.setupClassGuid = platform::GuidText(GUID_DEVCLASS_USB);
    device.description = model.displayName;
    return true;
}

int Plug(Context& c, const DeviceChoice& choice) {
    platform::store::Device device;
    if (!PrinterDevice(c, "devices plug", choice.printer, device)) return kFailed;
    platform::store::AddDevice(device);
    c.out << "Plugged in " << device.instanceId << " (" << device.hardwareIds.back() << ")\n";
    return kOk;
}

int Unplug(Context& c, const DeviceChoice& choice) {
    platform::store::Device device;
    if (!PrinterDevice(c, "devices unplug", choice.printer, device)) return kFailed;
    // The id is rebuilt from the printer's current driver and port, so a device plugged in under
    // another port is not found; the match ignores case.
    bool listed = false;
    for (const auto& d : platform::store::Devices())
        listed = listed || platform::EqualsIgnoreCase(std::string_view(d.instanceId), std::string_view(device.instanceId));
    if (!listed) {
        c.err << "printhost devices unplug: \"" << choice.printer << "\" is not plugged in\n";
        return kFailed;
    }
    platform::store::RemoveDevice(device.instanceId);
    c.out << "Unplugged " << device.instanceId << "\n";
    return kOk;
}

int ListDevices(Context& c) {
    auto devices = platform::store::Devices();
    if (devices.empty()) c.out << "No devices.\n";
    for (const auto& d : devices) {
        c.out << d.instanceId << "  " << (d.hardwareIds.empty() ? std::string("-") : d.hardwareIds.front())
              << (d.present ? "" : "  (not present)") << "\n";
    }
    return kOk;
}

}  // namespace

void RegisterDevicesCommand(CLI::App& app, Program& program) {
    auto* devices = app.add_subcommand("devices", "the machine's devices; plug a printer's USB device in or out");
    // "devices" alone is a usage error: one of plug, unplug or list must follow.
    devices->require_subcommand(1);
    auto* plug = devices->add_subcommand("plug", "connect the printer's USB device to the machine");
    auto* unplug = devices->add_subcommand("unplug", "disconnect the printer's USB device");
    auto* list = devices->add_subcommand("list", "list the devices of the machine");
    // The shared pointer keeps the choice alive after registration, for the lambdas that run
    // later.
    auto choice = std::make_shared<DeviceChoice>();
    plug->add_option("--printer", choice->printer, "the printer whose device to plug in")->type_name("NAME")->required();
    unplug->add_option("--printer", choice->printer, "the printer whose device to pull out")->type_name("NAME")->required();
    program.Bind(plug, Needs::Machine, [choice](Context& c) { return Plug(c, *choice); });
    program.Bind(unplug, Needs::Machine, [choice](Context& c) { return Unplug(c, *choice); });
    program.Bind(list, Needs::Machine, [](Context& c) { return ListDevices(c); });
}

}  // namespace printhost
