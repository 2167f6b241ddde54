#pragma once
// The physical size of one pixel as image files record it, from the texts and numbers the
// readers take out of a file. Pure functions: they never fail. A missing, unknown or
// nonsensical value gives no size (std::nullopt) and the image still reads, uncalibrated.
//
// Rules, for every source:
// - Both axes must be found. Each size must be finite and within [MinPixelMetres,
//   MaxPixelMetres]; anything else (0, negative, NaN, infinite, absurd) gives no size.
// - The 1200 dpi rule: a resolution of 1200 pixels per inch or less in either axis is the
//   default of a document or a screen, not a microscope's calibration, and gives no size.
//   It applies to resolutions in document units: TIFF resolution tags (inch, centimetre),
//   PNG pHYs (metre), and ImageJ descriptions whose unit is inch or cm (what ImageJ writes
//   back for a scanned or screen image). A unit of microscopy (µm, nm, ...) named in an
//   ImageJ or OME description is an explicit calibration and is kept as it is.
//
// OME-TIFF: an ImageDescription holding OME-XML (its first non-blank character is '<').
//   The Pixels element's PhysicalSizeX and PhysicalSizeY, in PhysicalSizeXUnit and
//   PhysicalSizeYUnit (µm when absent; an unknown unit gives no size). When the description
//   holds several Pixels elements (several images in one file) that do not all give the same
//   size, none is taken: which page belongs to which image is not followed here. A small
//   strict scan of tags and quoted attributes (comments, CDATA, processing instructions and
//   declarations skipped); a malformed tag ends the scan with no size.
// ImageJ: an ImageDescription starting "ImageJ=", lines "key=value". "unit=" names the unit
//   of both axes ("yunit=", when present, of y); the XResolution and YResolution tags of the
//   file's first directory are pixels per that unit, so a pixel is unit / resolution.
//   ResolutionUnit is ignored, as ImageJ does. No unit, "pixel" or an unknown one: no size.
// TIFF resolution tags: XResolution and YResolution in pixels per ResolutionUnit, which must
//   be 2 (inch) or 3 (centimetre); 1 (no unit) or absent gives no size.
// PNG pHYs: pixels per unit with unit 1 (metre); unit 0 (aspect ratio only) gives no size.
// Precedence in a TIFF: OME, then ImageJ, then the resolution tags of the page read; a source
// that gives no size gives way to the next.
//
// Descriptions are scanned over their first MaxDescriptionScan bytes only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ImageFile.h"

namespace imagefile {

inline constexpr std::size_t MaxDescriptionScan = std::size_t(16) << 20;
inline constexpr double MinPixelMetres = 1e-12;
inline constexpr double MaxPixelMetres = 1.0;

// Metres in one of the length units the files name: m, cm, mm, µm (also "um", "micron",
// the micro sign as UTF-8, Latin-1, Greek mu, ImageJ's "\u00B5" escape or an XML character
// reference), nm, pm, Å, inch ("in"), and their spelled-out names. 0 for anything else
// ("pixel", an empty text, an unknown name). Blanks around the name are ignored.
double LengthUnitMetres(std::string_view unit);

// The pixel size of an OME-XML description (see above); nullopt when it is not OME-XML or
// gives no size.
std::optional<TPixelSize> OmePixelSize(std::string_view description);

// The pixel size of an ImageJ description with the resolution tags of the first directory
// (pixels per the description's unit; 0 when absent).
std::optional<TPixelSize> ImageJPixelSize(std::string_view description, double xResolution, double yResolution);

// The resolution tags of a TIFF directory; 0 for an absent tag.
struct TTiffResolution {
    double X = 0.0;
    double Y = 0.0;
    int Unit = 0;  // ResolutionUnit: 1 none, 2 inch, 3 centimetre; 0 absent
};

std::optional<TPixelSize> TiffResolutionPixelSize(const TTiffResolution& resolution);

// The size a PNG's pHYs chunk records (unit 1: pixels per metre).
std::optional<TPixelSize> PngPhysPixelSize(std::uint32_t xPerUnit, std::uint32_t yPerUnit, int unit);

// A TIFF's pixel size by the precedence above: the description and resolution tags of the
// first directory (OME, ImageJ), then the resolution tags of the page read.
std::optional<TPixelSize> TiffPixelSize(std::string_view firstDescription, const TTiffResolution& firstResolution,
                                        const TTiffResolution& pageResolution);

}  // namespace imagefile
