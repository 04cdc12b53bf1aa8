// Machine administration that has no Windows call of its own: ports, driver packages,
// devices with their hardware ids, and the machine's accounts. Each is one transaction of
// the store's session (store.cpp).
#include "platform/store.h"

namespace platform::store {

// With no folder given, the folder is derived from the name (for "LPT9" it is "C:\Ports\LPT9\")
// and the row is only inserted, so an existing port keeps whatever folder it had. With a folder
// given, an existing port's folder is replaced. Names match without regard to case, so "usb001"
// updates the seeded "USB001".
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

// An unknown port gives an empty optional. A known port with an empty folder, such as the seeded
// "FILE:", gives an empty string instead.
std::optional<std::string> PortFolder(const std::string& name) {
    std::optional<std::string> out;
    Read([&](Session& s) {
        if (auto row = s.QueryOne("SELECT folder FROM ports WHERE name = ?", {name})) out = AsText(row->at(0));
    });
    return out;
}

// The driver names are kept joined in one text column. Adding the same INF path again, in any
// case, replaces the whole list rather than merging into it.
void AddDriverPackage(const std::string& infPath, const std::vector<std::string>& driverNames) {
    Write([&](Session& s) {
        s.Execute("INSERT INTO driver_packages(inf_path, drivers) VALUES(?, ?) "
                  "ON CONFLICT(inf_path) DO UPDATE SET drivers = excluded.drivers",
                  {infPath, JoinList(driverNames)});
    });
}

// A device is split over two rows keyed by the same instance id, devices and device_setup. Both
// are written in one transaction, so a reader never sees one row updated without the other. Each
// upsert overwrites every field it names.
void AddDevice(const Device& device) {
    Write([&](Session& s) {
        s.Execute("INSERT INTO devices(instance_id, hardware_ids, interface_class, present) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(instance_id) DO UPDATE SET hardware_ids = excluded.hardware_ids, "
                  "interface_class = excluded.interface_class, present = excluded.present",
                  {device.instanceId, JoinList(device.hardwareIds), device.interfaceClass,
                   int64_t{device.present ? 1 : 0}});
        s.Execute("INSERT INTO device_setup(instance_id, class_name, class_guid, description) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(instance_id) DO UPDATE SET class_name = excluded.class_name, "
                  "class_guid = excluded.class_guid, description = excluded.description",
                  {device.instanceId, device.setupClassName, device.setupClassGuid, device.description});
    });
}

// Both rows are deleted together. An unknown id matches nothing and is not treated as an error.
void RemoveDevice(const std::string& instanceId) {
    Write([&](Session& s) {
        s.Execute("DELETE FROM devices WHERE instance_id = ?", {instanceId});
        s.Execute("DELETE FROM device_setup WHERE instance_id = ?", {instanceId});
    });
}

std::vector<Device> Devices() {
    std::vector<Device> out;
    Read([&](Session& s) {
        // The vector is emptied inside the callback so that, should Read run it more than once,
        // rows are not appended twice.
        out.clear();
        // The LEFT JOIN with COALESCE gives a device that has no device_setup row empty setup
        // fields rather than NULLs. Rows come out in insertion order, and an upserted device keeps
        // its rowid and so its place.
        for (auto& row : s.Query("SELECT d.instance_id, d.hardware_ids, d.interface_class, d.present, "
                                 "COALESCE(x.class_name, ''), COALESCE(x.class_guid, ''), COALESCE(x.description, '') "
                                 "FROM devices d LEFT JOIN device_setup x ON x.instance_id = d.instance_id "
                                 "ORDER BY d.rowid")) {
            // The present flag is stored as 0 or 1; any nonzero value reads as present.
            Device d{AsText(row[0]), SplitList(AsText(row[1])), AsText(row[2]), AsInt(row[3]) != 0};
            d.setupClassName = AsText(row[4]);
            d.setupClassGuid = AsText(row[5]);
            d.description = AsText(row[6]);
            out.push_back(std::move(d));
        }
    });
    return out;
}

// Accounts are keyed by name without regard to case. Putting an existing account replaces its sid,
// admin flag and group list.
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
        // Rows come out in the order the accounts were first added; group lists are split back
        // from their joined text.
        for (auto& row : s.Query("SELECT name, sid, admin, groups FROM accounts ORDER BY rowid")) {
            out.push_back({AsText(row[0]), AsText(row[1]), AsInt(row[2]) != 0, SplitList(AsText(row[3]))});
        }
    });
    return out;
}

// Logging on an account that is already logged on keeps its original `since`. Logging off deletes
// the row, and logging off an account that is not logged on does nothing.
void SetLoggedOn(const std::string& account, bool loggedOn, int64_t since) {
    Write([&](Session& s) {
        if (loggedOn) {
            s.Execute("INSERT INTO logons(account, since) VALUES(?, ?) ON CONFLICT(account) DO NOTHING", {account, since});
        } else {
            s.Execute("DELETE FROM logons WHERE account = ?", {account});
        }
    });
}

std::vector<std::string> LoggedOnAccounts() {
    std::vector<std::string> out;
    Read([&](Session& s) {
        out.clear();
        // Rows come out in logon order, oldest first.
        for (auto& row : s.Query("SELECT account FROM logons ORDER BY rowid")) out.push_back(AsText(row[0]));
    });
    return out;
}

// Every request is appended as a new row and none replaces another, so repeated identical requests
// are all kept.
void RecordShutdown(const ShutdownRequest& request) {
    Write([&](Session& s) {
        s.Execute("INSERT INTO shutdown_requests(flags, reason, account, requested) VALUES(?, ?, ?, ?)",
                  {int64_t{request.flags}, int64_t{request.reason}, request.account, request.requested});
    });
}

std::vector<ShutdownRequest> ShutdownRequests() {
    std::vector<ShutdownRequest> out;
    Read([&](Session& s) {
        out.clear();
        // The autoincrementing id keeps requests in the order they were recorded. Flags and reason
        // were stored widened to 64 bits and are narrowed back to 32.
        for (auto& row : s.Query("SELECT flags, reason, account, requested FROM shutdown_requests ORDER BY id")) {
            out.push_back({static_cast<uint32_t>(AsInt(row[0])), static_cast<uint32_t>(AsInt(row[1])), AsText(row[2]),
                           AsInt(row[3])});
        }
    });
    return out;
}

}  // namespace platform::store
