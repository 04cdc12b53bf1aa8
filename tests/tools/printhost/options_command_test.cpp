// printhost options with the built package's own pages: values outside what a setting takes
// are refused with nothing stored, the README's options command lines run as written, each
// page is listed once, and --picture draws every page (its controls' texts and the current
// settings) as PNG files.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "printhost_fixture.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

using printhost_test::InstalledPackageTest;

using printhost_test::Has;

// Each page's settings as "printhost options" prints them: page heading -> labels.
std::vector<std::pair<std::string, std::vector<std::string>>> Pages(const std::string& listing) {
    std::vector<std::pair<std::string, std::vector<std::string>>> pages;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(at, end - at);
        at = end + 1;
        if (line.rfind("Page \"", 0) == 0) {
            pages.push_back({line.substr(6, line.size() - 7), {}});
        } else if (line.rfind("  ", 0) == 0 && !pages.empty()) {
            pages.back().second.push_back(line.substr(2, line.find(" = ") - 2));
        }
    }
    return pages;
}

// A text as the pages draw it (the dialogs' 8-point font): the pixels its glyphs cover and
// the others of their box.
struct Glyphs {
    std::vector<POINT> ink, paper;
};

Glyphs Render(const std::string& text) {
    Glyphs glyphs;
    std::u16string wide = platform::ToUtf16(text);
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(8, 96, 72);
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    std::u16string face = u"MS Shell Dlg";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<INT>(wide.size()), &size);
    HBITMAP bitmap = CreateBitmap(size.cx + 4, size.cy + 4, 1, 24, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, size.cx + 4, size.cy + 4, WHITENESS);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, 2, 2, wide.c_str(), static_cast<INT>(wide.size()));
    LONG left = size.cx + 4, top = size.cy + 4, right = -1, bottom = -1;
    for (LONG y = 0; y < size.cy + 4; ++y)
        for (LONG x = 0; x < size.cx + 4; ++x)
            if (GetPixel(dc, x, y) == RGB(0, 0, 0)) {
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
                glyphs.ink.push_back({x, y});
            }
    for (LONG y = top; y <= bottom; ++y)
        for (LONG x = left; x <= right; ++x)
            if (GetPixel(dc, x, y) != RGB(0, 0, 0)) glyphs.paper.push_back({x - left, y - top});
    for (auto& p : glyphs.ink) p.x -= left, p.y -= top;
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteObject(bitmap);
    DeleteObject(font);
    DeleteDC(dc);
    return glyphs;
}

// Whether the picture shows the text drawn somewhere: every glyph pixel in one colour and
// (nearly) none of the box's other pixels in it.
bool Shows(const pictures::Picture& picture, const std::string& text) {
    const Glyphs glyphs = Render(text);
    if (glyphs.ink.empty()) return false;
    LONG w = 0, h = 0;
    for (const auto& p : glyphs.ink) w = std::max(w, p.x + 1), h = std::max(h, p.y + 1);
    const LONG width = static_cast<LONG>(picture.width()), height = static_cast<LONG>(picture.height());
    if (w > width || h > height) return false;
    // The picture's colours in one array, and each glyph pixel as its offset in it from the
    // box's corner: the search below tries every place of the box, so it reads plain arrays.
    std::vector<COLORREF> colours(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            const uint8_t* px = picture.pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            colours[static_cast<size_t>(y * width + x)] = RGB(px[2], px[1], px[0]);
        }
    auto offsets = [width](const std::vector<POINT>& points) {
        std::vector<size_t> out;
        out.reserve(points.size());
        for (const auto& p : points) out.push_back(static_cast<size_t>(p.y * width + p.x));
        return out;
    };
    const std::vector<size_t> ink = offsets(glyphs.ink), paper = offsets(glyphs.paper);
    const COLORREF* at = colours.data();
    const size_t inks = ink.size(), papers = paper.size();
    for (LONG y = 0; y + h <= height; ++y) {
        for (LONG x = 0; x + w <= width; ++x) {
            const COLORREF* corner = at + (y * width + x);
            const COLORREF colour = corner[ink[0]];
            size_t i = 1;
            while (i < inks && corner[ink[i]] == colour) ++i;
            if (i < inks) continue;
            size_t stray = 0;
            for (size_t j = 0; j < papers; ++j) stray += corner[paper[j]] == colour;
            if (stray * 10 <= papers) return true;
        }
    }
    return false;
}

class OptionsCommandTest : public InstalledPackageTest {
protected:
    pictures::Picture Read(const fs::path& file) {
        pictures::Picture picture;
        std::string error;
        EXPECT_TRUE(pictures::ReadPicture(file, picture, error)) << error;
        return picture;
    }
    // The picture file of a page heading: "Image/Colour balance" -> "Image - Colour balance.png".
    static std::string PictureName(std::string heading) {
        size_t slash = heading.find('/');
        if (slash != std::string::npos) heading.replace(slash, 1, " - ");
        return heading + ".png";
    }
};

struct Refused {
    const char* setting;
    const char* range;
};

TEST_F(OptionsCommandTest, ValuesOutsideWhatASettingTakesAreRefusedAndNothingIsStored) {
    ASSERT_EQ(Ph({"options", "-o", "Copies=3"}).code, 0);
    const std::string before = Ph({"options"}).out;
    ASSERT_TRUE(Has(before, "  Copies = \"3\"\n")) << before;
    const Refused cases[] = {
        {"Copies=1000", "takes a whole number from 1 to 999, not \"1000\""},
        {"Copies=-3", "takes a whole number from 1 to 999, not \"-3\""},
        {"Copies=0", "takes a whole number from 1 to 999, not \"0\""},
        {"Red=33", "takes a whole number from -32 to 32, not \"33\""},
        {"Red=-33", "takes a whole number from -32 to 32, not \"-33\""},
        {"Scaling (%)=24", "takes a whole number from 25 to 400, not \"24\""},
        {"Scaling (%)=401", "takes a whole number from 25 to 400, not \"401\""},
        {"Copies=abc", "takes a whole number from 1 to 999, not \"abc\""},
        {"Red=99", "\"Red\" on page \"Image/Colour balance\" takes a whole number from -32 to 32, not \"99\""},
        {"Scaling (%)=5", "takes a whole number from 25 to 400, not \"5\""},
        {"Paper size=A4", "has no choice \"A4\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        auto r = Ph({"options", "-o", "Sharpness=5", "-o", c.setting});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Has(r.err, c.range)) << r.err;
        EXPECT_FALSE(Has(r.out, "Stored")) << r.out;
        EXPECT_EQ(Ph({"options"}).out, before);
    }
}

// Each -o is checked against the pages as the ones before it left them: the small message
// window gives the chosen position a wider range, 6x8 paper offers a cut into 3 pieces.
// A value still outside what the setting takes then is refused, and nothing is stored.
TEST_F(OptionsCommandTest, EachSettingIsCheckedAsTheEarlierOnesLeftThePages) {
    const std::vector<std::string> smallWindowAtAPosition = {"Message/Use the small message window=on",
                                                             "Message/Place the window at a chosen position=on"};
    const struct {
        const char* name;
        std::vector<std::string> settings;
        const char* refusal;  // null: taken
        std::vector<const char*> shown;
    } cases[] = {
        // Refused first, while the preferences are still the fresh ones.
        {"a position beyond the small window's range",
         {smallWindowAtAPosition[0], smallWindowAtAPosition[1], "Message/Horizontal position=1621"},
         "the setting \"Horizontal position\" on page \"Message\" takes a whole number from 0 to 1620, not \"1621\"",
         {}},
        {"a cut 6x8 does not offer",
         {"Main/Paper size=6x8", "Main/Cut=4 pieces"},
         "the setting \"Cut\" on page \"Main\" has no choice \"4 pieces\"; its choices are: \"No cut\" \"2 pieces\" "
         "\"3 pieces\"",
         {}},
        {"a position only the small window offers",
         {smallWindowAtAPosition[0], smallWindowAtAPosition[1], "Message/Horizontal position=1620"},
         nullptr,
         {"  Use the small message window = \"on\"\n", "  Place the window at a chosen position = \"on\"\n",
          "  Horizontal position = \"1620\"\n"}},
        {"a cut only 6x8 offers",
         {"Main/Paper size=6x8", "Main/Cut=3 pieces"},
         nullptr,
         {"  Paper size = \"6x8\"\n", "  Cut = \"3 pieces\"\n"}},
    };
    const std::string fresh = Ph({"options"}).out;
    ASSERT_TRUE(Has(fresh, "  Use the small message window = \"off\"\n")) << fresh;
    ASSERT_TRUE(Has(fresh, "  Paper size = \"4x6\"\n")) << fresh;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Ph({"options"}).out;
        std::vector<std::string> args{"options"};
        for (const auto& s : c.settings) args.insert(args.end(), {"-o", s});
        auto r = Ph(args);
        const std::string after = Ph({"options"}).out;
        if (c.refusal) {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, std::string("printhost options: ") + c.refusal + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Stored " + std::to_string(c.settings.size()) +
                             " settings as your printing preferences of \"RT-310 Series\"\n");
        for (const char* line : c.shown) EXPECT_TRUE(Has(after, line)) << line << "\nin:\n" << after;
    }
}

TEST_F(OptionsCommandTest, ValuesAtBothEndsOfARangeAreTaken) {
    const struct { const char* setting; const char* shown; } cases[] = {
        {"Copies=1", "  Copies = \"1\"\n"},           {"Copies=999", "  Copies = \"999\"\n"},
        {"Red=-32", "  Red = \"-32\"\n"},             {"Red=32", "  Red = \"32\"\n"},
        {"Scaling (%)=25", "  Scaling (%) = \"25\"\n"}, {"Scaling (%)=400", "  Scaling (%) = \"400\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        auto r = Ph({"options", "-o", c.setting});
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string current = Ph({"options"}).out;
        EXPECT_TRUE(Has(current, c.shown)) << current;
    }
}

// The command lines of the README's options paragraph, as written (FILE.KTF made a file of
// the test's folder).
TEST_F(OptionsCommandTest, TheReadmesOptionsCommandLinesRunAsWritten) {
    const std::string readme = printhost_test::Slurp(fs::path(RT_SOURCE_DIR) / "README.md");
    std::vector<std::vector<std::string>> lines;
    for (size_t at = readme.find("`printhost options"); at != std::string::npos;
         at = readme.find("`printhost options", at + 1)) {
        const std::string line = readme.substr(at + 1, readme.find('`', at + 1) - at - 1);
        std::vector<std::string> args;
        std::string word;
        bool quoted = false, any = false;
        for (char ch : line.substr(std::string("printhost ").size()) + " ") {
            if (ch == '"') {
                quoted = !quoted, any = true;
            } else if (ch == ' ' && !quoted) {
                if (any) args.push_back(word);
                word.clear(), any = false;
            } else {
                word.push_back(ch), any = true;
            }
        }
        lines.push_back(args);
    }
    for (const char* fragment : {"`--save FILE.KTF`", "`--load FILE.KTF`"}) {
        ASSERT_TRUE(Has(readme, fragment)) << fragment;
        lines.push_back({"options", std::string(fragment).substr(1, 6), (files / "FILE.KTF").string()});
    }
    ASSERT_GE(lines.size(), 4u);
    ASSERT_EQ(Ph({"options", "-o", "Layout/Enlarge automatically=on", "-o", "Copies=5"}).code, 0);
    for (const auto& args : lines) {
        auto r = Ph(args);
        EXPECT_EQ(r.code, 0) << testing::PrintToString(args) << "\n" << r.err;
    }
    // "Enlarge" stands on the main and the layout page as one setting: both show it off.
    const std::string current = Ph({"options"}).out;
    EXPECT_TRUE(Has(current, "  Copies = \"2\"\n")) << current;
    for (const char* page : {"Page \"Main\"\n", "Page \"Layout\"\n"}) {
        size_t at = current.find(page);
        ASSERT_NE(at, std::string::npos) << current;
        size_t enlarge = current.find("  Enlarge automatically = ", at);
        ASSERT_NE(enlarge, std::string::npos) << current;
        EXPECT_EQ(current.substr(enlarge, current.find('\n', enlarge) - enlarge), "  Enlarge automatically = \"off\"")
            << page;
    }
}

// A settings file the page does not take is reported by the name the user gave, with the
// reason; no run, failed or not, leaves a file in the machine's temporary folder or at the
// named place.
TEST_F(OptionsCommandTest, SettingsFileProblemsNameTheUsersFileAndLeaveNothingBehind) {
    const fs::path temp = machine.Host("C:\\Windows\\Temp");
    auto leftInTemp = [&] {
        std::vector<std::string> left;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(temp, ec))
            if (e.path().filename().string().rfind("printhost-", 0) == 0) left.push_back(e.path().string());
        return left;
    };
    const fs::path notes = files / "notes.txt";
    std::ofstream(notes) << "shopping: milk\n";
    auto load = Ph({"options", "--load", notes.string()});
    EXPECT_EQ(load.code, 2);
    EXPECT_TRUE(Has(load.err, "\"" + notes.string() + "\" is not a settings file")) << load.err;
    EXPECT_FALSE(Has(load.err, "Temp")) << load.err;
    EXPECT_TRUE(leftInTemp().empty()) << testing::PrintToString(leftInTemp());

    fs::create_directories(files / "folder.KTF");
    const struct {
        fs::path file;
        std::string why;
    } cases[] = {
        {files / "notes", "it does not end in .KTF"},
        {files / "notes.txt", "The settings cannot be saved as " + (files / "notes.txt").string() +
                                  ". Choose a name ending in .KTF"},
        {files / "folder.KTF", "it is a folder; name a file in it"},
        {files / "nowhere" / "kept.KTF", "its folder does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        auto r = Ph({"options", "-o", "Copies=4", "--save", c.file.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Has(r.err, "printhost options: ")) << r.err;
        EXPECT_TRUE(Has(r.err, c.why)) << r.err;
        EXPECT_FALSE(Has(r.err, "Temp")) << r.err;
        EXPECT_TRUE(leftInTemp().empty()) << testing::PrintToString(leftInTemp());
        EXPECT_FALSE(fs::exists(c.file.string() + ".KTF"));
        EXPECT_TRUE(Has(Ph({"options"}).out, "  Copies = \"1\"\n"));
    }
    EXPECT_EQ(fs::file_size(notes), std::string("shopping: milk\n").size());

    const fs::path kept = files / "kept.ktf";
    auto save = Ph({"options", "--save", kept.string()});
    EXPECT_EQ(save.code, 0) << save.err;
    EXPECT_GT(fs::file_size(kept), 0u);
    EXPECT_TRUE(leftInTemp().empty()) << testing::PrintToString(leftInTemp());
}

// A name that is only the ending names no file: it is refused for that, the way the other
// names the main page would not save under are, and nothing is saved or stored.
TEST_F(OptionsCommandTest, ANameThatIsOnlyTheEndingIsRefusedForThat) {
    const struct {
        std::string named;
        std::string message;
    } cases[] = {
        {".KTF", "printhost options: the settings cannot be saved as \".KTF\": a file name is needed before .KTF "
                 "(as in settings.KTF)\n"},
        {".ktf", "printhost options: the settings cannot be saved as \".ktf\": a file name is needed before .ktf "
                 "(as in settings.ktf)\n"},
        {"C:\\Settings\\.KTF", "printhost options: the settings cannot be saved as \"C:\\Settings\\.KTF\": a file "
                               "name is needed before .KTF (as in settings.KTF)\n"},
    };
    machine.WriteFile("C:\\Settings\\kept.KTF", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // Run in the test's folder, where a bare name lands.
        auto r = printhost_test::Run({"options", "-o", "Copies=4", "--save", c.named}, files, std::nullopt, files);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(files / c.named));
        EXPECT_FALSE(fs::exists(machine.Host("C:\\Settings\\.KTF")));
        EXPECT_TRUE(Has(Ph({"options"}).out, "  Copies = \"1\"\n"));
    }
}

TEST_F(OptionsCommandTest, EachPageIsListedOnce) {
    for (const auto& args : {std::vector<std::string>{"options", "--list"}, std::vector<std::string>{"options"}}) {
        auto r = Ph(args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::set<std::string> seen;
        for (const auto& [page, settings] : Pages(r.out)) {
            EXPECT_TRUE(seen.insert(page).second) << page << " twice in:\n" << r.out;
            EXPECT_FALSE(settings.empty()) << page;
        }
        EXPECT_TRUE(seen.count("Image")) << r.out;
        EXPECT_GE(seen.size(), 8u) << r.out;
    }
}

// Every page, child dialog and the printer information dialog is pictured with the labels
// of its settings drawn; a setting changed afterwards shows in the next picture.
TEST_F(OptionsCommandTest, PicturesShowEachPagesTextsAndTheCurrentSettings) {
    ASSERT_EQ(Ph({"peer", "start"}).code, 0);
    const fs::path folder = files / "pictures";
    auto r = Ph({"options", "--picture", folder.string(), "--all"});
    Ph({"peer", "stop"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto pages = Pages(Ph({"options"}).out);
    ASSERT_GE(pages.size(), 8u);
    for (const auto& [page, labels] : pages) {
        SCOPED_TRACE(page);
        const fs::path file = folder / PictureName(page);
        ASSERT_TRUE(fs::exists(file)) << r.out;
        EXPECT_TRUE(Has(r.out, "Wrote " + file.string() + "\n")) << r.out;
        // The page's picture, and for a page's settings that show with one of its child
        // dialogs, the pictures of those.
        std::vector<pictures::Picture> shown{Read(file)};
        if (page.find('/') == std::string::npos)
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind(page + " - ", 0) == 0) shown.push_back(Read(entry.path()));
        for (const auto& label : labels) {
            // A label too long for its control shows its beginning.
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                    [&](const pictures::Picture& p) { return Shows(p, label.substr(0, 12)); }))
                << label;
        }
    }
    const pictures::Picture information = Read(folder / "Printer Information.png");
    for (const char* text : {"Status", "Ready", "Ribbon"}) EXPECT_TRUE(Shows(information, text)) << text;

    EXPECT_TRUE(Shows(Read(folder / "Main.png"), "4x6"));
    EXPECT_FALSE(Shows(Read(folder / "Main.png"), "6x9"));
    ASSERT_EQ(Ph({"options", "-o", "Paper size=6x9", "-o", "Copies=27"}).code, 0);
    auto again = Ph({"options", "--picture", folder.string()});
    ASSERT_EQ(again.code, 0) << again.err;
    const pictures::Picture main = Read(folder / "Main.png");
    EXPECT_TRUE(Shows(main, "6x9"));
    EXPECT_TRUE(Shows(main, "27"));
    // Pictured in the run that changes it: the page as the change left it.
    auto changed = Ph({"options", "-o", "Paper size=5x7", "--picture", folder.string()});
    ASSERT_EQ(changed.code, 0) << changed.err;
    EXPECT_TRUE(Has(changed.out, "Stored 1 setting")) << changed.out;
    EXPECT_TRUE(Shows(Read(folder / "Main.png"), "5x7"));
}

// Without a printer that answers, the main page says so instead of showing the printer
// information: the pages are pictured and the command says what it could not show.
TEST_F(OptionsCommandTest, APrinterThatDoesNotAnswerGetsNoInformationPicture) {
    const fs::path folder = files / "pictures";
    auto r = Ph({"options", "--picture", folder.string(), "--all"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "the printer information dialog was not shown: ")) << r.err;
    EXPECT_TRUE(fs::exists(folder / "Main.png"));
    EXPECT_TRUE(fs::exists(folder / "Image - Print adjust.png"));
    EXPECT_FALSE(fs::exists(folder / "Printer Information.png"));
}

TEST_F(OptionsCommandTest, AFolderThatCannotBeMadeIsRefusedAndNothingIsStored) {
    const fs::path blocker = files / "not-a-folder";
    std::ofstream(blocker) << "x";
    auto r = Ph({"options", "-o", "Copies=9", "--picture", blocker.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "cannot be made for the pictures")) << r.err;
    EXPECT_TRUE(Has(Ph({"options"}).out, "  Copies = \"1\"\n"));
}

}  // namespace
