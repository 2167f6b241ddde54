#pragma once
// The OpenCV baseline's radius pass, shared by the kernel benchmark and the whole-process
// peer: the largest squared distance of a pixel from its component's centroid, per label
// of connectedComponentsWithStats (label 0, the background, stays 0).
#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

inline void FarthestSquared(const cv::Mat& labels, const cv::Mat& centroids, int count, std::vector<double>& r2) {
    r2.assign(static_cast<std::size_t>(count), 0.0);
    const double* centre = centroids.ptr<double>(0);  // x, y per label
    double* far = r2.data();
    for (int y = 0; y < labels.rows; ++y) {
        const std::int32_t* row = labels.ptr<std::int32_t>(y);
        for (int x = 0; x < labels.cols; ++x) {
            const std::int32_t l = row[x];
            if (l == 0) continue;
            // centroids holds pixel-index means; pixel centres are half a pixel further.
            const double dx = x - centre[2 * l], dy = y - centre[2 * l + 1];
            const double q = dx * dx + dy * dy;
            if (q > far[l]) far[l] = q;
        }
    }
}
