#pragma once
// The feature outlines over the document's picture: the kernel's own feature drawing,
// made on a copy of the gray zoomed picture, so that the document shows the traced
// contours (and numbers) exactly where the screen shows them.
#include <QImage>

class TKernel;
struct TGrayBitmap;

// True when the screen draws traced contours (outlines shown, contours chosen and made for
// the present features): only then does the document's picture carry them, otherwise it
// stays the plain gray picture.
bool DocumentShowsContours(const TKernel& kernel);

// The gray zoomed picture as RGB with the kernel's feature drawing over it (no selection
// highlight: a document has no selection). The results must be current (the filters use
// the largest radius of the last results pass).
QImage PictureWithContours(TKernel& kernel, const TGrayBitmap& zoomed);
