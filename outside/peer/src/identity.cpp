/*
 * Resolves a spooler printer name into what the peer needs: the model code from its driver's file
 * name, its port, a key joining both, the host folders for the port's job files and for the peer's
 * own files, and the papers of the printer description. It also converts mounted-media ids to and
 * from the names of those papers.
 */
#include "peer/identity.h"

#include <charconv>

#include "common/description.h"
#include "common/printer_access.h"
#include "installer/installer.h"
#include "platform/machine.h"
#include "platform/store.h"
#include "platform/text.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace peer {
namespace {

// Only ASCII a to z are raised; all other characters stay as they are.
std::u16string Upper(std::u16string text) {
    for (auto& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// Leaves `papers` untouched when the description cannot be loaded. The printer paper id of each
// paper option is cut to 8 bits.
void ReadPapers(HANDLE printer, std::vector<Paper>& papers) {
    PrinterDescription* description = LoadPrinterDescription(printer);
    if (!description) return;
    for (const OptionNode* o = GetFirstOption(description, FEATURE_PAPER); o; o = NextOption(o)) {
        const PaperOption* p = AsPaper(o);
        Paper paper;
        paper.name = platform::ToUtf8(platform::WideView(OptionName(o)));
        paper.printerPaperId = static_cast<uint8_t>(p->printerPaperId);
        paper.mediaNameId = p->mediaNameId;
        for (int i = 0; i < 4; ++i) paper.mediaIds[i] = p->mediaIds[i];
        papers.push_back(paper);
    }
    FreeDescription(description);
}

}  // namespace

// Gives the printer name of the model this build was made for, or a fixed name when no such model
// is found.
std::string DefaultPrinterName() {
    installer::Model model;
    if (installer::FindModel(installer::BuildModelCode(), model)) return model.printerName;
    return "RT-310 Series";
}

constexpr const char16_t* kPeerRoot = u"C:\\PrinterPeer\\";

std::u16string PeerFolderPath(const std::string& key) { return kPeerRoot + platform::ToUtf16(key) + u"\\"; }

fs::path PeerRootFolder() {
    fs::path root;
    return platform::MapPath(std::u16string_view(kPeerRoot), root) ? root : fs::path();
}

// Uses the port's folder as the store records it, or else one named after the port under a fixed
// root. Returns an empty path when that folder cannot be mapped to a host path, which
// ResolvePrinter reports as an error.
fs::path PortJobFolder(const std::u16string& port) {
    std::string port8 = platform::ToUtf8(port);
    std::string folder = platform::store::PortFolder(port8).value_or("");
    if (folder.empty()) folder = "C:\\Ports\\" + port8 + "\\";
    fs::path host;
    return platform::MapPath(std::string_view(folder), host) ? host : fs::path();
}

// The model code is the driver file's name up to its first dot, upper-cased: a driver path ending
// in "\abc.dll" gives "ABC", and with port "USB001" the key is "ABCUSB001". The driver and printer
// buffers are freed before the folders are formed, while the handle stays open until the papers
// are read.
bool ResolvePrinter(const std::u16string& name, PrinterIdentity& identity, std::string& error) {
    identity = PrinterIdentity{};
    identity.printer = name;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.c_str(), &printer, &defaults)) {
        error = "no printer named \"" + platform::ToUtf8(name) + "\" on this machine";
        return false;
    }
    auto* driver = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverBuffer(printer, 2));
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
    bool ok = false;
    if (!driver || !info || !driver->pDriverPath || !info->pPortName) {
        error = "cannot read the driver or port of \"" + platform::ToUtf8(name) + "\"";
    } else {
        std::u16string path(platform::WideView(driver->pDriverPath));
        size_t slash = path.rfind(u'\\');
        // A path without a backslash gives an empty model code, which is reported just below.
        std::u16string file = slash == std::u16string::npos ? std::u16string() : path.substr(slash + 1);
        identity.modelCode = Upper(file.substr(0, file.find(u'.')));
        identity.port = platform::WideView(info->pPortName);
        if (identity.modelCode.empty() || identity.port.empty()) {
            error = "the driver path of \"" + platform::ToUtf8(name) + "\" names no model";
        } else {
            ok = true;
        }
    }
    if (driver) GlobalFree(driver);
    if (info) GlobalFree(info);
    if (ok) {
        identity.key = platform::ToUtf8(identity.modelCode + identity.port);
        identity.portFolder = PortJobFolder(identity.port);
        if (identity.portFolder.empty()) {
            error = "the port folder of " + platform::ToUtf8(identity.port) + " lies outside the machine";
            ok = false;
        } else if (!platform::MapPath(std::u16string_view(PeerFolderPath(identity.key)), identity.peerFolder)) {
            error = "the peer folder for " + identity.key + " cannot be formed";
            ok = false;
        }
    }
    if (ok) ReadPapers(printer, identity.papers);
    ClosePrinter(printer);
    return ok;
}

fs::path TrayFolder(const PrinterIdentity& identity) { return identity.peerFolder / "Tray"; }
fs::path WorkFolder(const fs::path& peerFolder) { return peerFolder / "Work"; }
fs::path LogFile(const PrinterIdentity& identity) { return identity.peerFolder / "peer.log"; }

// Tries "none" (255) first, then paper names case-insensitively, then a whole decimal number up to
// 255. "300" and "12a" give nullopt. A paper named like a number wins over the number.
std::optional<uint8_t> ParseMedia(const PrinterIdentity& identity, const std::string& name) {
    if (name == "none") return uint8_t{255};
    for (const auto& paper : identity.papers)
        if (platform::EqualsIgnoreCase(std::string_view(paper.name), std::string_view(name))) return paper.printerPaperId;
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (!name.empty() && ec == std::errc() && ptr == name.data() + name.size() && value <= 255)
        return static_cast<uint8_t>(value);
    return std::nullopt;
}

// 255 is shown as none, and an id that no paper has is shown by its number alone.
std::string MediaText(const PrinterIdentity& identity, uint8_t id) {
    if (id == 255) return "none (id 255)";
    for (const auto& paper : identity.papers)
        if (paper.printerPaperId == id) return paper.name + " (id " + std::to_string(id) + ")";
    return "id " + std::to_string(id);
}

}  // namespace peer
