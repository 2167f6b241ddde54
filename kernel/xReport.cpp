/*
 * Builds the report of one analysis run: a General section (file, date, filter and zone settings)
 * and a Statistics section, each printed only when its flag in Kernel.Params is set. BuildReport
 * sends every line through ReportLine, which OutputMode routes to a string (1), to a document (2)
 * or nowhere (0). ReportText and ExportDocument set the target and the mode, run BuildReport, and
 * clear both afterwards, even when it throws. As a result the target pointers are set only while
 * one of these calls runs.
 */
#include "kernel/xReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "console/xConsole.h"
#include "kernel/xKernel.h"
#include "kernel/xResultText.h"
#include "picture/xPicture.h"
#include "platform/NumberFormat.h"
#include "platform/SystemInfo.h"
#include "settings/xParams.h"

namespace {

// The 64-dash rule drawn above and below each header line in text output.
const std::string Separator(64, '-');

std::string Int(std::int64_t v) { return std::to_string(v); }

// The report's date and time: the locale's short date and long time, the time left out
// at exactly midnight.
std::string ReportDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[128];
    // The time is left out only when hour, minute and second are all zero, so 00:00:00 prints the
    // date alone.
    const char* format = (local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0) ? "%x" : "%x %X";
    // strftime returns 0 when the text does not fit, which gives an empty string here.
    const std::size_t n = std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}

std::string BaseName(const std::string& path) {
    // An empty path yields an empty name.
    if (path.empty()) return {};
    return std::filesystem::path(path).filename().string();
}

}  // namespace

TReport::TReport(TKernel& kernel, ISeries& radius, ISeries& distance, ISeries& area)
    : Kernel(kernel), RadiusSeries(radius), DistanceSeries(distance), AreaSeries(area) {}

void TReport::ReportLine(const std::string& text, bool header) {
    switch (OutputMode) {
        case 1:
            if (!Text) return;
            // Lines end in CRLF, and a header is framed by a rule above and below.
            if (header) *Text += Separator + "\r\n";
            *Text += text + "\r\n";
            if (header) *Text += Separator + "\r\n";
            break;
        case 2:
            // The document gets the header flag itself rather than the dashes.
            if (Document) Document->ReportLine(text, header);
            break;
        default:
            break;
    }
}

void TReport::BuildReport() {
    TAnalysisResults r;
    // The results and all three series are computed before any line is written.
    Kernel.ComputeResults(r, RadiusSeries, DistanceSeries, AreaSeries);
    const TPic& pic = *Kernel.Picture;
    const std::string unit = Kernel.Scale->DimsName(true);

    if (Kernel.Params.Flags[1]) {
        ReportLine(" General ", true);
        ReportLine(" File Name     : " + BaseName(Kernel.FileName), false);
        ReportLine(" Date/Time     : " + ReportDateTime(), false);
        ReportLine(" Min Pass      : " + Int(pic.FilterMin), false);
        ReportLine(" Max Pass      : " + Int(pic.FilterMax), false);
        ReportLine(Kernel.FFilter ? " Fill Filter   : " + Int(Kernel.FBarrier) + " %" : " Fill Filter   : off", false);
        ReportLine(Kernel.RFilter ? " Radius Filter : " + Int(Kernel.RBarrier) + " %" : " Radius Filter : off", false);
        ReportLine(" Zone Left     : " + Int(pic.Left), false);
        ReportLine(" Zone Top      : " + Int(pic.Top), false);
        // Widened to 64 bits first, so the difference cannot overflow.
        ReportLine(" Zone Width    : " + Int(std::int64_t(pic.Right) - pic.Left), false);
        ReportLine(" Zone Height   : " + Int(std::int64_t(pic.Bottom) - pic.Top), false);
        ReportLine("", false);
    }
    if (Kernel.Params.Flags[2]) {
        ReportLine(" Statistics ", true);
        ReportLine(" Number        : " + Int(r.Number), false);
        ReportLine(" Radius        : " + ThreeDecimalText(r.MeanRadius) + " " + unit, false);
        std::string distance = " Distance      : " + ThreeDecimalText(r.MeanDistance) + " " + unit;
        // The ratio is added only for a positive mean radius.
        if (r.MeanRadius > 0)
            distance += "  ( " + RatioText(r.MeanDistance, r.MeanRadius) + " )";
        ReportLine(distance, false);
        ReportLine(" Filling       : " + PercentText(r.Filling) + " %", false);
        ReportLine(" Zone Area     : " + ThreeDecimalText(r.ZoneArea) + " " + unit + "^2", false);
        ReportLine(" Filled Area   : " + FilledAreaText(r.ZoneArea, r.Filling) + " " + unit + "^2", false);
        ReportLine("", false);
    }
    // Image and graph sections exist only in document output, after the text sections.
    if (OutputMode == 2 && Document) {
        Document->ImageSection();
        Document->GraphSections();
    }
}

std::string TReport::ReportText() {
    std::string text;
    Text = &text;
    OutputMode = 1;
    try {
        BuildReport();
    } catch (...) {
        OutputMode = 0;
        Text = nullptr;
        throw;
    }
    OutputMode = 0;
    Text = nullptr;
    return text;
}

bool TReport::SaveReportFile(const std::string& path) {
    // The whole report is built first, then written in one go: a failure to write is
    // reported, and a half-written report never replaces the file silently.
    const std::string text = ReportText();
    // Binary mode writes the CRLF line ends unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.flush();
    if (!out) {
        // A stream failure need not set errno; with 0 a generic message is used.
        const int err = errno;
        Console->Error("cannot write report \"" + path + "\": " + (err ? std::strerror(err) : "write failed"));
        return false;
    }
    return true;
}

void TReport::ExportDocument(IReportDocument& document) {
    Document = &document;
    OutputMode = 2;
    try {
        BuildReport();
    } catch (...) {
        OutputMode = 0;
        Document = nullptr;
        throw;
    }
    OutputMode = 0;
    Document = nullptr;
}
