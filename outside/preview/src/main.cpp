// The preview program stand-in. Started by the graphics library at the end of a print-adjust
// or chart job:
//   <stem>PREV.EXE /F "page spool file" /P "device name" /J job id
// It reads and checks the page spool file and, headless, answers with the whole page or the
// rectangle that the machine's preview answer setting names, written as 16 bytes to the page
// spool file's path followed by ".rct"; with the setting "none" it answers nothing, as a user
// who cancelled. Exit code 0 when it answered or was cancelled; 1 for a bad command line; 2
// for a page spool file that is missing or damaged; 3 when the answer cannot be written.
#include <string>
#include <vector>

#include "helpers/machine_files.h"
#include "platform/text.h"
#include "preview/preview_answer.h"
#include "windows.h"

int wmain(int argc, WCHAR** argv) {
    std::u16string spool, device, job;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::u16string key(platform::WideView(argv[i])), value(platform::WideView(argv[i + 1]));
        if (key == u"/F") spool = value;
        else if (key == u"/P") device = value;
        else if (key == u"/J") job = value;
        else return 1;
    }
    if (argc != 7 || spool.empty() || job.empty()) return 1;
    std::vector<uint8_t> bytes;
    LONG width = 0, height = 0;
    if (!helpers::ReadWholeFile(spool.c_str(), bytes) ||
        !preview::CheckPageSpool(bytes.data(), bytes.size(), width, height)) {
        return 2;
    }
    const preview::Answer answer = preview::ReadAnswerSetting();
    if (answer.kind == preview::Answer::Kind::None) return 0;
    const RECT rect = answer.kind == preview::Answer::Kind::Rectangle ? answer.rect : RECT{0, 0, width, height};
    const std::string answerBytes = preview::AnswerBytes(rect);
    return helpers::WriteWholeFile((spool + u".rct").c_str(), answerBytes.data(), answerBytes.size()) ? 0 : 3;
}
