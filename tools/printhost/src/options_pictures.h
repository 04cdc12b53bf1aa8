// printhost options --picture: each page of a document property sheet as the window layer
// draws it, one PNG file per page named after its title.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/scripted_user.h"
#include "windows.h"

namespace printhost {

class SheetPictures {
public:
    SheetPictures(platform::user::ScriptedUser& user, std::filesystem::path folder, bool all)
        : user_(user), folder_(std::move(folder)), all_(all) {}

    // Pictures every page of `sheet` (with `all`, also each child dialog a page chooses
    // and the dialogs the main page opens: printer information and about). False with
    // `error` when the folder cannot take them; what could not be shown goes to Problems().
    bool Take(HWND sheet, std::string& error);

    // The scripted user's report of a window nobody answered: the main page's printer
    // information button opens either its dialog or, when the printer does not answer, a
    // message box, so neither is answered beforehand. While that button is clicked this
    // pictures the dialog (which then closes) or keeps the message; true when it claims
    // the report.
    bool Claim(const std::string& report);

    // Called with each window as it is pictured (the sheet showing a page, with the child
    // dialog it shows, or a dialog the main page opens) and the title its picture is named
    // after, before the picture is taken.
    using Viewer = std::function<void(HWND window, const std::u16string& title)>;
    void OnEachPicture(Viewer viewer) { viewer_ = std::move(viewer); }

    const std::vector<std::filesystem::path>& Written() const { return written_; }
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    bool Write(HWND window, const std::u16string& title, std::string& error);
    bool TakeDialogs(HWND sheet, std::string& error);

    platform::user::ScriptedUser& user_;
    std::filesystem::path folder_;
    bool all_;
    bool clickingInformation_ = false;
    bool informationShown_ = false;
    Viewer viewer_;
    std::string writeError_;
    std::vector<std::filesystem::path> written_;
    std::vector<std::string> problems_;
};

}  // namespace printhost
