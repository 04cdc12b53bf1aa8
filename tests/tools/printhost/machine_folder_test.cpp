// The machine folder as printhost finds it: one this user cannot write, a file standing where
// it must be, and a printer switched off twice. Each command says once, in words, what stands
// in its way, naming the folder or file, and ends with the exit code the help lists.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_printhost.h"
#include "temp_machine.h"

namespace fs = std::filesystem;
using printhost_test::RunResult;

namespace {

// The user a machine of another owner is tried as when the tests run as root.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Runs printhost with `args` as printhost_test::Run does, its outputs in `scratch`; `asOther` runs
// it as kOtherUser (the caller being root), and `machine`, when given, is its
// PRINTHOST_MACHINE.
RunResult RunPrinthost(const std::vector<std::string>& args, const fs::path& scratch, bool asOther,
                       const fs::path& machine = {}) {
    const fs::path program = testing_support::BuildBinDir() / "printhost";
    printhost_test::ProgramLine line(program, args);
    std::vector<std::string> env = printhost_test::ProgramEnvironment(scratch);
    if (!machine.empty()) {
        std::erase_if(env, [](const std::string& e) { return e.rfind("PRINTHOST_MACHINE=", 0) == 0; });
        env.push_back("PRINTHOST_MACHINE=" + machine.string());
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path outPath = scratch / "printhost.out", errPath = scratch / "printhost.err";
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    RunResult result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls a forked child of a threaded process may make, up to the program.
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (asOther && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)) {
            static const char kCannot[] = "test: cannot become the other user\n";
            (void)!::write(2, kCannot, sizeof kCannot - 1);
            ::_exit(126);
        }
        ::execve(program.c_str(), line.argv(), envp.data());
        static const char kCannotRun[] = "test: cannot run printhost\n";
        (void)!::write(2, kCannotRun, sizeof kCannotRun - 1);
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    if (pid > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.out = printhost_test::Slurp(outPath);
    result.err = printhost_test::Slurp(errPath);
    return result;
}

// Keeps printhost out of parts of a machine as a machine of another owner does: the `locked`
// folders and files become read-only. Root writes whatever the modes say, so for a test run
// as root printhost runs as kOtherUser, the rest of the machine handed to that user and the
// locked parts left to root; otherwise it runs as this user, kept out by the modes alone.
// The machine is given back as it was when the lockout ends.
class Lockout {
public:
    Lockout(const fs::path& machine, const std::vector<fs::path>& locked) : asOther_(::geteuid() == 0) {
        std::vector<fs::path> paths = locked;
        if (asOther_) {
            paths = {machine};
            for (const auto& entry : fs::recursive_directory_iterator(machine)) paths.push_back(entry.path());
        }
        for (const auto& path : paths) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) continue;
            saved_.push_back({path, st.st_uid, st.st_gid, st.st_mode & 07777});
            if (asOther_) {
                EXPECT_EQ(::lchown(path.c_str(), kOtherUser, kOtherGroup), 0) << path;
            }
        }
        for (const auto& path : locked) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) continue;
            if (asOther_) {
                EXPECT_EQ(::lchown(path.c_str(), 0, 0), 0) << path;
            }
            EXPECT_EQ(::chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0555 : 0444), 0) << path;
        }
    }
    ~Lockout() {
        for (const auto& s : saved_) {
            if (asOther_) {
                EXPECT_EQ(::lchown(s.path.c_str(), s.uid, s.gid), 0) << s.path;
            }
            EXPECT_EQ(::chmod(s.path.c_str(), s.mode), 0) << s.path;
        }
    }
    Lockout(const Lockout&) = delete;
    Lockout& operator=(const Lockout&) = delete;

    RunResult Run(const std::vector<std::string>& args, const fs::path& scratch) const {
        return RunPrinthost(args, scratch, asOther_);
    }

private:
    struct Saved {
        fs::path path;
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    bool asOther_;
    std::vector<Saved> saved_;
};

// A machine with this build's package installed, and a folder beside it for the program's
// outputs and a picture.
class MachineFolderTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        scratch = machine.root() / "files";
        fs::create_directories(scratch);
        auto init = Ph({"init"});
        ASSERT_EQ(init.code, 0) << init.err;
        auto install = Ph({"install"});
        ASSERT_EQ(install.code, 0) << install.err;
        photo = scratch / "photo.png";
        std::ofstream(photo) << "not read: the machine is refused first";
    }
    void TearDown() override { Ph({"peer", "stop"}); }
    RunResult Ph(const std::vector<std::string>& args) { return printhost_test::Run(args, scratch); }
    // The store's files as they are now, to tell that a refused command wrote nothing.
    std::string StoreNow() const {
        std::string all;
        for (const char* name : {"machine.db", "machine.db-wal"}) all += printhost_test::Slurp(machine.root() / name);
        return all;
    }
    // The machine folder and its store files, to be locked all.
    std::vector<fs::path> WholeMachine() const {
        const fs::path root = machine.root();
        return {root, root / "machine.db", root / "machine.db-wal", root / "machine.db-shm", root / "machine.db-changes"};
    }
    fs::path scratch, photo;
};

// A machine folder printhost cannot write (read-only, another owner), or a store file it
// cannot write in a folder it can: every command that needs the machine says which, once,
// and fails before it touches the store; no message of the store's reaches the user.
TEST_F(MachineFolderTest, AMachineThatCannotBeWrittenIsNamedOnce) {
    const fs::path root = machine.root();
    const std::vector<fs::path> wholeMachine = WholeMachine();
    const std::string folder = root.string() + ": you have no permission to write there\n";
    const std::string store = (root / "machine.db").string() + ": you have no permission to write there\n";
    const std::vector<fs::path> storeOnly{root / "machine.db"};
    const struct {
        const std::vector<fs::path>& locked;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {wholeMachine, {"init"}, "printhost init: cannot use the folder " + folder},
        {wholeMachine, {"install"}, "printhost install: cannot use the folder " + folder},
        {wholeMachine, {"print", photo.string()}, "printhost print: cannot use the folder " + folder},
        {wholeMachine, {"options", "-o", "Copies=2"}, "printhost options: cannot use the folder " + folder},
        {wholeMachine, {"options", "--load", "x.KTF"}, "printhost options: cannot use the folder " + folder},
        {wholeMachine, {"options", "--save", "x.KTF"}, "printhost options: cannot use the folder " + folder},
        {wholeMachine, {"cancel", "1"}, "printhost cancel: cannot use the folder " + folder},
        {wholeMachine, {"data", "list"}, "printhost data list: cannot use the folder " + folder},
        {wholeMachine, {"peer", "start"}, "printhost peer: cannot use the folder " + folder},
        {wholeMachine, {"peer", "stop"}, "printhost peer: cannot use the folder " + folder},
        {storeOnly, {"init"}, "printhost init: cannot use the file " + store},
        {storeOnly, {"print", photo.string()}, "printhost print: cannot use the file " + store},
        {storeOnly, {"peer", "start"}, "printhost peer: cannot use the file " + store},
    };
    const std::string before = StoreNow();
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args) + (&c.locked == &storeOnly ? " (the store locked)" : " (the machine locked)"));
        RunResult r;
        {
            Lockout lockout(root, c.locked);
            r = lockout.Run(c.args, scratch);
        }
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(StoreNow(), before) << "a refused command wrote to the store";
    // Given back, the machine serves as before.
    auto printers = Ph({"printers"});
    EXPECT_EQ(printers.code, 0) << printers.err;
    EXPECT_NE(printers.out.find("RT-310 Series"), std::string::npos) << printers.out;
}

// A machine the user can read but not write serves the commands that only read, as a
// spooler's queue is readable to every user; they leave the store as it was.
TEST_F(MachineFolderTest, AMachineThatCanOnlyBeReadServesTheCommandsThatRead) {
    const fs::path root = machine.root();
    const std::vector<fs::path> wholeMachine = WholeMachine();
    const struct {
        std::vector<std::string> args;
        std::string out;  // a part of what it shows
    } cases[] = {
        {{"printers"}, "RT-310 Series"},
        {{"jobs"}, "No jobs.\n"},
        {{"peer", "status"}, "RT-310 Series"},
        {{"options"}, "Copies"},
        {{"options", "--list"}, "Pictures = \"Off\""},
    };
    const std::string before = StoreNow();
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        RunResult r;
        {
            Lockout lockout(root, wholeMachine);
            r = lockout.Run(c.args, scratch);
        }
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(StoreNow(), before) << "a reading command wrote to the store";
}

// The printer's own folder cannot be written while the machine can: the simulated printer
// cannot take its lock, and "peer start" says the printer's own reason, as --foreground shows it.
TEST_F(MachineFolderTest, PeerStartSaysWhyThePrinterCannotStart) {
    const fs::path peers = machine.Host("C:\\PrinterPeer");
    const fs::path folder = peers / "RT310VEUSB001";
    const struct {
        const char* name;
        bool folderThere;
        fs::path locked;
        std::string err;
    } cases[] = {
        {"its folder is read-only", true, folder,
         "printhost peer: cannot open " + (folder / "peer.lock").string() + ": Permission denied\n"},
        {"its folder cannot be made", false, peers, "printhost peer: cannot make " + folder.string() + ": Permission denied\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(c.folderThere ? folder : peers);
        RunResult r;
        {
            Lockout lockout(machine.root(), {c.locked});
            r = lockout.Run({"peer", "start"}, scratch);
        }
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(folder / "peer.lock"));
    }
}

// A file where the machine folder, or a folder on its way, must be: every command names it.
// A command that needs a machine finds none there (3); init, whose work is to make one,
// fails (1). The file is left as it was.
TEST_F(MachineFolderTest, AFileWhereTheMachineFolderMustBeIsNamed) {
    const fs::path file = machine.root() / "a-file";
    std::ofstream(file) << "in the way";
    const fs::path below = file / "machine";
    const std::string atFile = "cannot use the folder " + file.string() + ": a file stands where the machine folder must be\n";
    const std::string onTheWay = "cannot use the folder " + below.string() + ": a file stands where a folder must be\n";
    const struct {
        fs::path machine;
        bool byOption;  // --machine DIR, else PRINTHOST_MACHINE
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {file, false, {"printers"}, 3, "printhost printers: " + atFile},
        {file, false, {"jobs"}, 3, "printhost jobs: " + atFile},
        {file, false, {"install"}, 3, "printhost install: " + atFile},
        {file, false, {"print", photo.string()}, 3, "printhost print: " + atFile},
        {file, false, {"options"}, 3, "printhost options: " + atFile},
        {file, false, {"data", "list"}, 3, "printhost data list: " + atFile},
        {file, false, {"peer", "start"}, 3, "printhost peer: " + atFile},
        {file, false, {"peer", "status"}, 3, "printhost peer: " + atFile},
        {file, false, {"peer", "stop"}, 3, "printhost peer: " + atFile},
        {file, false, {"init"}, 1, "printhost init: " + atFile},
        {file, true, {"printers"}, 3, "printhost printers: " + atFile},
        {file, true, {"peer", "start"}, 3, "printhost peer: " + atFile},
        {file, true, {"init"}, 1, "printhost init: " + atFile},
        {below, false, {"printers"}, 3, "printhost printers: " + onTheWay},
        {below, false, {"peer", "status"}, 3, "printhost peer: " + onTheWay},
        {below, true, {"init"}, 1, "printhost init: " + onTheWay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args) + (c.byOption ? " --machine " : " in ") + c.machine.string());
        std::vector<std::string> args = c.args;
        if (c.byOption) args.insert(args.end(), {"--machine", c.machine.string()});
        RunResult r = RunPrinthost(args, scratch, false, c.byOption ? fs::path() : c.machine);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(printhost_test::Slurp(file), "in the way");
}

// Stopping a printer that is off leaves it off, as asked: it says so and succeeds, as stopping
// a stopped service does; a printer the machine does not have is still an error.
TEST_F(MachineFolderTest, StoppingAPrinterThatIsOffSucceeds) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* out;  // nullptr: not compared (start names its pid and folders)
        std::string err;
    } steps[] = {
        {"never switched on", {"peer", "stop"}, 0, "\"RT-310 Series\" is already off\n", ""},
        {"switched on", {"peer", "start", "--sheet-time", "0"}, 0, nullptr, ""},
        {"switched off", {"peer", "stop"}, 0, "stopping\n", ""},
        {"switched off again", {"peer", "stop"}, 0, "\"RT-310 Series\" is already off\n", ""},
        {"a printer not there", {"peer", "stop", "--printer", "Nobody"}, 1, "",
         "printhost peer: no printer named \"Nobody\" on this machine\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        auto r = Ph(s.args);
        EXPECT_EQ(r.code, s.code) << r.out << r.err;
        if (s.out) {
            EXPECT_EQ(r.out, s.out);
        }
        EXPECT_EQ(r.err, s.err);
    }
}

}  // namespace
