// The LUT command (builder slot 25): its body from a LUT file, or the built-in body when
// there is no file or the file is not a LUT file; files that cannot be opened fail.
#include "cmnd_test_support.h"

namespace cmnd_test {
namespace {

constexpr int kLutSlot = cmnd::SLOT_LUT;

Bytes BE16(size_t v) { return {BYTE(v >> 8), BYTE(v)}; }

// The command around a body.
Bytes LutCommand(const Bytes& body) {
    Bytes command{0x80, 0x00, 0x15};
    Append(command, BE16(body.size()));
    Append(command, body);
    return command;
}

// The 18-byte built-in body for the value v.
Bytes BuiltInBody(BYTE v) {
    Bytes body{'R', 'T', 'G', '4', '5', '0', 0, 0, 'L', 'U', 'T', BYTE('0' + v), 0, 0, 0, 0};
    Append(body, BE16(v));
    return body;
}

// "CLUT", 4 bytes, the big-endian count, then the body.
std::string LutFile(const Bytes& body, uint32_t count) {
    std::string file = "CLUT";
    file += std::string("\x01\x02\x03\x04", 4);
    for (int shift : {24, 16, 8, 0}) file.push_back(char(count >> shift));
    file.append(body.begin(), body.end());
    return file;
}

struct Built {
    DWORD sizeResult, fillResult;
    LONG size;
    Bytes command;
};

class LutCommandTest : public testing_support::MachineTest {
protected:
    // A size pass, then a fill pass into exactly that room.
    Built Build(const char* lutfile, LONG lutValue = 0, LONG mask = 255) {
        cmnd::CommandRecord record{};
        cmnd::InitCommandRecord(record);
        record.values[cmnd::PK_mask] = mask;
        record.values[cmnd::PK_lut] = lutValue;
        std::snprintf(record.lutfile, sizeof record.lutfile, "%s", lutfile);
        Built built{};
        LONG size = 0;
        built.sizeResult = cmnd::RunBuilder(record, kLutSlot, nullptr, &size);
        built.size = size;
        built.command.assign(static_cast<size_t>(size) + 8, 0xEE);
        LONG room = size;
        built.fillResult = cmnd::RunBuilder(record, kLutSlot, built.command.data(), &room);
        built.command.resize(built.fillResult == cmnd::CMND_OK ? static_cast<size_t>(room) : 0);
        return built;
    }

    Sink sink_;
    Capture capture_{sink_};
};

TEST_F(LutCommandTest, BodyFromALutFileOrTheBuiltInOne) {
    const Bytes table{10, 20, 30, 40, 50};
    const Bytes large(0x10000, 7);
    const struct {
        const char* name;
        std::string file;  // written at C:\Luts\t.lut
        Bytes body;        // the command's body
    } cases[] = {
        {"LUT file", LutFile(table, 5), table},
        {"LUT file without a body", LutFile({}, 0), {}},
        {"count one more than the body", LutFile(table, 6), BuiltInBody(0)},
        {"count one less than the body", LutFile(table, 4), BuiltInBody(0)},
        {"another magic", "CLUX" + LutFile(table, 5).substr(4), BuiltInBody(0)},
        {"shorter than the head", std::string("CLUT\0\0\0\0\0\0\0", 11), BuiltInBody(0)},
        {"empty file", "", BuiltInBody(0)},
        {"body too long for the command", LutFile(large, 0x10000), BuiltInBody(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.WriteFile("C:\\Luts\\t.lut", c.file);
        const Built built = Build("C:\\Luts\\t.lut", 3);
        EXPECT_EQ(built.fillResult, cmnd::CMND_OK);
        EXPECT_EQ(built.command, LutCommand(c.body));
        EXPECT_EQ(built.size, LONG(LutCommand(c.body).size()));
    }
    EXPECT_EQ(capture_.Messages(), "");
}

TEST_F(LutCommandTest, WithoutAFileTheLutValueChoosesTheBuiltInBody) {
    const Built built = Build("", 3);
    EXPECT_EQ(built.fillResult, cmnd::CMND_OK);
    EXPECT_EQ(built.command, LutCommand(BuiltInBody(3)));
}

TEST_F(LutCommandTest, OnlyMask255SendsTheCommand) {
    machine.WriteFile("C:\\Luts\\t.lut", LutFile({1, 2}, 2));
    const Built built = Build("C:\\Luts\\t.lut", 0, 1);
    EXPECT_EQ(built.size, 0);
    EXPECT_EQ(built.fillResult, cmnd::CMND_OK);
    EXPECT_TRUE(built.command.empty());
}

TEST_F(LutCommandTest, AFileThatCannotBeReadFailsTheFillPass) {
    machine.WriteFile("C:\\Luts\\folder\\x", "x");
    const struct {
        const char* name;
        const char* path;
        DWORD failure;
    } cases[] = {
        {"missing file", "C:\\Luts\\missing.lut", cmnd::CMND_E_OPEN_FILE},
        {"a folder", "C:\\Luts\\folder", cmnd::CMND_E_READ_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Built built = Build(c.path);
        // The size pass counts the built-in body; the fill pass reports the failure.
        EXPECT_EQ(built.size, LONG(LutCommand(BuiltInBody(0)).size()));
        EXPECT_EQ(built.fillResult, c.failure);
    }
}

}  // namespace
}  // namespace cmnd_test
