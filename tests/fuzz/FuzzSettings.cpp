// Arbitrary bytes as the settings file: every section the program reads (KERNEL, ZONE,
// PICTURE, SCALE, COLORS, FLAGS through TAnalysisSettings; INTERFACE through
// TInterfaceSettings) read into its settings value, written back with the value's Save,
// and the file read again by a new TProfileFile.
//
// Checked, beyond crashes: every write reaches the file; every value reads back as it was
// written (a line break inside a string is dropped by the writer: documented); every key
// the program always writes is in the file; every line of the original that is not one of the
// program's own key lines is still there, in its order, and nothing else is added. Then the
// values read drive an analysis of a small fixed picture: whatever the numbers (scale value
// and mark, filters, zone, band), it ends with finite results (a hang is libFuzzer's timeout).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "app/xAnalysis.h"
#include "console/xConsole.h"
#include "platform/ImageFile.h"
#include "platform/ProfileFile.h"
#include "ui/InterfaceSettings.h"

namespace {

struct TAllSettings {
    TAnalysisSettings Analysis;
    TInterfaceSettings Interface;

    void Load(const TProfileFile& ini) {
        Analysis.Load(ini);
        Interface.Load(ini);
    }
    // In the order the program stores them at shut-down: the window's, the kernel's
    // (KERNEL, ZONE and PICTURE, SCALE), then the display parameters.
    bool Save(TProfileFile& ini) const {
        bool ok = Interface.Save(ini);
        ok &= Analysis.Setup.Kernel.Save(ini);
        ok &= Analysis.Setup.Picture.Save(ini);
        ok &= Analysis.Setup.Scale.Save(ini);
        ok &= Analysis.Params.Save(ini);
        return ok;
    }
};

// ---- The settings file's line grammar, written out again as the oracle of what stays ----

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool IsSection(std::string_view text, std::string_view& name) {
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() != '[') return false;
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool IsKey(std::string_view text, std::string_view& key) {
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    return !key.empty();
}

struct TLine {
    std::string Raw;   // the bytes before its "\n" (a "\r" of a CR LF end included)
    std::string Text;  // Raw without the "\r" of a CR LF end
    bool Ended = false;
};

std::vector<TLine> SplitLines(const std::string& content) {
    std::vector<TLine> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t nl = content.find('\n', pos);
        TLine line;
        line.Ended = nl != std::string::npos;
        line.Raw = content.substr(pos, line.Ended ? nl - pos : std::string::npos);
        line.Text = line.Raw;
        if (line.Ended && !line.Text.empty() && line.Text.back() == '\r') line.Text.pop_back();
        pos = line.Ended ? nl + 1 : content.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

using TKeyList = std::vector<std::pair<std::string, std::string>>;  // section, key

// Every key line with its section, in file order.
TKeyList KeysOf(const std::vector<TLine>& lines) {
    TKeyList keys;
    std::string section;
    std::string_view name;
    for (const TLine& line : lines) {
        if (IsSection(line.Text, name))
            section = name;
        else if (IsKey(line.Text, name))
            keys.emplace_back(section, std::string(name));
    }
    return keys;
}

// The line a read of (section, key) uses: the first such key line in the first section of
// that name; lines.size() when there is none.
std::size_t FindKeyLine(const std::vector<TLine>& lines, const std::string& section, const std::string& key) {
    std::string_view name;
    std::size_t i = 0;
    while (i < lines.size() && !(IsSection(lines[i].Text, name) && SameName(name, section))) ++i;
    for (++i; i < lines.size() && !IsSection(lines[i].Text, name); ++i)
        if (IsKey(lines[i].Text, name) && SameName(name, key)) return i;
    return lines.size();
}

std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string ReadAll(const std::string& path) {
    std::string content;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) FuzzFail("cannot read back " + path);
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
    std::fclose(f);
    return content;
}

std::string WithoutLineBreaks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// ---- The comparison, field by field ----

#define SAME(field) FUZZ_CHECK(a.field == b.field, "read back differs: " #field)

void CheckSame(const TAllSettings& written, const TAllSettings& read) {
    {
        const TKernelSettings& a = written.Analysis.Setup.Kernel;
        const TKernelSettings& b = read.Analysis.Setup.Kernel;
        FUZZ_CHECK(WithoutLineBreaks(a.FileName) == b.FileName,
                   "FileName written \"" + Printable(a.FileName) + "\" read back \"" + Printable(b.FileName) + "\"");
        SAME(Preload);
        SAME(ShowDots);
        SAME(FFilter);
        SAME(FBarrier);
        SAME(RFilter);
        SAME(RBarrier);
        SAME(FillRad);
    }
    {
        const TPicSettings& a = written.Analysis.Setup.Picture;
        const TPicSettings& b = read.Analysis.Setup.Picture;
        SAME(Left);
        SAME(Top);
        SAME(Right);
        SAME(Bottom);
        SAME(ImageWidth);
        SAME(ImageHeight);
        SAME(Filter);
        SAME(Zoom);
        SAME(FilterMin);
        SAME(FilterMax);
        SAME(MaxPixels);
    }
    {
        const TScaleSettings& a = written.Analysis.Setup.Scale;
        const TScaleSettings& b = read.Analysis.Setup.Scale;
        SAME(Dims);
        SAME(Value);
        SAME(LMX);
        SAME(LMY);
        SAME(RMX);
        SAME(RMY);
        SAME(Vertical);
        SAME(Pixels);
        SAME(Length);
        SAME(FromFile);
    }
    {
        const TParamsSettings& a = written.Analysis.Params;
        const TParamsSettings& b = read.Analysis.Params;
        SAME(Colors);
        SAME(Flags);
    }
    {
        const TInterfaceSettings& a = written.Interface;
        const TInterfaceSettings& b = read.Interface;
        SAME(ToolsPanel);
        SAME(ReportPanel);
        SAME(TextPanel);
    }
}

#undef SAME

// Every field away from its default: the keys the program writes only for values other
// than the defaults show up too.
TAllSettings Changed() {
    const TAllSettings d;
    const TKernelSettings& k = d.Analysis.Setup.Kernel;
    const TPicSettings& p = d.Analysis.Setup.Picture;
    const TScaleSettings& c = d.Analysis.Setup.Scale;
    const TInterfaceSettings& i = d.Interface;
    TAllSettings s;
    s.Analysis.Setup.Kernel = {.FileName = "x", .Preload = !k.Preload, .ShowDots = !k.ShowDots,
                               .FFilter = !k.FFilter, .FBarrier = k.FBarrier + 1, .RFilter = !k.RFilter,
                               .RBarrier = k.RBarrier + 1, .FillRad = !k.FillRad};
    s.Analysis.Setup.Picture = {.Left = p.Left + 1, .Top = p.Top + 1, .Right = p.Right + 1,
                                .Bottom = p.Bottom + 1, .ImageWidth = 640, .ImageHeight = 480,
                                .Filter = !p.Filter, .Zoom = p.Zoom + 1,
                                .FilterMin = p.FilterMin + 1, .FilterMax = p.FilterMax - 1,
                                .MaxPixels = p.MaxPixels / 2};
    s.Analysis.Setup.Scale = {.Dims = static_cast<std::uint8_t>(c.Dims + 1), .Value = c.Value + 1,
                              .LMX = c.LMX + 1, .LMY = c.LMY + 1, .RMX = c.RMX + 1, .RMY = c.RMY + 1,
                              .Vertical = !c.Vertical, .Pixels = 123.5, .Length = 0.1, .FromFile = !c.FromFile};
    for (auto& colour : s.Analysis.Params.Colors) ++colour;
    for (auto& flag : s.Analysis.Params.Flags) flag = !flag;
    s.Interface = {.ToolsPanel = !i.ToolsPanel, .ReportPanel = i.ReportPanel + 1, .TextPanel = i.TextPanel + 1};
    return s;
}

struct TFuzzSettings {
    TFuzzScratch Scratch;
    std::string Path = Scratch.File("morvex.ini");
    TKeyList Always;  // the keys the program writes whatever the values: the defaults' keys
    TKeyList Owned;   // every key it may write: found by saving a value away from the defaults too
    std::size_t OwnedSections = 0;
    TFuzzSink Sink;
    TConsole Log{&Sink, ""};  // the analysis's log (warnings about odd values), and the fatal report
};
std::unique_ptr<TFuzzSettings> Env;  // made once, ended at exit (the scratch folder goes)

// A 40 x 30 picture of bright squares of several sizes on a darker ramp.
const std::vector<std::uint8_t>& FixedPicture() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(40 * 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool square = (x % 10) < 2 + (y / 10) * 2 && (y % 10) < 3 + (x / 10);
                p[static_cast<std::size_t>(y) * 40 + x] = static_cast<std::uint8_t>(square ? 200 + x : 20 + y * 2);
            }
        return p;
    }();
    return pixels;
}

// The settings as read, on the fixed picture: finite results whatever the numbers.
void AnalyseWith(const TAnalysisSettings& settings) {
    TAnalysisOutput out;
    try {
        out = AnalyseGray({FixedPicture().data(), 40, 30}, settings);
    } catch (const TImageError& e) {
        // A pixel limit below the picture's 1200 pixels refuses it, and nothing else may.
        FUZZ_CHECK(settings.Setup.Picture.MaxPixels < 40 * 30, std::string("refused: ") + e.what());
        return;
    }
    FUZZ_CHECK(std::isfinite(out.Factor) && out.Factor > 0, "factor " + std::to_string(out.Factor));
    FUZZ_CHECK(out.Picture.Left >= 0 && out.Picture.Right < 40 && out.Picture.Top >= 0 && out.Picture.Bottom < 30,
               "zone outside the picture");
    const TAnalysisResults& r = out.Results;
    FUZZ_CHECK(std::isfinite(r.MeanRadius) && std::isfinite(r.MeanDistance) && std::isfinite(r.Filling) &&
                   std::isfinite(r.ZoneArea),
               "results not finite");
    for (const TSeriesData* series : {&out.Radius, &out.Distance, &out.Area})
        for (const auto& [x, y] : series->Points)
            FUZZ_CHECK(std::isfinite(x) && std::isfinite(y), "distribution point not finite");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Env = std::make_unique<TFuzzSettings>();
    Env->Log.Echo = false;
    Console = &Env->Log;
    const std::string path = Env->Scratch.File("keys.ini");
    TProfileFile keys(path);
    FUZZ_CHECK(TAllSettings{}.Save(keys), "cannot write " + path + ": " + keys.LastError());
    Env->Always = KeysOf(SplitLines(ReadAll(path)));
    FUZZ_CHECK(Changed().Save(keys), "cannot write " + path + ": " + keys.LastError());
    const std::vector<TLine> lines = SplitLines(ReadAll(path));
    Env->Owned = KeysOf(lines);
    std::string_view name;
    for (const TLine& line : lines) Env->OwnedSections += IsSection(line.Text, name) ? 1 : 0;
    FUZZ_CHECK(Env->Always.size() >= 41 && Env->Owned.size() > Env->Always.size() && Env->OwnedSections >= 7,
               "the settings wrote " + std::to_string(Env->Always.size()) + " keys always, " +
                   std::to_string(Env->Owned.size()) + " in all, in " + std::to_string(Env->OwnedSections) +
                   " sections");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    WriteWholeFile(Env->Path, data, size);

    TAllSettings values;
    {
        TProfileFile ini(Env->Path);
        FUZZ_CHECK(ini.IsReadable(), ini.LastError());
        values.Load(ini);
        // Each write replaces the file; skipping the flush to the disk keeps the runs fast.
        ini.DeferSync = true;
        FUZZ_CHECK(values.Save(ini), "a write failed: " + ini.LastError());
    }

    const std::string written = ReadAll(Env->Path);
    TProfileFile back(Env->Path);
    FUZZ_CHECK(back.IsReadable(), back.LastError());
    TAllSettings again;
    again.Load(back);
    CheckSame(values, again);

    const std::vector<TLine> before = SplitLines(original);
    const std::vector<TLine> after = SplitLines(written);
    for (const auto& [section, key] : Env->Always)
        FUZZ_CHECK(FindKeyLine(after, section, key) < after.size(), "not in the file: [" + section + "] " + key);

    // The original's other lines, in order, as a subsequence of the written file's lines. A
    // last line without a line end gets one (CR LF when the file's first line has one).
    std::vector<bool> owned(before.size() + 1, false);
    for (const auto& [section, key] : Env->Owned) owned[FindKeyLine(before, section, key)] = true;
    std::size_t j = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (owned[i]) continue;
        const std::string& want = before[i].Raw;
        const bool lastOpen = !before[i].Ended;
        while (j < after.size() && !(after[j].Raw == want || (lastOpen && after[j].Raw == want + "\r"))) ++j;
        FUZZ_CHECK(j < after.size(), "line " + std::to_string(i + 1) + " of the original lost or moved: \"" +
                                         Printable(want) + "\"");
        ++j;
    }
    FUZZ_CHECK(after.size() <= before.size() + Env->Owned.size() + Env->OwnedSections,
               "lines added: " + std::to_string(before.size()) + " before, " + std::to_string(after.size()) +
                   " after");

    AnalyseWith(values.Analysis);
    return 0;
}
