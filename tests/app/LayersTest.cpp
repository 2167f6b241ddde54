// The layers as DESIGN.md draws them, checked on the sources: the core (platform/ and the
// x-units) never includes a Qt header, so morvex_core can never come to need Qt.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A Qt header by its name: <QWidget>, <QtCore/...>, "QString", <qglobal.h>.
bool IsQtInclude(const std::string& line) {
    // Leading blanks are skipped, and a line whose first non-blank character is not '#' (such as a
    // commented-out include) is not a directive.
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (line.compare(at, 7, "include") != 0) return false;
    // The name is taken from just after the '<' or quote, so it keeps its closing character; the
    // prefix tests below look only at its start.
    at = line.find_first_of("<\"", at + 7);
    if (at == std::string::npos || at + 1 >= line.size()) return false;
    const std::string name = line.substr(at + 1);
    // The first test needs 'Q' followed by an uppercase letter (QWidget), or a "Qt" or "qglobal"
    // prefix; <queue> fails all three because its second letter is lowercase.
    return (name[0] == 'Q' && name.size() > 1 && std::isupper(static_cast<unsigned char>(name[1]))) ||
           name.rfind("Qt", 0) == 0 || name.rfind("qglobal", 0) == 0;
}

bool IsCoreSource(const fs::path& file, const std::string& folder) {
    const std::string name = file.filename().string();
    const std::string ext = file.extension().string();
    if (ext != ".h" && ext != ".cpp") return false;
    // Every .h and .cpp file in platform counts as core; in the other folders only files whose
    // names start with 'x' do.
    return folder == "platform" || name[0] == 'x';
}

}  // namespace

TEST(Layers, NoCoreFileIncludesAQtHeader) {
    const fs::path root = MORVEX_SOURCE_DIR;
    std::vector<std::string> offenders;
    std::size_t scanned = 0;
    for (const std::string folder : {"platform", "console", "settings", "picture", "kernel", "plugins/host", "app"}) {
        // directory_iterator does not recurse, so only files lying directly in these folders are
        // scanned.
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            if (!IsCoreSource(entry.path(), folder)) continue;
            ++scanned;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (IsQtInclude(line)) offenders.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + line);
        }
    }
    // This keeps a scan that found almost nothing, for example under a wrong source root, from
    // passing with an empty offender list.
    EXPECT_GT(scanned, 40u);
    // Every offender is listed in the failure message as path:line: text, one per line.
    EXPECT_TRUE(offenders.empty()) << [&] {
        std::string all;
        for (const auto& o : offenders) all += o + "\n";
        return all;
    }();
}

TEST(Layers, TheScanRecognisesQtIncludes) {
    for (const char* line : {"#include <QWidget>", "#include \"QString\"", "  #  include <QtCore/QObject>",
                             "#include <qglobal.h>"})
        EXPECT_TRUE(IsQtInclude(line)) << line;
    for (const char* line : {"#include <vector>", "#include \"kernel/xKernel.h\"", "// #include <QWidget> in a comment",
                             "#include <queue>"})
        EXPECT_FALSE(IsQtInclude(line)) << line;
}
