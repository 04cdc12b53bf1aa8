/*
 * Pictures a document property sheet, one PNG file per window shown, all in one folder. Take
 * selects each tab in turn and pumps messages so the page draws. It then hands the sheet window to
 * Write, which copies its pixels into an RGB buffer and names the file after the title. With all_,
 * Take also steps each page's child-dialog combo box, and TakeDialogs opens the main page's about
 * and printer information dialogs. The information dialog is pictured from Claim, which the
 * scripted user reaches during the click, so TakeDialogs sets clickingInformation_ and reads
 * writeError_ back afterwards.
 */
#include "options_pictures.h"

#include <algorithm>
#include <system_error>

#include "options_sheet.h"
#include "pictures/picture_io.h"
#include "platform/text.h"
#include "win/prsht.h"

namespace printhost {
namespace {

namespace fs = std::filesystem;

// The main page's buttons that open its dialogs, and those dialogs' templates.
constexpr int kAboutButton = 142;
constexpr int kPrinterInformationButton = 143;
constexpr WORD kAboutTemplate = 11;
constexpr WORD kPrinterInformationTemplate = 10;

// A title as a file name: characters that no file name takes become '-'.
std::string FileNameOf(const std::u16string& title) {
    // Works on UTF-8 bytes, so non-ASCII characters pass through unchanged, since each of their
    // bytes is 128 or above. Example: "Size: A4/Letter" becomes "Size- A4-Letter".
    std::string name = platform::ToUtf8(title);
    for (char& ch : name)
        if (static_cast<unsigned char>(ch) < 32 || std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos)
            ch = '-';
    // Leading dots and blanks are dropped, so ". Setup" becomes "Setup". A title that is empty or
    // holds only dots and blanks becomes "page".
    name.erase(0, name.find_first_not_of(". "));
    return name.empty() ? "page" : name;
}

}  // namespace

// The viewer sees the window before it is captured. False with error when the window gives no
// snapshot or the PNG is not written. A file enters written_ only after it is written.
bool SheetPictures::Write(HWND window, const std::u16string& title, std::string& error) {
    if (viewer_) viewer_(window, title);
    platform::user::WindowSnapshot shot(window);
    if (!shot.Valid()) {
        error = "the window \"" + platform::ToUtf8(title) + "\" cannot be pictured";
        return false;
    }
    const auto width = static_cast<uint32_t>(shot.Width()), height = static_cast<uint32_t>(shot.Height());
    // Three bytes a pixel with rows packed: a 200 by 100 window takes 60000 bytes, and the stride
    // given to ImageView is width*3.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The COLORREF is unpacked into R, G, B order, as PixelFormat::Rgb24 lays it out.
            COLORREF colour = shot.Pixel(static_cast<int>(x), static_cast<int>(y));
            uint8_t* at = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            at[0] = GetRValue(colour), at[1] = GetGValue(colour), at[2] = GetBValue(colour);
        }
    }
    // Two windows of one title get "Title (2).png" and so on.
    std::string base = FileNameOf(title);
    fs::path file = folder_ / (base + ".png");
    // Only names this object wrote are checked. A second "Layout" becomes "Layout (2).png", and a
    // third becomes "Layout (3).png".
    for (int n = 2; std::find(written_.begin(), written_.end(), file) != written_.end(); ++n)
        file = folder_ / (base + " (" + std::to_string(n) + ").png");
    pictures::ImageView view{rgb.data(), static_cast<ptrdiff_t>(width) * 3, width, height, pictures::PixelFormat::Rgb24};
    if (!pictures::WritePng(file, view, error)) return false;
    written_.push_back(file);
    return true;
}

bool SheetPictures::Take(HWND sheet, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // A path held by a plain file may give no error code, so is_directory is also checked, and the
    // message then says a file is in the way.
    if (ec || !fs::is_directory(folder_, ec)) {
        error = "the folder \"" + folder_.string() + "\" cannot be made for the pictures: " +
                (ec ? ec.message() : std::string("a file of that name is in the way"));
        return false;
    }
    const int pages = PageCount(sheet);
    for (int i = 0; i < pages; ++i) {
        (void)PropSheet_SetCurSel(sheet, nullptr, i);
        // Lets the sheet handle the selection and paint the new page before its window is looked
        // up and pictured.
        user_.Pump();
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        if (!page) break;
        const std::u16string title = PageTitle(sheet, i);
        // The sheet window, tabs and buttons included, is pictured, named after the tab title.
        if (!Write(sheet, title, error)) return false;
        HWND chooser = all_ ? ChildChooser(page) : nullptr;
        if (!chooser) continue;
        // Each child dialog the page chooses, shown in its place on the page.
        const LRESULT original = SendMessageW(chooser, CB_GETCURSEL, 0, 0);
        const LRESULT count = SendMessageW(chooser, CB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < count; ++k) {
            user_.Choose(chooser, static_cast<int>(k));
            user_.Pump();
            std::u16string child;
            // The child's name is the readable text of the first visible dialog-class child. When
            // there is none, the combo item's own text is used.
            for (HWND c = GetWindow(page, GW_CHILD); c && child.empty(); c = GetWindow(c, GW_HWNDNEXT))
                if (ClassOf(c) == u"#32770" && IsWindowVisible(c)) child = Readable(WindowText(c));
            if (child.empty()) {
                WCHAR item[128] = {};
                // The item text is fetched only when it fits the 128-character buffer with its
                // terminator.
                if (SendMessageW(chooser, CB_GETLBTEXTLEN, static_cast<WPARAM>(k), 0) < 128)
                    SendMessageW(chooser, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(item));
                child = Readable(reinterpret_cast<const char16_t*>(item));
            }
            // Example: page "Image adjustment" with item "Gamma" gives "Image adjustment -
            // Gamma.png".
            if (!Write(sheet, title + u" - " + child, error)) return false;
        }
        if (original >= 0) {
            user_.Choose(chooser, static_cast<int>(original));
            user_.Pump();
        }
    }
    // The dialogs come after every page. The sheet goes back to its first page only when they
    // succeed.
    if (all_ && !TakeDialogs(sheet, error)) return false;
    (void)PropSheet_SetCurSel(sheet, nullptr, 0);
    user_.Pump();
    return true;
}

bool SheetPictures::TakeDialogs(HWND sheet, std::string& error) {
    // The page that holds the dialogs' buttons.
    HWND page = nullptr;
    // Pages are selected until one holds either button, so that page is the one shown when its
    // buttons are clicked.
    for (int i = 0, pages = PageCount(sheet); i < pages && !page; ++i) {
        (void)PropSheet_SetCurSel(sheet, nullptr, i);
        user_.Pump();
        HWND shown = PropSheet_GetCurrentPageHwnd(sheet);
        if (shown && (GetDlgItem(shown, kAboutButton) || GetDlgItem(shown, kPrinterInformationButton))) page = shown;
    }
    // A sheet with neither button has nothing more to picture, which is not an error.
    if (!page) return true;
    if (HWND about = GetDlgItem(page, kAboutButton); about && IsWindowEnabled(about)) {
        bool ok = true;
        // ok is set inside the handler for the about template and checked after Click.
        user_.WhenDialogOpens(kAboutTemplate, [&](HWND dialog) { ok = Write(dialog, Readable(WindowText(dialog)), error); });
        user_.Click(about);
        if (!ok) return false;
    }
    HWND information = GetDlgItem(page, kPrinterInformationButton);
    if (!information || !IsWindowEnabled(information)) {
        problems_.push_back("the printer information dialog was not pictured: its button is disabled "
                            "(the printer reports no USB port)");
        return true;
    }
    // Claim pictures the information dialog only while this flag is set. writeError_ is cleared
    // first so that an earlier failure is not reported again.
    clickingInformation_ = true;
    informationShown_ = false;
    writeError_.clear();
    user_.Click(information);
    clickingInformation_ = false;
    if (!writeError_.empty()) {
        error = writeError_;
        return false;
    }
    return true;
}

bool SheetPictures::Claim(const std::string& report) {
    // Outside the information click, reports are left unclaimed. informationShown_ limits the
    // dialog to one picture. Any other report during the click records that the dialog was not
    // shown, with the latest message box text when there is one.
    if (!clickingInformation_) return false;
    if (HWND dialog = platform::user::ScriptedUser::FindDialog(kPrinterInformationTemplate);
        dialog && !informationShown_) {
        informationShown_ = true;
        std::u16string title = Readable(WindowText(dialog));
        // Write's result lands in writeError_, which TakeDialogs checks once Click returns.
        Write(dialog, title.empty() ? u"Printer information" : title, writeError_);
        return true;
    }
    const auto& boxes = user_.MessageBoxes();
    problems_.push_back("the printer information dialog was not shown" +
                        (boxes.empty() ? std::string() : ": " + platform::ToUtf8(boxes.back().second)));
    return true;
}

}  // namespace printhost
