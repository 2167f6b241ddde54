/*
 * Writes a gray TIFF through libtiff, one directory per TGrayPage. Each pixel's level comes from
 * the page's Gray callback.
 */
#pragma once
// A gray 8-bit TIFF of several pages for tests: each page its own size and content, an
// optional ImageDescription on the first page (an OME-XML or ImageJ header).
#include <tiffio.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct TGrayPage {
    int Width = 0;
    int Height = 0;
    // Called as Gray(x, y) once per pixel. The result is cast to unsigned char, so values outside
    // 0 to 255 wrap.
    std::function<int(int, int)> Gray;
};

inline void WriteGrayTiff(const std::string& path, const std::vector<TGrayPage>& pages,
                          const std::string& description = "") {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write " + path);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const TGrayPage& page = pages[p];
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.Width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.Height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // One strip holds the whole page.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.Height);
        // The page subfile type is set only when there is more than one page.
        if (pages.size() > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The description is written only into the first directory.
        if (p == 0 && !description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        std::vector<unsigned char> row(static_cast<std::size_t>(page.Width));
        for (int y = 0; y < page.Height; ++y) {
            for (int x = 0; x < page.Width; ++x) row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(page.Gray(x, y));
            // Rows are written in increasing y, and the return value is not checked.
            TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
        }
        // Ends this page's directory so the next page starts a new one.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}
