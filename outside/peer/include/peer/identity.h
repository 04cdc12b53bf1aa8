// Which printer a peer serves: its model code, port, status-block key, the folders it uses
// in the machine, and the model's papers with their media ids.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace peer {

struct Paper {
    std::string name;            // the form name, as the job head carries it
    uint8_t printerPaperId = 0;  // the media id a loaded medium of this paper reports
    uint16_t mediaNameId = 0;    // the resource library's string naming that medium
    uint16_t mediaIds[4] = {};   // the media this paper prints on
};

struct PrinterIdentity {
    std::u16string printer;      // the printer's name
    std::u16string modelCode;    // upper case, from the driver file's name
    std::u16string port;         // "USB001"
    std::string key;             // model code + port: names the status block and the peer folder
    std::filesystem::path portFolder;  // host path of the folder the spooler delivers jobs to
    std::filesystem::path peerFolder;  // host path of the peer's own folder in the machine
    std::vector<Paper> papers;
};

// The printer this build's installer names ("RT-310 Series").
std::string DefaultPrinterName();

// Reads the printer's driver, port and description from the machine. False with a message
// when the printer does not exist or its driver path holds no model code.
bool ResolvePrinter(const std::u16string& printer, PrinterIdentity& identity, std::string& error);

// The Windows path of the peer's folder for a key: C:\PrinterPeer\<key>\.
std::u16string PeerFolderPath(const std::string& key);
// Host path of the folder that holds every peer folder of the machine.
std::filesystem::path PeerRootFolder();
// Host path of the folder a port's jobs are delivered to; empty when it lies outside the machine.
std::filesystem::path PortJobFolder(const std::u16string& port);

// Sub-folders and files of the peer folder.
std::filesystem::path TrayFolder(const PrinterIdentity& identity);
// Where the printer keeps its record of each job's progress, in its folder.
std::filesystem::path WorkFolder(const std::filesystem::path& peerFolder);
std::filesystem::path LogFile(const PrinterIdentity& identity);

// The media id a name stands for: a paper name of the model (its printer paper id), a number
// 0..255, or "none" (255). Nothing for an unknown name.
std::optional<uint8_t> ParseMedia(const PrinterIdentity& identity, const std::string& name);
// "4x6 (id 1)", "none (id 255)", "id 9".
std::string MediaText(const PrinterIdentity& identity, uint8_t id);

}  // namespace peer
