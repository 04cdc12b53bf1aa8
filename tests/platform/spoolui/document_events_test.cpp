// The document events GDI raises in the configuration library (DrvDocumentEvent) around
// its calls, in order with the graphics driver's own calls: both libraries write into one
// log.
#include <filesystem>
#include <functional>
#include <regex>

#include "spoolui_fixture.h"

namespace spoolui_test {
namespace {

using Calls = std::vector<std::string>;

class DocumentEventsTest : public SpoolUiTest {
protected:
    // The shared log without drawing and set-up calls; job ids as "#".
    Calls EventLog() const {
        static const std::regex job("job=[0-9]+");
        Calls out;
        for (const auto& line : driver->keyedCalls) {
            for (const char* keep : {"DrvDocumentEvent", "DrvEnablePDEV", "DrvStartDoc", "DrvStartPage", "DrvSendPage",
                                     "DrvEndDoc", "DrvDisablePDEV"}) {
                if (line.rfind(keep, 0) == 0) {
                    out.push_back(std::regex_replace(line, job, "job=#"));
                    break;
                }
            }
        }
        return out;
    }

    // The jobs left in the queue once a device has taken what was delivered to the port (the
    // queue keeps a delivered job until its file has left the port).
    DWORD JobsQueued() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(machine.Host("C:\\Ports\\USB001"), ec))
            std::filesystem::remove(entry.path(), ec);
        DWORD needed = 0, count = 0;
        EnumJobsW(printer, 0, 100, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed ? needed : 1);
        EXPECT_TRUE(EnumJobsW(printer, 0, 100, 1, buffer.data(), needed, &needed, &count));
        return count;
    }
};

const std::string kCreatePre = "DrvDocumentEvent 1 no-hdc device=Spool UI Printer no-pdm dc";
const std::string kCreatePost = "DrvDocumentEvent 2 hdc";
const std::string kDeleteDc = "DrvDocumentEvent 10 hdc";

struct EventCase {
    const char* name;
    int failEvent;
    // Runs the calls; false when a call did not answer as the case expects.
    std::function<bool()> run;
    Calls log;
    DWORD jobsLeft;
};

TEST_F(DocumentEventsTest, EventsAroundEachCallInOrder) {
    DOCINFOW doc{sizeof(DOCINFOW), u"events", nullptr, nullptr, 0};
    auto create = [] { return CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr); };
    const EventCase cases[] = {
        {"one page, ended", 0,
         [&] {
             HDC dc = create();
             bool ok = dc && StartDocW(dc, &doc) > 0 && StartPage(dc) > 0 && EndPage(dc) > 0 && EndDoc(dc) > 0;
             return DeleteDC(dc) && ok;
         },
         {kCreatePre, "DrvEnablePDEV", kCreatePost, "DrvDocumentEvent 5 hdc doc=events", "DrvStartDoc job=#",
          "DrvDocumentEvent 13 hdc job=#", "DrvDocumentEvent 6 hdc", "DrvStartPage", "DrvDocumentEvent 7 hdc",
          "DrvSendPage", "DrvDocumentEvent 8 hdc", "DrvEndDoc flags=0", "DrvDocumentEvent 12 hdc", kDeleteDc,
          "DrvDisablePDEV"},
         0},
        {"aborted in a page", 0,
         [&] {
             HDC dc = create();
             bool ok = dc && StartDocW(dc, &doc) > 0 && StartPage(dc) > 0 && AbortDoc(dc) > 0;
             return DeleteDC(dc) && ok;
         },
         {kCreatePre, "DrvEnablePDEV", kCreatePost, "DrvDocumentEvent 5 hdc doc=events", "DrvStartDoc job=#",
          "DrvDocumentEvent 13 hdc job=#", "DrvDocumentEvent 6 hdc", "DrvStartPage", "DrvDocumentEvent 9 hdc",
          "DrvEndDoc ED_ABORTDOC", kDeleteDc, "DrvDisablePDEV"},
         0},
        {"STARTDOCPRE refused: no job", DOCUMENTEVENT_STARTDOCPRE,
         [&] {
             HDC dc = create();
             SetLastError(kSentinel);
             bool ok = dc && StartDocW(dc, &doc) == SP_ERROR && GetLastError() == ERROR_CANCELLED;
             return DeleteDC(dc) && ok;
         },
         {kCreatePre, "DrvEnablePDEV", kCreatePost, "DrvDocumentEvent 5 hdc doc=events", kDeleteDc, "DrvDisablePDEV"},
         0},
        {"STARTDOCPOST refused: the job is aborted", DOCUMENTEVENT_STARTDOCPOST,
         [&] {
             HDC dc = create();
             SetLastError(kSentinel);
             bool ok = dc && StartDocW(dc, &doc) == SP_ERROR && GetLastError() == ERROR_CANCELLED;
             ok = ok && StartPage(dc) == SP_ERROR;  // no document is open
             return DeleteDC(dc) && ok;
         },
         {kCreatePre, "DrvEnablePDEV", kCreatePost, "DrvDocumentEvent 5 hdc doc=events", "DrvStartDoc job=#",
          "DrvDocumentEvent 13 hdc job=#", "DrvDocumentEvent 9 hdc", "DrvEndDoc ED_ABORTDOC", kDeleteDc,
          "DrvDisablePDEV"},
         0},
        {"CREATEDCPRE refused: no context", DOCUMENTEVENT_CREATEDCPRE,
         [&] {
             SetLastError(kSentinel);
             return create() == nullptr && GetLastError() == ERROR_CANCELLED;
         },
         {kCreatePre}, 0},
        {"information context", 0,
         [&] {
             HDC ic = CreateICW(u"WINSPOOL", kPrinter, nullptr, nullptr);
             return ic && DeleteDC(ic);
         },
         {"DrvDocumentEvent 1 no-hdc device=Spool UI Printer no-pdm ic", "DrvEnablePDEV", kCreatePost, kDeleteDc,
          "DrvDisablePDEV"},
         0},
        {"document left open at DeleteDC", 0,
         [&] {
             HDC dc = create();
             bool ok = dc && StartDocW(dc, &doc) > 0;
             return DeleteDC(dc) && ok;
         },
         {kCreatePre, "DrvEnablePDEV", kCreatePost, "DrvDocumentEvent 5 hdc doc=events", "DrvStartDoc job=#",
          "DrvDocumentEvent 13 hdc job=#", kDeleteDc, "DrvEndDoc ED_ABORTDOC", "DrvDisablePDEV"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver->keyedCalls.clear();
        state->calls.clear();
        state->sharedLog = &driver->keyedCalls;
        state->failEvent = c.failEvent;
        EXPECT_TRUE(c.run());
        state->sharedLog = nullptr;
        state->failEvent = 0;
        EXPECT_EQ(EventLog(), c.log);
        EXPECT_EQ(JobsQueued(), c.jobsLeft);
    }
}

// CREATEDCPRE may hand a device mode of its own for the context; CREATEDCPOST hands it back
// so that the library can free it, also when the context could not be made.
TEST_F(DocumentEventsTest, DeviceModeOfTheLibraryIsHandedBack) {
    state->replaceDevMode = true;
    auto caller = MakeDevMode(sizeof(DEVMODEW), 0, 0x0777, DM_ORIENTATION);
    reinterpret_cast<DEVMODEW*>(caller.data())->dmOrientation = DMORIENT_PORTRAIT;
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(caller.data()));
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(state->replacedFreed, 1);
    EXPECT_EQ(state->calls.front(), "DrvDocumentEvent 1 no-hdc device=Spool UI Printer pdm dc");
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
    EXPECT_TRUE(DeleteDC(dc));

    // A context that cannot be made still hands it back (with no context).
    state->calls.clear();
    platform::gdi::FailAt(platform::gdi::FailPoint::LoadDriver);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr), nullptr);
    platform::gdi::ClearFailures();
    EXPECT_EQ(state->replacedFreed, 2);
    EXPECT_EQ(state->calls, (Calls{"DrvDocumentEvent 1 no-hdc device=Spool UI Printer no-pdm dc",
                                   "DrvDocumentEvent 2 no-hdc"}));
}

}  // namespace
}  // namespace spoolui_test
