/*
 * Turns a machine into a sorted set of text lines and compares two such sets. SnapshotMachine
 * walks the machine folder, then reads ten store tables and the registry tables in one read
 * session, writing one line per file, row, key or value. Because the result is a std::set,
 * identical lines collapse into one and the lines come out sorted. ExpectSameMachine relies on
 * that sorting to diff two snapshots with std::set_difference.
 */
#include "machine_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store.h"

namespace fs = std::filesystem;
namespace store = platform::store;

namespace testing_support {

MachineSnapshot SnapshotMachine(const fs::path& root) {
    MachineSnapshot lines;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        // This is a prefix test, so it skips the store's own file and any entry whose relative
        // path begins with the same name.
        if (relative.rfind("machine.db", 0) == 0) continue;
        // The trailing slash keeps a folder apart from a file with the same relative path.
        lines.insert("file " + relative + (entry.is_directory() ? "/" : ""));
    }
    store::Read([&](store::Session& s) {
        const char* tables[] = {"printers", "drivers", "printer_data", "jobs",     "monitors",
                                "driver_packages", "ports", "devices", "accounts", "logons"};
        for (const char* table : tables) {
            // Each column is rendered as text and the columns are joined with single spaces after
            // the table name.
            for (auto& row : s.Query(std::string("SELECT * FROM ") + table)) {
                std::string line = std::string(table) + ":";
                for (auto& v : row) line += " " + store::AsText(v);
                lines.insert(line);
            }
        }
        // Maps each key id to its full path. Rows come in id order, so a parent is found only if
        // its id is lower than its child's; otherwise the key's path is just its own name.
        std::map<int64_t, std::string> paths;
        for (auto& row : s.Query("SELECT id, parent, name FROM reg_keys ORDER BY id")) {
            const int64_t parent = store::AsInt(row[1]);
            // For example, a row with parent 2, where paths[2] is "Software", and name "Printers"
            // gives "Software\Printers".
            std::string path = (paths.count(parent) ? paths[parent] + "\\" : "") + store::AsText(row[2]);
            paths[store::AsInt(row[0])] = path;
            lines.insert("key " + path);
        }
        for (auto& row : s.Query("SELECT key_id, name, type, data FROM reg_values")) {
            // If the key id is unknown, operator[] inserts and uses an empty path.
            std::string line = "value " + paths[store::AsInt(row[0])] + " : " + store::AsText(row[1]) + " (" +
                               std::to_string(store::AsInt(row[2])) + ")";
            for (uint8_t b : store::AsBlob(row[3])) {
                char hex[4];
                // Each byte is written as a space and two hex digits, so bytes 1 and 255 give " 01
                // ff". The buffer fits those three characters plus the terminator.
                std::snprintf(hex, sizeof hex, " %02x", b);
                line += hex;
            }
            lines.insert(line);
        }
    });
    return lines;
}

void ExpectSameMachine(const MachineSnapshot& before, const MachineSnapshot& after) {
    std::vector<std::string> added, lost;
    // Lines only in `after` were added by the work, and the next call finds lines only in
    // `before`.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    EXPECT_TRUE(added.empty()) << "left behind:\n" << ::testing::PrintToString(added);
    EXPECT_TRUE(lost.empty()) << "lost:\n" << ::testing::PrintToString(lost);
}

}  // namespace testing_support
