// How a document ends when not every page of it went out, and documents of the model that
// render at the same time on one machine: a refused or failed page makes EndDoc fail and
// leaves nothing at the port; jobs started together in several processes each arrive whole;
// a job whose process died mid-document, or whose job failed, does not hold the others up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/printer_access.h"
#include "driver_fixture.h"
#include "pictures/picture_io.h"
#include "queued_jobs.h"
#include "platform/text.h"
#include "run_printhost.h"

namespace {

// A chart job with a grid of 0: its chart cannot be drawn, so the job fails at its first page.
void MakeChartWithoutGrid(DriverDevMode& d) {
    d.priv.adjust_chart = 1;
    d.priv.graybalance_type = 1;
    d.priv.chart_grid = 0;
    d.priv.flags = (d.priv.flags | DMPF_CHART_NO_PREVIEW) & ~DMPF_PRINTER_CHART;
}

using namespace graphics_driver_test;
namespace fs = std::filesystem;

// The job-information record of pages waiting for a split-screen sheet.
constexpr const char* kJobInfoFile = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEJI.TMP";

// The mutex that every document of the model holds while it renders.
constexpr const char16_t* kDocumentLock = u"Global\\RT-PageSpool-RT31";

// A child that has not ended within this many seconds is stuck waiting (a fault) and is ended
// by its alarm, so a regression fails the test instead of hanging it.
constexpr unsigned kStuckSeconds = 540;

class JobEndTest : public DriverTest {
protected:
    // The page spool file name of the job's first page in this account's temporary folder.
    std::string FirstPageSpoolName() {
        WCHAR temp[MAX_PATH];
        EXPECT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        return platform::ToUtf8(temp) + "RT310001.tmp";
    }

    // Every job file at the port, decoded; a faulty stream fails the test.
    std::vector<jobdecode::Job> PortJobs(const std::string& port = "USB001") {
        std::vector<jobdecode::Job> jobs;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(machine.Host("C:\\Ports\\" + port), ec)) {
            const std::string bytes = printhost_test::Slurp(entry.path());
            jobs.push_back(jobdecode::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end())));
            EXPECT_TRUE(jobs.back().Ok()) << entry.path() << ": " << jobdecode::Describe(jobs.back());
        }
        return jobs;
    }
};

// Forks `count` children that wait at a common start line and then each run `body(index)`;
// their exit codes (-1 for a child that did not exit normally).
std::vector<int> RunTogether(int count, const std::function<int(int)>& body) {
    int gate[2];
    if (pipe(gate) != 0) return {};
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) > 0) {
            }
            close(gate[0]);
            alarm(kStuckSeconds);
            int code = 125;
            try {
                code = body(i);
            } catch (...) {
            }
            _exit(code);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);  // the start line opens for all at once
    std::vector<int> codes;
    for (pid_t pid : children) {
        int status = 0;
        const bool exited = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
        codes.push_back(exited ? WEXITSTATUS(status) : -1);
    }
    return codes;
}

// A document on the printer's defaults with one black rectangle of `width` x 10; 0 when
// EndDoc reported it printed.
int PrintRectangle(int width, const char16_t* printer = kPrinter) {
    HDC dc = CreateDCW(u"WINSPOOL", printer, nullptr, nullptr);
    if (!dc) return 1;
    DOCINFOW doc{sizeof(DOCINFOW), u"Together", nullptr, nullptr, 0};
    int code = 2;
    if (StartDocW(dc, &doc) > 0) {
        code = 3;
        if (StartPage(dc) > 0 && PatBlt(dc, 0, 0, width, 10, BLACKNESS) && EndPage(dc) > 0) code = 4;
        if (code == 4) code = EndDoc(dc) > 0 ? 0 : 5;
        else AbortDoc(dc);
    }
    DeleteDC(dc);
    return code;
}

// A document with a page that the driver refused or failed is not printed: EndDoc fails,
// the spooler job is gone and nothing reaches the port.
TEST_F(JobEndTest, EndDocAfterARefusedOrFailedPageFailsAndNothingReachesThePort) {
    struct Case {
        const char* name;
        BYTE mountedMedia;
        void (*prepare)(DriverDevMode&);
        bool laterPagePrints;  // the refusal does not fail the job: a later page renders
    };
    const Case cases[] = {
        {"media mismatch", 254, [](DriverDevMode&) {}, true},
        {"chart on a layout paper", MEDIA_ID_NONE,
         [](DriverDevMode& d) {
             d.dm.dmPaperSize = 532;
             d.dm.dmFields = (d.dm.dmFields | DM_PAPERSIZE) & ~DWORD(DM_FORMNAME);
             d.priv.flags |= DMPF_TEST_CHART;
         },
         false},
        {"output that cannot be made", MEDIA_ID_NONE, [](DriverDevMode& d) { MakeChartWithoutGrid(d); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPrinterByte(u"MOUNTED MEDIA ID", c.mountedMedia);
        DriverDevMode devmode = DefaultDevMode();
        c.prepare(devmode);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        DOCINFOW doc{sizeof(DOCINFOW), u"Refused", nullptr, nullptr, 0};
        const int job = StartDocW(dc, &doc);
        ASSERT_GT(job, 0);
        EXPECT_FALSE(DrawPage(dc, 0, 0, 10, 10));
        if (c.laterPagePrints) {
            SetPrinterByte(u"MOUNTED MEDIA ID", MEDIA_ID_NONE);
            EXPECT_TRUE(DrawPage(dc, 0, 0, 10, 10));
        }
        SetLastError(0xBEEF);
        EXPECT_EQ(EndDoc(dc), SP_ERROR);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
        EXPECT_EQ(testing_support::QueuedJobCount(kPrinter), 0u);
        EXPECT_EQ(PortFileCount(), 0u);
        EXPECT_LE(EndDoc(dc), 0);  // the document is over
        ASSERT_TRUE(DeleteDC(dc));
    }
    // A refusal belongs to its document: the next document of the context prints.
    SetPrinterByte(u"MOUNTED MEDIA ID", 254);
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(PrintDocument(dc, 1), 0);
    SetPrinterByte(u"MOUNTED MEDIA ID", MEDIA_ID_NONE);
    const int job = PrintDocument(dc, 1);
    ASSERT_GT(job, 0);
    ASSERT_TRUE(DeleteDC(dc));
    EXPECT_EQ(PortFileCount(), 1u);
    EXPECT_EQ(Decoded(job).pages.size(), 1u);
    ExpectNoLeaks();
}

// A page whose spool file cannot be read back is not reported sent: the page fails, and the
// document with it.
TEST_F(JobEndTest, PageThatCannotBeReadBackFailsTheDocument) {
    const fs::path blocker = machine.Host(FirstPageSpoolName());
    fs::create_directories(blocker);  // the page spool file cannot be created or read
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    DOCINFOW doc{sizeof(DOCINFOW), u"Unreadable", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    EXPECT_FALSE(DrawPage(dc, 0, 0, 10, 10));
    SetLastError(0xBEEF);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
    ASSERT_TRUE(DeleteDC(dc));
    EXPECT_EQ(PortFileCount(), 0u);
    EXPECT_EQ(testing_support::QueuedJobCount(kPrinter), 0u);
    fs::remove(blocker);
    EXPECT_GT(PrintWith(nullptr, 1), 0);
    EXPECT_EQ(PortFileCount(), 1u);
    ExpectNoLeaks();
}

// Eight processes that print at the same moment share the model's page spool names; each
// job still reaches the port whole, with its own picture.
TEST_F(JobEndTest, SimultaneousJobsInSeveralProcessesArriveWhole) {
    constexpr int kJobs = 8;
    const std::vector<int> codes = RunTogether(kJobs, [](int i) { return PrintRectangle(20 * (i + 1)); });
    ASSERT_EQ(codes.size(), size_t(kJobs));
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(codes[size_t(i)], 0) << "child " << i;
    const std::vector<jobdecode::Job> jobs = PortJobs();
    ASSERT_EQ(jobs.size(), size_t(kJobs));
    std::multiset<size_t> inked, expected;
    for (const jobdecode::Job& job : jobs) {
        ASSERT_EQ(job.pages.size(), 1u);
        inked.insert(CountValue(job.pages[0].raster, 0));
    }
    for (int i = 0; i < kJobs; ++i) expected.insert(size_t(20 * (i + 1) * 10));
    EXPECT_EQ(inked, expected);
}

// Two printers of the model on one machine spool under the same names too: their jobs,
// started together, each arrive whole at their own port.
TEST_F(JobEndTest, SimultaneousJobsOnTwoPrintersOfTheModelArriveWhole) {
    static constexpr const char16_t* kSecond = u"RT-310 Series (second)";
    DWORD needed = 0;
    GetPrinterW(Printer(), 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    ASSERT_TRUE(GetPrinterW(Printer(), 2, buffer.data(), needed, &needed)) << GetLastError();
    PRINTER_INFO_2W info = *reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    info.pPrinterName = const_cast<LPWSTR>(kSecond);
    info.pPortName = const_cast<LPWSTR>(u"USB002");
    info.pShareName = nullptr;
    HANDLE second = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(second, nullptr) << GetLastError();
    ClosePrinter(second);
    constexpr int kJobs = 8;
    const std::vector<int> codes =
        RunTogether(kJobs, [](int i) { return PrintRectangle(20 * (i + 1), i % 2 ? kSecond : kPrinter); });
    ASSERT_EQ(codes.size(), size_t(kJobs));
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(codes[size_t(i)], 0) << "child " << i;
    std::multiset<size_t> inked[2], expected[2];
    const char* ports[2] = {"USB001", "USB002"};
    for (int p = 0; p < 2; ++p) {
        for (const jobdecode::Job& job : PortJobs(ports[p])) {
            ASSERT_EQ(job.pages.size(), 1u);
            inked[p].insert(CountValue(job.pages[0].raster, 0));
        }
    }
    for (int i = 0; i < kJobs; ++i) expected[i % 2].insert(size_t(20 * (i + 1) * 10));
    EXPECT_EQ(inked[0], expected[0]);
    EXPECT_EQ(inked[1], expected[1]);
}

// The same through the printhost program: eight `printhost print` started together on one
// machine each print their picture and exit 0.
TEST_F(JobEndTest, SimultaneousPrinthostPrintsArriveWhole) {
    constexpr int kJobs = 8;
    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(pictures::MakePicture(64, 48, picture, error)) << error;
    const fs::path file = machine.root() / "photo.png";
    ASSERT_TRUE(pictures::WritePng(file, pictures::ViewOf(picture), error)) << error;
    const fs::path root = machine.root();
    const std::vector<int> codes = RunTogether(kJobs, [&](int i) {
        const fs::path scratch = root / ("run" + std::to_string(i));
        fs::create_directories(scratch);
        return printhost_test::Run({"--machine", root.string(), "print", "--printer", "RT-310 Series", file.string()},
                                   scratch)
            .code;
    });
    ASSERT_EQ(codes.size(), size_t(kJobs));
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(codes[size_t(i)], 0) << "printhost " << i;
    const std::vector<jobdecode::Job> jobs = PortJobs();
    ASSERT_EQ(jobs.size(), size_t(kJobs));
    for (const jobdecode::Job& job : jobs) {
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_EQ(job.pages[0].raster, jobs[0].pages[0].raster);
    }
}

// Through printhost, a page that cannot be read back makes the print fail with exit code 1.
TEST_F(JobEndTest, PrinthostPrintOfAnUnreadablePageExitsOne) {
    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(pictures::MakePicture(64, 48, picture, error)) << error;
    const fs::path file = machine.root() / "photo.png";
    ASSERT_TRUE(pictures::WritePng(file, pictures::ViewOf(picture), error)) << error;
    fs::create_directories(machine.Host(FirstPageSpoolName()));
    const printhost_test::RunResult run = printhost_test::Run(
        {"--machine", machine.root().string(), "print", "--printer", "RT-310 Series", file.string()}, machine.root());
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_EQ(PortFileCount(), 0u);
}

// A process that died inside a document leaves the model's lock abandoned; the next job
// takes it over and prints.
TEST_F(JobEndTest, JobOfAProcessThatDiedMidDocumentDoesNotBlockTheNext) {
    // Held open here so that the lock outlives the child and is found abandoned.
    HANDLE lock = CreateMutexW(nullptr, FALSE, kDocumentLock);
    ASSERT_NE(lock, nullptr);
    const int died = testing_support::ExitCodeOfChild([] {
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        DOCINFOW doc{sizeof(DOCINFOW), u"Dies", nullptr, nullptr, 0};
        if (!dc || StartDocW(dc, &doc) <= 0) return 1;
        return DrawPage(dc, 0, 0, 10, 10) ? 0 : 2;  // ends without EndDoc or DeleteDC
    });
    ASSERT_EQ(died, 0);
    const std::vector<int> codes = RunTogether(1, [](int) { return PrintRectangle(30); });
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], 0);
    CloseHandle(lock);
    bool found = false;
    for (const jobdecode::Job& job : PortJobs()) {
        if (job.pages.size() == 1 && CountValue(job.pages[0].raster, 0) == 300u) found = true;
    }
    EXPECT_TRUE(found);
}

// A job that failed gives the lock back at once, even while its context stays open: another
// process's job prints meanwhile.
TEST_F(JobEndTest, FailedJobDoesNotHoldUpTheNextJob) {
    DriverDevMode devmode = DefaultDevMode();
    MakeChartWithoutGrid(devmode);  // fails at its first page
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Fails", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    EXPECT_FALSE(DrawPage(dc, 0, 0, 10, 10));
    const std::vector<int> codes = RunTogether(1, [](int) { return PrintRectangle(30); });
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], 0);
    EXPECT_LE(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    EXPECT_EQ(PortFileCount(), 1u);
}

// While a document is open its lock is held; it is given back by EndDoc, by AbortDoc and by
// deleting the context mid-document, so a later job of another process prints.
TEST_F(JobEndTest, EveryEndOfADocumentGivesTheLockBack) {
    struct Case {
        const char* name;
        void (*end)(HDC);
    };
    const Case cases[] = {
        {"EndDoc", [](HDC dc) { EndDoc(dc); }},
        {"AbortDoc", [](HDC dc) { AbortDoc(dc); }},
        {"DeleteDC", [](HDC) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        DOCINFOW doc{sizeof(DOCINFOW), u"Held", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        ASSERT_TRUE(DrawPage(dc, 0, 0, 10, 10));
        // Held: another process cannot take it now.
        EXPECT_EQ(testing_support::ExitCodeOfChild([] {
                      HANDLE lock = CreateMutexW(nullptr, FALSE, kDocumentLock);
                      return lock && WaitForSingleObject(lock, 0) == WAIT_TIMEOUT ? 0 : 1;
                  }),
                  0);
        c.end(dc);
        ASSERT_TRUE(DeleteDC(dc));
        EXPECT_EQ(testing_support::ExitCodeOfChild([] {
                      HANDLE lock = CreateMutexW(nullptr, FALSE, kDocumentLock);
                      return lock && WaitForSingleObject(lock, 0) == WAIT_OBJECT_0 ? 0 : 1;
                  }),
                  0);
    }
}

// A composed document (pages collected for split-screen sheets) that ends before it printed
// anything leaves nothing behind for the next document of the same context: no pending
// accumulation record, no page files, and the next document prints as its own settings say.
TEST_F(JobEndTest, AbortedComposedDocumentLeavesTheNextDocumentOfTheContextAlone) {
    struct Case {
        const char* name;
        bool drawPage;  // the composed page reaches its end (and fails there) before the abort
    };
    const Case cases[] = {{"aborted inside its first page", false}, {"aborted after its page failed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode composed = DefaultDevMode();
        composed.priv.main_splitscreen = 2;
        composed.priv.flags &= ~DMPF_PRINT_NOW;  // pages wait for the sheet to fill
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &composed.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        DOCINFOW doc{sizeof(DOCINFOW), u"Composed", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        if (c.drawPage) {
            DrawPage(dc, 0, 0, 10, 10);
        } else {
            ASSERT_GT(StartPage(dc), 0);
            PatBlt(dc, 0, 0, 10, 10, BLACKNESS);
        }
        ASSERT_GT(AbortDoc(dc), 0);
        EXPECT_FALSE(fs::exists(machine.Host(kJobInfoFile)));
        DriverDevMode plain = DefaultDevMode();
        ASSERT_EQ(ResetDCW(dc, &plain.dm), dc) << GetLastError();
        const int job = PrintDocument(dc, 2);
        ASSERT_GT(job, 0);
        ASSERT_TRUE(DeleteDC(dc));
        const jobdecode::Job decoded = Decoded(job);
        ASSERT_EQ(decoded.pages.size(), 2u);
        for (const jobdecode::Page& page : decoded.pages) EXPECT_EQ(CountValue(page.raster, 0), size_t(300 * 400));
        EXPECT_FALSE(fs::exists(machine.Host(kJobInfoFile)));
        EXPECT_FALSE(fs::exists(machine.Host(FirstPageSpoolName())));
        for (const auto& entry : fs::directory_iterator(machine.Host("C:\\Ports\\USB001"))) fs::remove(entry.path());
    }
    ExpectNoLeaks();
}

// Descriptors open in this process (files, shared objects of named mutexes and mappings).
size_t OpenDescriptors() {
    size_t count = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); ++it) ++count;
    return count;
}

// Mappings of the command library, which is loaded only while a document renders.
size_t CommandLibraryMappings() {
    std::ifstream maps("/proc/self/maps");
    size_t count = 0;
    for (std::string line; std::getline(maps, line);) count += line.find("CMND.DLL") != std::string::npos;
    return count;
}

// Every way a document can end short of printing closes what it opened: its page files, the
// model's document lock and the command library.
TEST_F(JobEndTest, DocumentsEndingShortOfPrintingLeaveNothingOpen) {
    ASSERT_GT(PrintWith(nullptr, 1), 0);  // the platform's own connections are open from here on
    const size_t descriptors = OpenDescriptors();
    ASSERT_EQ(CommandLibraryMappings(), 0u);
    struct Case {
        const char* name;
        void (*prepare)(DriverDevMode&);
        void (*run)(HDC, HANDLE printer, int job);
    };
    const Case cases[] = {
        {"aborted after a page", [](DriverDevMode&) {},
         [](HDC dc, HANDLE, int) {
             DrawPage(dc, 0, 0, 10, 10);
             EXPECT_GT(CommandLibraryMappings(), 0u);  // loaded while the document renders
             AbortDoc(dc);
         }},
        {"aborted inside a page", [](DriverDevMode&) {},
         [](HDC dc, HANDLE, int) {
             StartPage(dc);
             AbortDoc(dc);
         }},
        {"failed job", [](DriverDevMode& d) { MakeChartWithoutGrid(d); },
         [](HDC dc, HANDLE, int) {
             DrawPage(dc, 0, 0, 10, 10);
             EndDoc(dc);
         }},
        {"cancelled in the spooler", [](DriverDevMode&) {},
         [](HDC dc, HANDLE printer, int job) {
             DrawPage(dc, 0, 0, 10, 10);
             SetJobW(printer, DWORD(job), 0, nullptr, JOB_CONTROL_CANCEL);
             DrawPage(dc, 0, 0, 10, 10);
             EndDoc(dc);
         }},
        {"context deleted inside the document", [](DriverDevMode&) {},
         [](HDC dc, HANDLE, int) { DrawPage(dc, 0, 0, 10, 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode devmode = DefaultDevMode();
        c.prepare(devmode);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr);
        DOCINFOW doc{sizeof(DOCINFOW), u"Short", nullptr, nullptr, 0};
        const int job = StartDocW(dc, &doc);
        ASSERT_GT(job, 0);
        c.run(dc, Printer(), job);
        ASSERT_TRUE(DeleteDC(dc));
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_EQ(CommandLibraryMappings(), 0u);
    }
    ExpectNoLeaks();
}

}  // namespace
