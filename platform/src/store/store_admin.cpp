// Machine administration that has no Windows call of its own: ports, driver packages,
// devices with their hardware ids, and the machine's accounts. Each is one transaction of
// the store's session (store.cpp).
#include "platform/store.h"

namespace platform::store {

void AddPort(const std::string& name, const std::string& folder) {
    Write([&](Session& s) {
        std::string chosen = folder.empty() ? "C:\\Ports\\" + name + "\\" : folder;
        if (folder.empty()) {
            s.Execute("INSERT INTO ports(name, folder) VALUES(?, ?) ON CONFLICT(name) DO NOTHING", {name, chosen});
        } else {
            s.Execute("INSERT INTO ports(name, folder) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET folder = excluded.folder",
                      {name, chosen});
        }
    });
}

std::optional<std::string> PortFolder(const std::string& name) {
    std::optional<std::string> out;
    Read([&](Session& s) {
        if (auto row = s.QueryOne("SELECT folder FROM ports WHERE name = ?", {name})) out = AsText(row->at(0));
    });
    return out;
}

void AddDriverPackage(const std::string& infPath, const std::vector<std::string>& driverNames) {
    Write([&](Session& s) {
        s.Execute("INSERT INTO driver_packages(inf_path, drivers) VALUES(?, ?) "
                  "ON CONFLICT(inf_path) DO UPDATE SET drivers = excluded.drivers",
                  {infPath, JoinList(driverNames)});
    });
}

void AddDevice(const Device& device) {
    Write([&](Session& s) {
        s.Execute("INSERT INTO devices(instance_id, hardware_ids, interface_class, present) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(instance_id) DO UPDATE SET hardware_ids = excluded.hardware_ids, "
                  "interface_class = excluded.interface_class, present = excluded.present",
                  {device.instanceId, JoinList(device.hardwareIds), device.interfaceClass,
                   int64_t{device.present ? 1 : 0}});
    });
}

void RemoveDevice(const std::string& instanceId) {
    Write([&](Session& s) { s.Execute("DELETE FROM devices WHERE instance_id = ?", {instanceId}); });
}

std::vector<Device> Devices() {
    std::vector<Device> out;
    Read([&](Session& s) {
        out.clear();
        for (auto& row : s.Query("SELECT instance_id, hardware_ids, interface_class, present FROM devices ORDER BY rowid")) {
            out.push_back({AsText(row[0]), SplitList(AsText(row[1])), AsText(row[2]), AsInt(row[3]) != 0});
        }
    });
    return out;
}

void PutAccount(const Account& account) {
    Write([&](Session& s) {
        s.Execute("INSERT INTO accounts(name, sid, admin, groups) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(name) DO UPDATE SET sid = excluded.sid, admin = excluded.admin, groups = excluded.groups",
                  {account.name, account.sid, int64_t{account.admin ? 1 : 0}, JoinList(account.groups)});
    });
}

std::vector<Account> Accounts() {
    std::vector<Account> out;
    Read([&](Session& s) {
        out.clear();
        for (auto& row : s.Query("SELECT name, sid, admin, groups FROM accounts ORDER BY rowid")) {
            out.push_back({AsText(row[0]), AsText(row[1]), AsInt(row[2]) != 0, SplitList(AsText(row[3]))});
        }
    });
    return out;
}

}  // namespace platform::store
