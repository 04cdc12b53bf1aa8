// Tables of the machine store and the rows every new machine starts with.
#pragma once

namespace platform::store {

// Builds every current table in one script, including what the migrations add (reg_keys class and
// volatile, device_setup, logons, shutdown_requests, store_identity), so a new store needs no
// migration step. Name columns use COLLATE NOCASE, which makes uniqueness and lookups
// case-insensitive: "lpt1" and "LPT1" are one port. jobs and shutdown_requests use AUTOINCREMENT,
// so ids keep rising and are not reused after rows are deleted. jobs_by_printer serves listing one
// printer's jobs in id order.
inline constexpr const char* kSchemaSql = R"SQL(
CREATE TABLE printers(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    port TEXT NOT NULL,
    driver TEXT NOT NULL COLLATE NOCASE,
    attributes INTEGER NOT NULL DEFAULT 0,
    status INTEGER NOT NULL DEFAULT 0,
    share TEXT NOT NULL DEFAULT '',
    comment TEXT NOT NULL DEFAULT '',
    location TEXT NOT NULL DEFAULT '',
    sep_file TEXT NOT NULL DEFAULT '',
    print_processor TEXT NOT NULL DEFAULT 'winprint',
    datatype TEXT NOT NULL DEFAULT 'RAW',
    parameters TEXT NOT NULL DEFAULT '',
    priority INTEGER NOT NULL DEFAULT 1,
    default_priority INTEGER NOT NULL DEFAULT 1,
    devmode BLOB
);
CREATE TABLE drivers(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL COLLATE NOCASE,
    environment TEXT NOT NULL COLLATE NOCASE,
    version INTEGER NOT NULL,
    driver_path TEXT NOT NULL DEFAULT '',
    data_file TEXT NOT NULL DEFAULT '',
    config_file TEXT NOT NULL DEFAULT '',
    help_file TEXT NOT NULL DEFAULT '',
    dependent_files TEXT NOT NULL DEFAULT '',
    monitor TEXT NOT NULL DEFAULT '',
    default_datatype TEXT NOT NULL DEFAULT '',
    UNIQUE(name, environment)
);
CREATE TABLE printer_data(
    printer_id INTEGER NOT NULL,
    key TEXT NOT NULL COLLATE NOCASE,
    name TEXT NOT NULL COLLATE NOCASE,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(printer_id, key, name)
);
CREATE TABLE jobs(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    printer_id INTEGER NOT NULL,
    document TEXT NOT NULL DEFAULT '',
    owner TEXT NOT NULL DEFAULT '',
    machine TEXT NOT NULL DEFAULT '',
    datatype TEXT NOT NULL DEFAULT 'RAW',
    output_file TEXT NOT NULL DEFAULT '',
    status INTEGER NOT NULL DEFAULT 0,
    priority INTEGER NOT NULL DEFAULT 1,
    spool_file TEXT NOT NULL DEFAULT '',
    size INTEGER NOT NULL DEFAULT 0,
    pages INTEGER NOT NULL DEFAULT 0,
    pages_printed INTEGER NOT NULL DEFAULT 0,
    submitted INTEGER NOT NULL DEFAULT 0,
    writer_pid INTEGER NOT NULL DEFAULT 0,
    devmode BLOB
);
CREATE INDEX jobs_by_printer ON jobs(printer_id, id);
CREATE TABLE forms(
    name TEXT PRIMARY KEY COLLATE NOCASE,
    flags INTEGER NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    area_left INTEGER NOT NULL,
    area_top INTEGER NOT NULL,
    area_right INTEGER NOT NULL,
    area_bottom INTEGER NOT NULL,
    seq INTEGER NOT NULL
);
CREATE TABLE ports(
    name TEXT PRIMARY KEY COLLATE NOCASE,
    folder TEXT NOT NULL
);
CREATE TABLE monitors(
    name TEXT PRIMARY KEY COLLATE NOCASE,
    environment TEXT NOT NULL DEFAULT '',
    dll TEXT NOT NULL DEFAULT ''
);
CREATE TABLE driver_packages(
    inf_path TEXT PRIMARY KEY COLLATE NOCASE,
    drivers TEXT NOT NULL DEFAULT ''
);
CREATE TABLE reg_keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,
    written INTEGER NOT NULL DEFAULT 0,
    class TEXT NOT NULL DEFAULT '',
    volatile INTEGER NOT NULL DEFAULT 0,
    UNIQUE(parent, name)
);
CREATE TABLE reg_values(
    key_id INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key_id, name)
);
CREATE TABLE devices(
    instance_id TEXT PRIMARY KEY COLLATE NOCASE,
    hardware_ids TEXT NOT NULL DEFAULT '',
    interface_class TEXT NOT NULL DEFAULT '',
    present INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE accounts(
    name TEXT PRIMARY KEY COLLATE NOCASE,
    sid TEXT NOT NULL DEFAULT '',
    admin INTEGER NOT NULL DEFAULT 0,
    groups TEXT NOT NULL DEFAULT ''
);
CREATE TABLE device_setup(
    instance_id TEXT PRIMARY KEY COLLATE NOCASE,
    class_name TEXT NOT NULL DEFAULT '',
    class_guid TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE logons(
    account TEXT PRIMARY KEY COLLATE NOCASE,
    since INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE store_identity(id TEXT NOT NULL);
CREATE TABLE shutdown_requests(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    flags INTEGER NOT NULL,
    reason INTEGER NOT NULL,
    account TEXT NOT NULL DEFAULT '',
    requested INTEGER NOT NULL DEFAULT 0
);
)SQL";

// What a store of an earlier version gains, from version 1 on: kMigrationSql[v - 1] takes
// version v to v + 1.
inline constexpr const char* kMigrationSql[] = {
    // 2: a key's class and whether it is volatile.
    "ALTER TABLE reg_keys ADD COLUMN class TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE reg_keys ADD COLUMN volatile INTEGER NOT NULL DEFAULT 0;",
    // 3: a device's setup class and description, the accounts logged on, and the restart
    // and shutdown requests made on the machine.
    "CREATE TABLE IF NOT EXISTS device_setup(instance_id TEXT PRIMARY KEY COLLATE NOCASE, "
    "class_name TEXT NOT NULL DEFAULT '', class_guid TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS logons(account TEXT PRIMARY KEY COLLATE NOCASE, since INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS shutdown_requests(id INTEGER PRIMARY KEY AUTOINCREMENT, flags INTEGER NOT NULL, "
    "reason INTEGER NOT NULL, account TEXT NOT NULL DEFAULT '', requested INTEGER NOT NULL DEFAULT 0);",
    // 4: the store's own identity, made with it, that tells its jobs from a former store's.
    "CREATE TABLE IF NOT EXISTS store_identity(id TEXT NOT NULL);"
    "INSERT INTO store_identity(id) SELECT lower(hex(randomblob(16))) WHERE NOT EXISTS (SELECT 1 FROM store_identity);",
};

// The registry's roots (ids 1-3) and the builtin forms, in thousandths of a millimetre.
inline constexpr const char* kSeedSql = R"SQL(
INSERT INTO reg_keys(id, parent, name) VALUES (1, 0, 'HKEY_LOCAL_MACHINE'), (2, 0, 'HKEY_USERS'), (3, 0, 'HKEY_CURRENT_USER');
INSERT INTO forms(name, flags, width, height, area_left, area_top, area_right, area_bottom, seq) VALUES
    ('Letter', 1, 215900, 279400, 0, 0, 215900, 279400, 1),
    ('Letter Small', 1, 215900, 279400, 0, 0, 215900, 279400, 2),
    ('Tabloid', 1, 279400, 431800, 0, 0, 279400, 431800, 3),
    ('Ledger', 1, 431800, 279400, 0, 0, 431800, 279400, 4),
    ('Legal', 1, 215900, 355600, 0, 0, 215900, 355600, 5),
    ('Statement', 1, 139700, 215900, 0, 0, 139700, 215900, 6),
    ('Executive', 1, 184150, 266700, 0, 0, 184150, 266700, 7),
    ('A3', 1, 297000, 420000, 0, 0, 297000, 420000, 8),
    ('A4', 1, 210000, 297000, 0, 0, 210000, 297000, 9),
    ('A4 Small', 1, 210000, 297000, 0, 0, 210000, 297000, 10),
    ('A5', 1, 148000, 210000, 0, 0, 148000, 210000, 11),
    ('B4 (JIS)', 1, 257000, 364000, 0, 0, 257000, 364000, 12),
    ('B5 (JIS)', 1, 182000, 257000, 0, 0, 182000, 257000, 13),
    ('10x14', 1, 254000, 355600, 0, 0, 254000, 355600, 14),
    ('11x17', 1, 279400, 431800, 0, 0, 279400, 431800, 15),
    ('Envelope #10', 1, 104775, 241300, 0, 0, 104775, 241300, 16),
    ('Envelope DL', 1, 110000, 220000, 0, 0, 110000, 220000, 17),
    ('Japanese Postcard', 1, 100000, 148000, 0, 0, 100000, 148000, 18);
INSERT INTO ports(name, folder) VALUES ('FILE:', ''), ('USB001', 'C:\Ports\USB001\');
INSERT INTO store_identity(id) VALUES (lower(hex(randomblob(16))));
)SQL";

}  // namespace platform::store
