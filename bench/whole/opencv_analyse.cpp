// The peer of the whole-process benchmark: what `morvex-cli analyse IMAGE --band LO,HI --json`
// computes, done the usual way with OpenCV on one thread: read the file, the band mask,
// 4-connected components with their statistics, and the largest distance of a pixel centre
// from each component's centre. Prints the component count and a checksum of the radii so
// that no step can be optimised away.
//   morvex-opencv-peer IMAGE LO HI
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OpenCvRadii.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE LO HI\n", argv[0]);
        return 2;
    }
    cv::setNumThreads(1);
    const cv::Mat gray = cv::imread(argv[1], cv::IMREAD_GRAYSCALE);
    if (gray.empty()) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    cv::Mat mask, labels, stats, centroids;
    cv::inRange(gray, cv::Scalar(std::atoi(argv[2])), cv::Scalar(std::atoi(argv[3])), mask);
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 4, CV_32S);
    std::vector<double> r2;
    FarthestSquared(labels, centroids, count, r2);
    double sum = 0.0;
    for (int l = 1; l < count; ++l) sum += std::sqrt(r2[static_cast<std::size_t>(l)]);
    std::printf("{\"components\":%d,\"radius_sum\":%.6f}\n", count - 1, sum);
    return 0;
}
