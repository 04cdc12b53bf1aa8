// printhost preview-answer: which part of the page the headless preview program answers
// with at the end of a print-adjust or chart job.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "platform/text.h"
#include "preview/preview_answer.h"
#include "printhost.h"

namespace printhost {
namespace {

// With empty text, prints the stored answer; otherwise it parses and stores the text, returning a
// usage error when it does not parse and kFailed when storing fails.
int PreviewAnswer(Context& c, const std::string& text) {
    // Empty text means no ANSWER was given, since the bound string starts empty and the option is
    // optional.
    if (text.empty()) {
        c.out << platform::ToUtf8(preview::AnswerText(preview::ReadAnswerSetting())) << "\n";
        return kOk;
    }
    preview::Answer answer;
    if (!preview::ParseAnswer(platform::ToUtf16(text), answer)) {
        return UsageError(c, "preview-answer", "the answer is \"page\", \"none\" or LEFT,TOP,RIGHT,BOTTOM, not \"" +
                                                   text + "\"");
    }
    if (!preview::WriteAnswerSetting(answer)) {
        c.err << "printhost preview-answer: the setting cannot be stored\n";
        return kFailed;
    }
    return kOk;
}

}  // namespace

void RegisterPreviewAnswerCommand(CLI::App& app, Program& program) {
    // Shared so that the option writes into the same string that the bound lambda reads when the
    // command runs.
    auto text = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "preview-answer", "show or set the preview program's answer at the end of a print-adjust or chart job");
    command->footer(
        "The answer is \"page\" (the whole page, the default), \"none\" (the user cancels: nothing\n"
        "is printed) or LEFT,TOP,RIGHT,BOTTOM in page pixels (the part of the page to print).");
    command->add_option("ANSWER", *text, "page, none or LEFT,TOP,RIGHT,BOTTOM; without it, the current answer")
        ->type_name("");
    // The lambda captures the shared pointer by value, which keeps the string alive after
    // registration returns.
    program.Bind(command, Needs::Machine, [text](Context& c) { return PreviewAnswer(c, *text); });
}

}  // namespace printhost
