// Makes the watermark template images of a model at build time: one PNG per paper of the
// model's description source ("watermark_" + the paper's size name + ".png"), the paper's
// pixel size, with the pattern of templates::MakeTemplatePattern. Papers that share a size
// name get the first one's image.
//   rtmaketemplates <model source> <output folder>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "common/printer_access.h"
#include "templates/templates.h"

namespace {

struct Paper {
    int id = -1, width = 0, height = 0;
};

std::string NarrowName(int paperId) {
    WCHAR wide[MAX_PATH];
    if (!WatermarkFileName(WORD(paperId), u".png", wide)) return {};
    std::string name;
    for (const WCHAR* c = wide; *c; ++c) name.push_back(char(*c));
    return name;
}

bool Write(const std::string& folder, const Paper& paper, std::set<std::string>& written) {
    const std::string name = NarrowName(paper.id);
    if (name.empty() || paper.width < 1 || paper.height < 1 || !written.insert(name).second) return true;
    const std::vector<uint8_t> grey = templates::MakeTemplatePattern(paper.width, paper.height);
    pictures::ImageView view{grey.data(), paper.width, uint32_t(paper.width), uint32_t(paper.height),
                             pictures::PixelFormat::Grey8};
    std::string error;
    if (!pictures::WritePng(folder + "/" + name, view, error)) {
        std::cerr << error << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: rtmaketemplates <model source> <output folder>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::set<std::string> written;
    bool inPapers = false, ok = true;
    Paper paper;
    std::string line;
    auto flush = [&] {
        if (inPapers && paper.id >= 0) ok = Write(argv[2], paper, written) && ok;
        paper = Paper{};
    };
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second, equals;
        words >> first;
        if (first == "feature") {
            flush();
            words >> second;
            inPapers = second == "PAPER";
        } else if (first == "option") {
            flush();
        } else if (inPapers) {
            int value = 0;
            if (!(words >> equals >> value) || equals != "=") continue;
            if (first == "paper_id") paper.id = value;
            else if (first == "pixel_width") paper.width = value;
            else if (first == "pixel_height") paper.height = value;
        }
    }
    flush();
    return ok ? 0 : 1;
}
