// The morvex Python module: read_image and analyse over the same code as morvex-cli analyse
// (the options applied by ApplyOptions, the analysis by TAnalysis, the Stats values through
// the data provider, the report by TReport). The module only converts: Python values into
// the CLI's option texts, numpy arrays into TGrayView, results into numpy arrays.
// Every analysis has its objects of its own and runs with the GIL released.
#include <cmath>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/xAnalysis.h"
#include "cli/AnalyseSettings.h"
#include "cli/PluginView.h"
#include "kernel/xReport.h"
#include "kernel/xThreshold.h"
#include "picture/xPicture.h"
#include "platform/ImageFile.h"

namespace py = pybind11;

namespace {

// ---- Python values into the CLI's option texts ----

bool IsText(const py::handle& v) { return py::isinstance<py::str>(v); }

// A path: str or os.PathLike.
std::string PathText(const py::handle& v, const char* what) {
    // A str is returned as is; any other object is asked for __fspath__, and only a str answer is
    // accepted, so a path object whose __fspath__ gives bytes falls through to the type error, as
    // does a plain bytes value.
    if (IsText(v)) return v.cast<std::string>();
    if (py::hasattr(v, "__fspath__")) {
        py::object p = v.attr("__fspath__")();
        if (IsText(p)) return p.cast<std::string>();
    }
    throw py::type_error(std::string(what) + " must be a path (str or os.PathLike), not " +
                         std::string(py::str(py::type::of(v).attr("__name__"))));
}

// The Python class name of a value, used in the error messages; for example [1, 2] gives "list"
// and numpy.float64(3) gives "float64".
std::string TypeName(const py::handle& v) { return py::str(py::type::of(v).attr("__name__")); }

// An integer (int, numpy integer; not bool, not float) as a Python int.
py::int_ AsInteger(const py::handle& v, const char* name) {
    // bool is refused first because Python's bool is a subclass of int and would pass
    // PyIndex_Check; float has no __index__ and fails that check, while numpy integers have one
    // and pass. For example value=True raises "value: bool is not an integer".
    if (py::isinstance<py::bool_>(v) || !PyIndex_Check(v.ptr()))
        throw py::type_error(std::string(name) + ": " + TypeName(v) + " is not an integer");
    // PyNumber_Index returns a new reference to a plain Python int (numpy.int64(5) becomes 5),
    // which reinterpret_steal takes over without adding a reference of its own.
    return py::reinterpret_steal<py::int_>(PyNumber_Index(v.ptr()));
}

// A tuple or list of integers, as decimal texts (any size: ApplyOptions judges the count and
// the range with the CLI's messages).
// The value of an integer, clamped to the range of long long (the checks then refuse it).
long long Clamped(const py::int_& v) {
    // The call reports an out-of-range int through overflow instead of raising, so 2**70 becomes
    // the largest long long and -2**70 the smallest, and each caller's range check then refuses it
    // with its own message.
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    if (overflow > 0) return std::numeric_limits<long long>::max();
    if (overflow < 0) return std::numeric_limits<long long>::min();
    return n;
}

// A tuple, a list or a numpy array is accepted; each item goes through AsInteger, so a float item
// raises a type error naming the keyword. An empty sequence gives an empty vector and the count is
// left for ApplyOptions to judge.
std::vector<py::int_> IntegerItems(const py::handle& v, const char* name) {
    if (!py::isinstance<py::tuple>(v) && !py::isinstance<py::list>(v) && !py::isinstance<py::array>(v))
        throw py::type_error(std::string(name) + " must be a tuple of integers, not " + TypeName(v));
    std::vector<py::int_> items;
    for (const py::handle item : py::iter(v)) items.push_back(AsInteger(item, name));
    return items;
}

// Decimal texts joined by commas without spaces: (10, 20, 30) gives "10,20,30" and an empty vector
// gives an empty text. Python's own str keeps integers beyond 64 bits exact.
std::string JoinItems(const std::vector<py::int_>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + std::string(py::str(py::handle(items[i])));
    return text;
}

// zone=(x, y, w, h) is the CLI's --zone L,T,R,B with L = x, T = y, R = x + w - 1,
// B = y + h - 1 (edges included).
std::string ZoneText(const py::handle& v) {
    // Only a four-item zone is converted from (x, y, w, h) to edges; any other count is joined
    // unchanged so that ApplyOptions refuses it with the CLI's message.
    std::vector<py::int_> z = IntegerItems(v, "zone");
    if (z.size() == 4) {
        // Width and height are checked before the conversion, because w = 0 would give R = x - 1,
        // an edge left of the zone's start; (5, 5, 0, 3) raises here.
        if (Clamped(z[2]) < 1 || Clamped(z[3]) < 1)
            throw py::value_error("zone=(x, y, w, h): the width and height must be at least 1");
        // Beyond 32 bits the edges stay as given, for ApplyOptions to refuse.
        constexpr long long Limit = 1LL << 40;
        // Values below 2^40 in size keep x + w - 1 far from the range of long long, so the sums
        // below cannot overflow; larger values skip the conversion.
        auto fits = [](long long v) { return v > -Limit && v < Limit; };
        if (fits(Clamped(z[0])) && fits(Clamped(z[1])) && fits(Clamped(z[2])) && fits(Clamped(z[3]))) {
            // For example (10, 20, 100, 50) gives R = 10 + 100 - 1 = 109 and B = 20 + 50 - 1 = 69,
            // so the text is "10,20,109,69".
            z[2] = py::int_(Clamped(z[0]) + Clamped(z[2]) - 1);
            z[3] = py::int_(Clamped(z[1]) + Clamped(z[3]) - 1);
        }
    }
    return JoinItems(z);
}

// A filter: a percentage or "off".
std::string FilterText(const py::handle& v, const char* name) {
    // Any text, such as "off" or "50", goes to ApplyOptions unchecked. False gives "off"; True is
    // not turned into a text here and reaches AsInteger, which refuses bool.
    if (IsText(v)) return v.cast<std::string>();
    if (py::isinstance<py::bool_>(v) && !v.cast<bool>()) return "off";
    return std::string(py::str(py::handle(AsInteger(v, name))));
}

// A switch: True/False or "on"/"off".
std::string SwitchText(const py::handle& v, const char* name) {
    // bool is tested before text, so True and False become "on" and "off"; texts pass unchecked to
    // ApplyOptions, and integers such as 1 raise the type error.
    if (py::isinstance<py::bool_>(v)) return v.cast<bool>() ? "on" : "off";
    if (IsText(v)) return v.cast<std::string>();
    throw py::type_error(std::string(name) + " must be True, False, \"on\" or \"off\", not " + TypeName(v));
}

// One field per analyse keyword, each None when the caller left it out. The module builds it by
// aggregate initialisation in field order, so a new keyword must take the same place here and in
// that initialiser.
struct TKeywords {
    py::object Settings, Zone, Band, Mark, Value, Unit, Vertical, FillFilter, RadialFilter, FillRadius,
        Containment, Page, Scale, MaxPixels, FillHoles, SplitTouching, SplitDepth, ExcludeEdge, FloodLimit,
        Connectivity;
};

// None means the first page (index 0); otherwise the caller counts from 1 and the result counts
// from 0, so page=3 gives 2. The upper bound keeps n - 1 inside int32.
std::int32_t PageIndex(const py::object& page) {
    if (page.is_none()) return 0;
    const long long n = Clamped(AsInteger(page, "page"));
    if (n < 1 || n > std::numeric_limits<std::int32_t>::max()) throw py::value_error("page must be a page number from 1");
    return static_cast<std::int32_t>(n - 1);
}

// The settings file, read as morvex-cli reads --ini, then the keywords as its options.
TAnalysisSettings SettingsFrom(const TKeywords& k) {
    // Only keywords that are not None set an option; the rest stay as TAnalyseOptions leaves them,
    // just as absent CLI options.
    TAnalyseOptions o;
    if (!k.Zone.is_none()) o.Zone = ZoneText(k.Zone);
    // A text band such as "auto:METHOD[:dark]" is passed as written; a sequence of integers is
    // joined, so (40, 200) gives "40,200".
    if (!k.Band.is_none()) o.Band = IsText(k.Band) ? k.Band.cast<std::string>() : JoinItems(IntegerItems(k.Band, "band"));
    // The mark's four coordinates are joined without a count check here; ApplyOptions judges the
    // count and range.
    if (!k.Mark.is_none()) o.Mark = JoinItems(IntegerItems(k.Mark, "mark"));
    if (!k.Value.is_none()) {
        const long long v = Clamped(AsInteger(k.Value, "value"));
        // The range is checked here because the mark's length is 10^value units; value=3 gives a
        // mark of 1000 units.
        if (v < 0 || v > 9) throw py::value_error("value must be 0..9 (the mark is 10^value units)");
        o.Value = static_cast<int>(v);
    }
    if (!k.Unit.is_none()) {
        if (!IsText(k.Unit)) throw py::type_error("unit must be a str, not " + TypeName(k.Unit));
        o.Unit = k.Unit.cast<std::string>();
    }
    if (!k.Vertical.is_none()) {
        // Only a real bool is accepted, so 0 and 1 are refused; True sets Vertical and False sets
        // Horizontal, so a given keyword always sets exactly one of the two.
        if (!py::isinstance<py::bool_>(k.Vertical)) throw py::type_error("vertical must be True or False");
        (k.Vertical.cast<bool>() ? o.Vertical : o.Horizontal) = true;
    }
    if (!k.FillFilter.is_none()) o.FillFilter = FilterText(k.FillFilter, "fill_filter");
    if (!k.RadialFilter.is_none()) o.RadialFilter = FilterText(k.RadialFilter, "radial_filter");
    if (!k.FillRadius.is_none()) o.FillRadius = SwitchText(k.FillRadius, "fill_radius");
    if (!k.Containment.is_none()) o.Containment = SwitchText(k.Containment, "containment");
    if (!k.FillHoles.is_none()) o.FillHoles = SwitchText(k.FillHoles, "fill_holes");
    if (!k.SplitTouching.is_none()) o.SplitTouching = SwitchText(k.SplitTouching, "split_touching");
    if (!k.ExcludeEdge.is_none()) o.ExcludeEdge = SwitchText(k.ExcludeEdge, "exclude_edge");
    if (!k.SplitDepth.is_none()) {
        // An int or a float is accepted and turned into a double; a text such as "2" raises the
        // type error.
        if (!py::isinstance<py::int_>(k.SplitDepth) && !py::isinstance<py::float_>(k.SplitDepth))
            throw py::type_error("split_depth must be a number, not " + TypeName(k.SplitDepth));
        const double d = k.SplitDepth.cast<double>();
        // The negated comparison also refuses NaN, since NaN > 0 is false; isfinite then refuses
        // infinity.
        if (!(d > 0.0) || !std::isfinite(d)) throw py::value_error("split_depth must be a positive number of pixels");
        o.SplitDepth = d;
    }
    if (!k.FloodLimit.is_none()) {
        const long long n = Clamped(AsInteger(k.FloodLimit, "flood_limit"));
        // 0 stands for no limit, as the message says; the upper bound is the largest int32.
        if (n < 0 || n > 2147483647) throw py::value_error("flood_limit must be 0 (no limit) .. 2147483647");
        o.FloodLimit = n;
    }
    if (!k.Connectivity.is_none()) {
        const long long n = Clamped(AsInteger(k.Connectivity, "connectivity"));
        if (n != 4 && n != 8) throw py::value_error("connectivity must be 4 or 8");
        o.Connectivity = static_cast<int>(n);
    }
    if (!k.Scale.is_none()) {
        // "file" is the only accepted text; it sets the same flag as the CLI's --scale-from-file.
        if (!IsText(k.Scale) || k.Scale.cast<std::string>() != "file")
            throw py::value_error("scale must be None or \"file\" (the pixel size the image file records)");
        o.ScaleFromFile = true;
    }
    if (!k.MaxPixels.is_none()) {
        const long long n = Clamped(AsInteger(k.MaxPixels, "max_pixels"));
        if (n < 1 || n > 2147483647) throw py::value_error("max_pixels must be 1..2147483647");
        o.MaxPixels = n;
    }

    // The settings start from their defaults, the file (when given) is read into them, and the
    // keyword options are applied after it, the same order morvex-cli uses for --ini and its
    // options.
    TAnalysisSettings settings;
    if (!k.Settings.is_none()) {
        const std::string path = PathText(k.Settings, "settings");
        // The path is made into a std::string while the GIL is still held; only the file reading
        // runs without it.
        py::gil_scoped_release release;
        ReadSettingsFile(path, settings);
    }
    // Counts, ranges and texts left unchecked above are judged here; errors of the types named in
    // the module's exception translator reach Python as ValueError or OSError.
    ApplyOptions(o, settings);
    return settings;
}

// ---- one analysis, without the GIL ----

struct TRun {
    // Only C++ values, so Run can fill it while the GIL is released; the Python objects are made
    // later by MakeResult once the GIL is held again.
    std::int32_t Width = 0, Height = 0, GrayMin = 0, GrayMax = 0;
    std::int32_t Page = 0, PageCount = 1;
    TPicSettings Picture;
    std::optional<TAutoBandChoice> AutoBand;
    std::optional<double> AutoThreshold;
    double Factor = 0.0;
    std::string Unit, ScaleSource;
    std::size_t DotsFound = 0;
    TSegmentOptions Segment;
    std::int32_t EdgeDropped = 0;
    TAnalysisResults Results;
    TSeriesData Radius, Distance, Area;
    // Every feature in detection order; lengths in the scale's unit, as morvex-cli's CSV.
    std::vector<double> X, Y, MaxRadius, FillRadius, Filling, FeatureDistance, FeatureArea;
    std::vector<std::int32_t> PixelCount;
    std::vector<std::uint8_t> Passes;
    TStatsValues Stats;
    std::string Report;
};

// Analyses what load puts into the analysis, in the order morvex-cli analyse takes: the
// analysis, the report, then the data provider.
template <class Load>
TRun Run(const TAnalysisSettings& settings, Load load) {
    // Each call builds its own TAnalysis, and load puts the picture into it before Analyse.
    TAnalysis analysis(settings);
    load(analysis);
    analysis.Analyse();
    TKernel& kernel = analysis.Kernel;
    TRun run;
    {
        TSeriesData rs, ds, as;
        run.Report = TReport(kernel, rs, ds, as).ReportText();
    }
    // The picture and scale are read after Analyse, when the kernel holds this run's values.
    const TPic& pic = *kernel.Picture;
    const TScale& scale = *kernel.Scale;
    run.Width = pic.ImageWidth();
    run.Height = pic.ImageHeight();
    run.GrayMin = pic.GrayMin;
    run.GrayMax = pic.GrayMax;
    run.Page = pic.Page;
    run.PageCount = pic.PageCount;
    run.Picture = pic.Settings();
    run.AutoBand = analysis.AutoBand;
    run.AutoThreshold = analysis.AutoThreshold;
    run.Factor = scale.Factor;
    run.Unit = scale.DimsName(true);
    run.ScaleSource = scale.Source();
    // All detected features, whether or not they pass the filters.
    run.DotsFound = kernel.Dots.size();
    run.Segment = kernel.Segment;
    run.EdgeDropped = kernel.EdgeDropped;
    run.Results = analysis.Results;
    // The series are moved, since analysis is not read again for them; kernel stays in place and
    // is still read below.
    run.Radius = std::move(analysis.RadiusSeries);
    run.Distance = std::move(analysis.DistanceSeries);
    run.Area = std::move(analysis.AreaSeries);
    // One entry per detected feature is appended to every vector, so all the arrays have equal
    // length; positions and radii go through the scale, the other values are copied as stored.
    for (const TDot& f : kernel.Dots) {
        run.X.push_back(scale.Convert(f.X));
        run.Y.push_back(scale.Convert(f.Y));
        run.MaxRadius.push_back(scale.Convert(f.Radius));
        run.FillRadius.push_back(scale.Convert(f.FillRadius));
        run.Filling.push_back(f.Filling);
        run.FeatureDistance.push_back(f.Distance);
        run.FeatureArea.push_back(f.Area);
        run.PixelCount.push_back(f.PixelCount);
        // Stored as 1 or 0 in a byte so the array can later be shown to numpy as bool without a
        // copy.
        run.Passes.push_back(kernel.DotPasses(f) ? 1 : 0);
    }
    // The data provider comes last, after the report, as the order above Run states.
    run.Stats = ThroughDataProvider(kernel).Stats;
    return run;
}

// ---- results into Python ----

// A 1-D array that owns the vector's memory (no copy).
template <class T>
py::array Array1(std::vector<T>&& values, const py::dtype& dtype = py::dtype::of<T>()) {
    // The vector moves to the heap; the capsule deletes it when numpy frees the array and every
    // view of it. The stride is sizeof(T), so a vector of 5 doubles gives shape (5,) with stride
    // 8.
    auto* owned = new std::vector<T>(std::move(values));
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array(dtype, {static_cast<py::ssize_t>(owned->size())}, {static_cast<py::ssize_t>(sizeof(T))},
                     owned->data(), owner);
}

// A distribution's points as an (n, 2) float64 array: bin start, share in per cent.
py::array SeriesArray(const TSeriesData& s) {
    // Shape (n, 2); a distribution with no points gives an empty (0, 2) array.
    py::array_t<double> a({static_cast<py::ssize_t>(s.Points.size()), static_cast<py::ssize_t>(2)});
    auto m = a.mutable_unchecked<2>();
    for (std::size_t i = 0; i < s.Points.size(); ++i) {
        m(i, 0) = s.Points[i].first;
        m(i, 1) = s.Points[i].second;
    }
    return a;
}

// The Stats values with the keys and nesting of morvex-cli's JSON "stats".
py::dict StatsDict(const TStatsValues& v) {
    // A small dict with mean and sd, as each nested entry of the JSON.
    auto pair = [](double mean, double sd) {
        py::dict d;
        d["mean"] = mean;
        d["sd"] = sd;
        return d;
    };
    py::dict d;
    d["count"] = v.Count;
    d["zone_width"] = v.ZoneWidth;
    d["zone_height"] = v.ZoneHeight;
    d["zone_area"] = v.ZoneArea;
    d["filled_area"] = v.FilledArea;
    d["filling"] = v.Filling;
    d["fill_radius"] = pair(v.MeanRadius, v.SdRadius);
    d["max_radius"] = pair(v.MeanMaxRadius, v.SdMaxRadius);
    d["distance"] = pair(v.MeanDistance, v.SdDistance);
    d["area"] = pair(v.MeanArea, v.SdArea);
    return d;
}

// What analyse returns: plain Python values and numpy arrays, made once.
struct TResult {
    py::object Number, MeanRadius, Filling, MeanDistance, ZoneArea, FilledArea;
    py::object Unit, Factor, ScaleSource, Zone, Band, AutoBand, Gray, Width, Height, DotsFound, Page, Pages;
    py::object Segmentation;
    py::object Features;  // dict of equal-length arrays, detection order
    py::object RadiusDistribution, DistanceDistribution, AreaDistribution;
    py::object Stats, Report;
};

// fromFile decides whether page and pages are numbers or None.
TResult MakeResult(TRun&& run, bool fromFile) {
    TResult r;
    const TAnalysisResults& t = run.Results;
    r.Number = py::int_(t.Number);
    r.MeanRadius = py::float_(t.MeanRadius);
    r.Filling = py::float_(t.Filling);
    r.MeanDistance = py::float_(t.MeanDistance);
    r.ZoneArea = py::float_(t.ZoneArea);
    // For example a zone_area of 1000 and a filling of 0.25 give 250.
    r.FilledArea = py::float_(t.ZoneArea * t.Filling);  // as the CLI's JSON
    r.Unit = py::str(run.Unit);
    r.Factor = py::float_(run.Factor);
    r.ScaleSource = py::str(run.ScaleSource);
    const TPicSettings& p = run.Picture;
    // The inclusive edges go back to (x, y, w, h): Left 10 and Right 109 give a width of 109 - 10
    // + 1 = 100, the reverse of ZoneText.
    r.Zone = py::make_tuple(p.Left, p.Top, p.Right - p.Left + 1, p.Bottom - p.Top + 1);
    r.Band = py::make_tuple(p.FilterMin, p.FilterMax);
    // auto_band is a dict only when both the choice and the threshold are set; otherwise it is
    // None.
    if (run.AutoBand && run.AutoThreshold) {
        py::dict a;
        a["method"] = ThresholdMethodInfo(run.AutoBand->Method).Key;
        a["features"] = run.AutoBand->Dark ? "dark" : "bright";
        a["threshold"] = *run.AutoThreshold;
        r.AutoBand = a;
    } else {
        r.AutoBand = py::none();
    }
    r.Gray = py::make_tuple(run.GrayMin, run.GrayMax);
    r.Width = py::int_(run.Width);
    r.Height = py::int_(run.Height);
    r.DotsFound = py::int_(run.DotsFound);
    py::dict seg;  // as the CLI's JSON "segmentation"
    seg["fill_holes"] = run.Segment.FillHoles;
    seg["split_touching"] = run.Segment.SplitTouching;
    seg["split_depth"] = run.Segment.SplitDepth;
    seg["exclude_edge"] = run.Segment.ExcludeEdge;
    seg["flood_limit"] = run.Segment.FloodLimit;
    seg["connectivity"] = run.Segment.Connectivity;
    seg["edge_dropped"] = run.EdgeDropped;
    r.Segmentation = seg;
    // The page index counts from 0 internally and from 1 in Python, so index 2 is shown as page 3.
    r.Page = fromFile ? py::object(py::int_(run.Page + 1)) : py::none();
    r.Pages = fromFile ? py::object(py::int_(run.PageCount)) : py::none();
    py::dict f;
    f["x"] = Array1(std::move(run.X));
    f["y"] = Array1(std::move(run.Y));
    f["max_radius"] = Array1(std::move(run.MaxRadius));
    f["fill_radius"] = Array1(std::move(run.FillRadius));
    f["filling"] = Array1(std::move(run.Filling));
    f["distance"] = Array1(std::move(run.FeatureDistance));
    f["area"] = Array1(std::move(run.FeatureArea));
    f["pixel_count"] = Array1(std::move(run.PixelCount));
    // The 0/1 bytes are given to numpy with the one-byte bool dtype, so no copy is made.
    f["passes"] = Array1(std::move(run.Passes), py::dtype("bool"));
    r.Features = f;
    r.RadiusDistribution = SeriesArray(run.Radius);
    r.DistanceDistribution = SeriesArray(run.Distance);
    r.AreaDistribution = SeriesArray(run.Area);
    r.Stats = StatsDict(run.Stats);
    r.Report = py::str(run.Report);
    return r;
}

// pandas is imported only when to_pandas is called, so the module works without it; only an
// ImportError is replaced by the message below, any other error during the import is raised again.
py::object ToPandas(const TResult& r) {
    py::module_ pandas;
    try {
        pandas = py::module_::import("pandas");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ImportError)) throw;
        throw py::import_error("Result.to_pandas() needs pandas, which this Python cannot import "
                               "(Debian: apt install python3-pandas)");
    }
    const py::dict features = r.Features;
    const auto n = py::len(features["x"]);
    // RangeIndex(1, n + 1) numbers the rows from 1; three features give the index 1, 2, 3.
    py::object index = pandas.attr("RangeIndex")(1, n + 1, py::arg("name") = "index");
    return pandas.attr("DataFrame")(features, py::arg("index") = index);
}

// ---- images ----

// A numpy array as a view of its pixels: 2-D uint8, any strides, no copy.
TGrayView ArrayView(const py::array& a) {
    // The dtype is checked before the number of dimensions, so a 3-D float array is reported for
    // its dtype.
    if (!a.dtype().is(py::dtype::of<std::uint8_t>()))
        throw py::type_error("image must be a 2-D numpy.uint8 array (gray levels), not dtype " +
                             std::string(py::str(a.dtype())));
    if (a.ndim() != 2)
        throw py::value_error("image must be a 2-D numpy.uint8 array (rows, columns), not " +
                              std::to_string(a.ndim()) + "-D");
    const py::ssize_t h = a.shape(0), w = a.shape(1);
    if (h < 1 || w < 1) throw py::value_error("image has no pixels (shape " + std::to_string(h) + " x " + std::to_string(w) + ")");
    // Each side is checked against MaxImageSide before the casts to int32 below.
    if (h > MaxImageSide || w > MaxImageSide)
        throw py::value_error("image too large: " + std::to_string(w) + " x " + std::to_string(h) +
                              " (at most " + std::to_string(MaxImageSide) + " pixels a side)");
    TGrayView view;
    // The view points into the numpy buffer without a copy, so the array must stay alive until the
    // analysis ends; Analyse keeps it in a local for that.
    view.Pixels = static_cast<const std::uint8_t*>(a.data());
    view.Width = static_cast<std::int32_t>(w);
    view.Height = static_cast<std::int32_t>(h);
    // numpy strides are in bytes; the column stride is the pixel stride and the row stride steps
    // from one row to the next.
    view.PixelStride = a.strides(1);
    view.RowStride = a.strides(0);
    return view;
}

py::array ReadImage(const py::object& path, const py::object& page, const py::object& maxPixels) {
    const std::string file = PathText(path, "path");
    const std::int32_t index = PageIndex(page);
    // DefaultMaxPixels applies when max_pixels is None; a given value must lie in 1..2147483647.
    std::int64_t limit = DefaultMaxPixels;
    if (!maxPixels.is_none()) {
        limit = Clamped(AsInteger(maxPixels, "max_pixels"));
        if (limit < 1 || limit > 2147483647) throw py::value_error("max_pixels must be 1..2147483647");
    }
    TGrayImage image;
    {
        // The file is read without the GIL; file and limit are C++ values made before the release.
        py::gil_scoped_release release;
        image = ReadGrayImage(file, limit, index);
    }
    // The pixels move into a heap TPixels that the capsule frees with the array; the shape is
    // (Height, Width) with C-order strides, one byte per pixel.
    auto* owned = new TPixels(std::move(image.Pixels));
    py::capsule owner(owned, [](void* p) { delete static_cast<TPixels*>(p); });
    return py::array_t<std::uint8_t>({static_cast<py::ssize_t>(image.Height), static_cast<py::ssize_t>(image.Width)},
                                     owned->data(), owner);
}

TResult Analyse(const py::object& image, const TKeywords& k) {
    // A str or any object with __fspath__ counts as a path; anything else must be a numpy array.
    const bool isPath = IsText(image) || py::hasattr(image, "__fspath__");
    if (!isPath && !py::isinstance<py::array>(image))
        throw py::type_error("image must be a path or a 2-D numpy.uint8 array, not " + TypeName(image));
    // page is refused for arrays before any settings are read.
    if (!isPath && !k.Page.is_none()) throw py::value_error("page applies to an image file, not to an array");
    // The keywords are turned into settings while the GIL is held, since that reads Python
    // objects.
    const TAnalysisSettings settings = SettingsFrom(k);
    TRun run;
    if (isPath) {
        // The file text and page index are made before the GIL is released; the lambda captures
        // them by reference and runs within this scope.
        const std::string file = PathText(image, "image");
        const std::int32_t page = PageIndex(k.Page);
        py::gil_scoped_release release;
        run = Run(settings, [&](TAnalysis& a) { a.LoadFile(file, page); });
    } else {
        // A second reference to the same array object, which can be replaced below without
        // touching the caller's array.
        py::array array = py::reinterpret_borrow<py::array>(image);
        // Rows that all share one memory row (np.broadcast_to) have a row stride of 0, which
        // TGrayView reads as "packed rows": those, and only those, are copied first.
        if (array.ndim() == 2 && array.shape(0) > 1 && array.strides(0) == 0)
            array = py::array::ensure(array, py::array::c_style);
        // The view is taken while the GIL is held, and array stays alive in this scope until Run
        // returns.
        const TGrayView view = ArrayView(array);
        py::gil_scoped_release release;
        run = Run(settings, [&](TAnalysis& a) {
            try {
                // For an array, TImageError becomes ValueError here, while the module's translator
                // would give OSError, the right kind for a file.
                a.LoadGray(view);
            } catch (const TImageError& e) {
                throw py::value_error(e.what());  // not a file: the array's own fault
            }
        });
    }
    // The GIL is held again here, as release went out of scope at the end of its branch, so the
    // Python objects can be made.
    return MakeResult(std::move(run), isPath);
}

}  // namespace

PYBIND11_MODULE(morvex, m) {
    m.doc() = "Morvex: quantitative analysis of grayscale microscope images (features, totals, distributions)";
    m.attr("__version__") = MORVEX_VERSION_TEXT;

    // Maps the kernel's exceptions to Python errors for this module only; TSettingsFileError gives
    // FileNotFoundError when Missing is set and OSError otherwise. Other exceptions escape the
    // lambda and are left to pybind11's other translators.
    py::register_local_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const TUsageError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const TAutoBandError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const TSettingsFileError& e) {
            PyErr_SetString(e.Missing ? PyExc_FileNotFoundError : PyExc_OSError, e.what());
        } catch (const TImageError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        }
    });

    // Every attribute is read-only and returns the object MakeResult made once, so repeated reads
    // give the same object.
    py::class_<TResult>(m, "Result", "One image's analysis, as morvex-cli analyse --json gives it")
        .def_readonly("number", &TResult::Number, "features that pass the filters")
        .def_readonly("mean_radius", &TResult::MeanRadius, "mean radius of the passing features (unit)")
        .def_readonly("filling", &TResult::Filling, "fraction of the zone covered by passing features")
        .def_readonly("mean_distance", &TResult::MeanDistance, "mean nearest-neighbour distance (unit)")
        .def_readonly("zone_area", &TResult::ZoneArea, "zone area (unit squared)")
        .def_readonly("filled_area", &TResult::FilledArea, "zone_area * filling")
        .def_readonly("unit", &TResult::Unit, "short unit name: nm, um, mm, cm or m")
        .def_readonly("factor", &TResult::Factor, "scale units per pixel")
        .def_readonly("scale_source", &TResult::ScaleSource, "what decided the scale: file, typed or mark")
        .def_readonly("zone", &TResult::Zone, "(x, y, w, h) of the zone used, in pixels")
        .def_readonly("band", &TResult::Band, "(lo, hi) gray levels used, both included")
        .def_readonly("auto_band", &TResult::AutoBand, "with band=\"auto:...\": method, features, threshold")
        .def_readonly("gray", &TResult::Gray, "(darkest, brightest) level of the image")
        .def_readonly("width", &TResult::Width)
        .def_readonly("height", &TResult::Height)
        .def_readonly("dots_found", &TResult::DotsFound, "features detected, passing or not")
        .def_readonly("segmentation", &TResult::Segmentation,
                      "the segmentation options in force and edge_dropped (morvex-cli --json \"segmentation\")")
        .def_readonly("page", &TResult::Page, "page analysed (from 1) for an image file; None for an array")
        .def_readonly("pages", &TResult::Pages, "pages in the image file; None for an array")
        .def_readonly("features", &TResult::Features,
                      "every feature in detection order: dict of numpy arrays x, y, max_radius, fill_radius, "
                      "filling, distance, area, pixel_count, passes (lengths in unit, areas in unit squared)")
        .def_readonly("radius_distribution", &TResult::RadiusDistribution, "(n, 2): bin start, per cent")
        .def_readonly("distance_distribution", &TResult::DistanceDistribution, "(n, 2): bin start, per cent")
        .def_readonly("area_distribution", &TResult::AreaDistribution, "(n, 2): bin start, per cent")
        .def_readonly("stats", &TResult::Stats, "the Stats plug-in's values (morvex-cli --json \"stats\")")
        .def_readonly("report", &TResult::Report, "the text report (CR LF line ends)")
        .def("to_pandas", &ToPandas, "The per-feature table as a pandas DataFrame (index: feature number from 1)")
        .def("__repr__", [](const TResult& r) {
            // repr is used for mean_radius so the float appears with its full precision.
            return "<morvex.Result number=" + std::string(py::str(r.Number)) + " mean_radius=" +
                   std::string(py::repr(r.MeanRadius)) + " unit=" + std::string(py::str(r.Unit)) + ">";
        });

    // page and max_pixels are keyword-only, as in analyse.
    m.def("read_image", &ReadImage, py::arg("path"), py::kw_only(), py::arg("page") = py::none(),
          py::arg("max_pixels") = py::none(),
          "The gray picture of an image file as a 2-D numpy.uint8 array, through Morvex's readers and "
          "conversions. page: from 1 (multi-page TIFF). Raises OSError when the file cannot be read.");

    m.def(
        "analyse",
        [](const py::object& image, py::object settings, py::object zone, py::object band, py::object mark,
           py::object value, py::object unit, py::object vertical, py::object fillFilter, py::object radialFilter,
           py::object fillRadius, py::object containment, py::object page, py::object scale, py::object maxPixels,
           py::object fillHoles, py::object splitTouching, py::object splitDepth, py::object excludeEdge,
           py::object floodLimit, py::object connectivity) {
            // Positional aggregate initialisation: the arguments follow TKeywords' field order,
            // not the order of the py::arg list.
            const TKeywords k{settings,   zone,         band,        mark,          value,      unit,
                              vertical,   fillFilter,   radialFilter, fillRadius,   containment, page,
                              scale,      maxPixels,    fillHoles,   splitTouching, splitDepth, excludeEdge,
                              floodLimit, connectivity};
            // Analyse holds the GIL for argument conversion and releases it only around the
            // analysis itself.
            return Analyse(image, k);
        },
        py::arg("image"), py::kw_only(), py::arg("settings") = py::none(), py::arg("zone") = py::none(),
        py::arg("band") = py::none(), py::arg("mark") = py::none(), py::arg("value") = py::none(),
        py::arg("unit") = py::none(), py::arg("vertical") = py::none(), py::arg("fill_filter") = py::none(),
        py::arg("radial_filter") = py::none(), py::arg("fill_radius") = py::none(),
        py::arg("containment") = py::none(), py::arg("page") = py::none(), py::arg("scale") = py::none(),
        py::arg("max_pixels") = py::none(), py::arg("fill_holes") = py::none(),
        py::arg("split_touching") = py::none(), py::arg("split_depth") = py::none(),
        py::arg("exclude_edge") = py::none(), py::arg("flood_limit") = py::none(),
        py::arg("connectivity") = py::none(),
        "Analyses an image file (path) or a 2-D numpy.uint8 array (any strides) as morvex-cli analyse does.\n"
        "settings: a settings file read as --ini (never written). The other keywords are the CLI's options:\n"
        "zone=(x, y, w, h) (the CLI's --zone x,y,x+w-1,y+h-1), band=(lo, hi) or \"auto:METHOD[:dark]\",\n"
        "mark=(x1, y1, x2, y2), value=0..9, unit=\"nm\"|\"um\"|\"mm\"|\"cm\"|\"m\", vertical=True|False,\n"
        "fill_filter / radial_filter=0..100 or \"off\", fill_radius / containment=True|False,\n"
        "page=N (from 1, files), scale=\"file\" (--scale-from-file), max_pixels=N,\n"
        "fill_holes / split_touching / exclude_edge=True|False, split_depth=pixels, flood_limit=N (0: none),\n"
        "connectivity=4|8 (all off by default: result.segmentation records those in force).\n"
        "Runs without the GIL. Raises ValueError / TypeError for bad arguments, OSError for unreadable files.");
}
