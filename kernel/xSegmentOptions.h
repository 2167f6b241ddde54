#pragma once
// How features are cut out of the band beyond the plain detection: options a study turns
// on (holes filled, touching features split, features on the zone's border dropped, large
// features kept whole, 8-connectivity). Every default keeps the plain detection exactly.
#include <cstdint>
#include <string>
#include <vector>

class TProfileFile;

struct TSegmentOptions {
    // A feature's enclosed background (pixels not reachable from outside it through the
    // complementary connectivity) counts as its own.
    bool FillHoles = false;
    // A watershed on each feature's distance transform, from the maxima at least SplitDepth
    // pixels deep, splits touching features.
    bool SplitTouching = false;
    double SplitDepth = 1.0;
    // Features touching the zone's border are dropped.
    bool ExcludeEdge = false;
    // Pixels one seed gathers at most; 0: no limit (a connected group is always one feature).
    std::int32_t FloodLimit = 10000;
    // 4: edge neighbours connect; 8: corner neighbours too.
    std::int32_t Connectivity = 4;

    static constexpr std::int32_t SpecifiedFloodLimit = 10000;

    // Everything as the plain detection has it.
    bool IsPlain() const;
    // Only the flood limit differs from the plain detection (4-connected, nothing else on).
    bool OnlyFloodLimit() const;
    // Values a hand-edited file or a console assignment can leave out of range are put
    // back to a sane value; the returned lines say what was changed (empty: nothing).
    std::vector<std::string> Sanitize();
    // "fill_holes, split_touching (depth 1), ..." or "none": the options in force.
    std::string Describe() const;

    bool operator==(const TSegmentOptions&) const = default;

    // Section KERNEL, keys FillHoles, SplitTouching, SplitDepth, ExcludeEdge, FloodLimit and
    // Connectivity; missing or unreadable keys keep the values already here. Save writes
    // the keys that differ from their defaults or are in the file already.
    void Load(const TProfileFile& ini);
    bool Save(TProfileFile& ini) const;
};
