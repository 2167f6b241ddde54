/*
 * Analyses one image of a batch and writes each requested output into its own file, named by
 * files.Name from the job index and an extension. AnalyseOne loads the image into its own
 * TAnalysis built from the batch settings, runs the analysis, and then builds the report, feature
 * CSV, document, plugin data, JSON record and summary row from the kernel and results. An
 * unreadable image leaves only an err file and exit code 3; other failures propagate as
 * exceptions.
 */
#include "cli/ImageOutputs.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/PluginView.h"
#include "kernel/xKernel.h"
#include "kernel/xReport.h"
#include "picture/xPicture.h"
#include "platform/ImageFile.h"
#include "platform/NumberFormat.h"
#include "cli/DocumentLoader.h"

const char* const SummaryHeader =
    "image,dots_found,number,mean_radius,mean_distance,filling,zone_area,filled_area,unit,elapsed_ms\n";
// Used when a page was asked for; each row then carries the 1-based page right after the image.
const char* const PagedSummaryHeader =
    "image,page,dots_found,number,mean_radius,mean_distance,filling,zone_area,filled_area,unit,elapsed_ms\n";

// Truncates any earlier content. A stream that failed to open or to write raises at the flush
// check, naming the path.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// An absent or unreadable file yields an empty text rather than an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

nlohmann::json SeriesJson(const TSeriesData& s) {
    nlohmann::json a = nlohmann::json::array();
    // Each point becomes a two-element array [x, y].
    for (const auto& [x, y] : s.Points) a.push_back({x, y});
    return a;
}

std::string CsvFeatures(const TKernel& kernel) {
    std::string csv = "index,x,y,max_radius,fill_radius,filling,distance,area,pixel_count\n";
    const TScale& scale = *kernel.Scale;
    for (std::size_t i = 0; i < kernel.Dots.size(); ++i) {
        const TDot& f = kernel.Dots[i];
        // Skipped dots keep their place in the numbering, so the index is the 1-based position in
        // Dots: if only dots 1 and 3 pass, the rows are numbered 1 and 3.
        if (!kernel.DotPasses(f)) continue;
        // Position and both radii go through the scale's Convert; filling, distance and area are
        // written as stored.
        csv += std::to_string(i + 1) + "," + FormatShortest(scale.Convert(f.X)) + "," + FormatShortest(scale.Convert(f.Y)) + "," +
               FormatShortest(scale.Convert(f.Radius)) + "," + FormatShortest(scale.Convert(f.FillRadius)) + "," +
               FormatShortest(f.Filling) + "," + FormatShortest(f.Distance) + "," + FormatShortest(f.Area) + "," +
               std::to_string(f.PixelCount) + "\n";
    }
    return csv;
}

nlohmann::json StatsJson(const TStatsValues& v) {
    auto pair = [](double mean, double sd) { return nlohmann::json{{"mean", mean}, {"sd", sd}}; };
    return {{"count", v.Count},
            {"zone_width", v.ZoneWidth},
            {"zone_height", v.ZoneHeight},
            {"zone_area", v.ZoneArea},
            {"filled_area", v.FilledArea},
            {"filling", v.Filling},
            {"fill_radius", pair(v.MeanRadius, v.SdRadius)},
            {"max_radius", pair(v.MeanMaxRadius, v.SdMaxRadius)},
            {"distance", pair(v.MeanDistance, v.SdDistance)},
            {"area", pair(v.MeanArea, v.SdArea)}};
}

std::string CsvField(const std::string& s) {
    // Quotes only a field that holds a comma, a quote or a newline, and doubles inner quotes:
    // a"b,c becomes "a""b,c".
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += (c == '"') ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

}  // namespace

// Analyses one image in this process and leaves its outputs in files; returns the exit code.
int AnalyseOne(const TAnalyseOptions& o, std::size_t index, const TAnalyseJob& job,
               const TAnalysisSettings& settings, const TJobFiles& files) {
    const std::string& image = job.Image;
    // Each call builds its own TAnalysis from the batch settings.
    TAnalysis analysis(settings);
    TKernel& kernel = analysis.Kernel;
    const auto start = std::chrono::steady_clock::now();
    try {
        // Only TImageError is caught: its message goes to the err file and 3 is returned before
        // any other output is made. Any other exception reaches the caller.
        analysis.LoadFile(image, job.Page);
    } catch (const TImageError& e) {
        WriteText(files.Name(index, "err"), std::string(e.what()) + "\n");
        return 3;
    }
    if (!kernel.Scale->IsPlaced())
        std::cerr << "morvex-cli: warning: " << image << ": the scale mark is not placed; lengths use the stored scale\n";
    analysis.Analyse();
    const TAnalysisResults& r = analysis.Results;
    // elapsed covers loading and analysis only, not the writing of outputs that follows.
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!o.Report.empty()) {
        TSeriesData rs, ds, as;
        WriteText(files.Name(index, "txt"), TReport(kernel, rs, ds, as).ReportText());
    }
    if (!o.Csv.empty()) WriteText(files.Name(index, "csv"), CsvFeatures(kernel));
    if (!o.Document.empty()) {
        kernel.Picture->ShowPictures();  // the document shows the picture
        if (kernel.ShowContours) kernel.EnsureOutlines();  // and the contours, as the screen
        const std::string failure = SaveDocumentThroughModule(kernel, files.Name(index, "odt"));
        // A document failure is raised rather than returned, unlike the exit code 3 for an
        // unreadable image.
        if (!failure.empty()) throw std::runtime_error(failure);
    }
    TPluginView pluginView;
    // The plugin view is computed only when JSON or a features file needs it; otherwise Stats
    // keeps its default values.
    if (o.Json || !o.Features.empty()) pluginView = ThroughDataProvider(kernel);
    if (!o.Features.empty()) WriteText(files.Name(index, "dat"), pluginView.DataFile);
    const TPic& pic = *kernel.Picture;
    const std::string unit = kernel.Scale->DimsName(true);
    if (o.Json) {
        nlohmann::json j;
        j["image"] = image;
        // The page fields appear only when --page was given. job.Page counts from 0, so the first
        // page is reported as 1.
        if (!o.Page.empty()) {
            j["page"] = job.Page + 1;
            j["pages"] = pic.PageCount;
        }
        j["width"] = pic.ImageWidth();
        j["height"] = pic.ImageHeight();
        j["zone"] = {pic.Left, pic.Top, pic.Right, pic.Bottom};
        j["band"] = {pic.FilterMin, pic.FilterMax};
        // The auto_band block needs both the requested method and the threshold it produced.
        if (analysis.AutoBand && analysis.AutoThreshold)
            j["auto_band"] = {{"method", ThresholdMethodInfo(analysis.AutoBand->Method).Key},
                              {"features", analysis.AutoBand->Dark ? "dark" : "bright"},
                              {"threshold", *analysis.AutoThreshold}};
        j["gray"] = {pic.GrayMin, pic.GrayMax};
        j["factor"] = kernel.Scale->Factor;
        j["unit"] = unit;
        j["scale_source"] = kernel.Scale->Source();
        j["dots_found"] = kernel.Dots.size();
        // The segmentation options, once one is on (with all off the line is as it always was).
        const TSegmentOptions& seg = kernel.Segment;
        if (!seg.IsPlain())
            j["segmentation"] = {{"fill_holes", seg.FillHoles},         {"split_touching", seg.SplitTouching},
                             {"split_depth", seg.SplitDepth},       {"exclude_edge", seg.ExcludeEdge},
                             {"flood_limit", seg.FloodLimit},       {"connectivity", seg.Connectivity},
                             {"edge_dropped", kernel.EdgeDropped}};
        // filled_area is derived as zone area times filling: 2.0 and 0.25 give 0.5.
        j["results"] = {{"number", r.Number},         {"mean_radius", r.MeanRadius},
                        {"filling", r.Filling},       {"mean_distance", r.MeanDistance},
                        {"zone_area", r.ZoneArea},    {"filled_area", r.ZoneArea * r.Filling}};
        j["series"] = {{"radius", SeriesJson(analysis.RadiusSeries)},
                       {"distance", SeriesJson(analysis.DistanceSeries)},
                       {"area", SeriesJson(analysis.AreaSeries)}};
        j["stats"] = StatsJson(pluginView.Stats);
        j["elapsed_ms"] = elapsed;
        WriteText(files.Name(index, "json"), j.dump() + "\n");
    }
    if (!o.Summary.empty()) {
        // The page column appears only when --page was given, matching the column order of
        // PagedSummaryHeader. Only the image name is passed through CsvField.
        WriteText(files.Name(index, "row"),
                  CsvField(image) + (o.Page.empty() ? std::string() : "," + std::to_string(job.Page + 1)) + "," +
                      std::to_string(kernel.Dots.size()) + "," + std::to_string(r.Number) + "," +
                      FormatShortest(r.MeanRadius) + "," + FormatShortest(r.MeanDistance) + "," + FormatShortest(r.Filling) + "," +
                      FormatShortest(r.ZoneArea) + "," + FormatShortest(r.ZoneArea * r.Filling) + "," + unit + "," +
                      FormatShortest(elapsed) + "\n");
    }
    // Returning 0 means every requested output was written.
    return 0;
}

