/*
 * Draws a chart view's chart as a white-backed bitmap, an SVG or a one-page PDF, always at
 * ChartPictureSize. Each form goes through RenderChart, which lays the chart out at the picture's
 * size for the drawing and then restores it. The results feed two paths: clipboard data with
 * several formats at once, and file saving, where the bytes are made first and written through
 * QSaveFile only once they exist.
 */
#include "ui/ChartPicture.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "export/DistributionChart.h"

namespace {

// Draws the chart into target at target's size: the chart is laid out at that size (axes,
// labels and marks placed for it, not stretched), drawn, and given back its place in the
// view before anything is shown again.
void RenderChart(QChartView& view, QPainter& painter, const QRectF& target) {
    // Filled first, so the target is white even when there is no chart or scene and nothing else
    // is drawn.
    painter.fillRect(target, Qt::white);
    QChart* chart = view.chart();
    if (!chart || !view.scene()) return;
    const QRectF shown = chart->geometry();
    // Keeps the chart's top-left, so the scene area rendered is exactly where the resized chart
    // now sits.
    const QRectF drawn(shown.topLeft(), target.size());
    chart->setGeometry(drawn);
    // Lays the axes and labels out now rather than later, so render sees the new size. The
    // geometry change also fires geometryChanged, which TChartSeries uses to choose the bottom
    // axis's ticks again for this width.
    if (chart->layout()) chart->layout()->activate();
    // Source and target have the same size, so nothing is scaled.
    view.scene()->render(&painter, target, drawn, Qt::IgnoreAspectRatio);
    chart->setGeometry(shown);
    if (chart->layout()) chart->layout()->activate();
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // An empty result means the encoding failed; SaveChartFile reports that as a drawing error.
    return writer.write(image) ? bytes : QByteArray();
}

}  // namespace

QImage ChartBitmap(QChartView& view) {
    QImage image(ChartPictureSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RenderChart(view, painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    return image;
}

QByteArray ChartSvg(QChartView& view) {
    return SvgPicture(ChartPictureSize,
                      [&](QPainter& painter, const QRectF& area) { RenderChart(view, painter, area); });
}

QByteArray ChartPdf(QChartView& view) {
    const QSize size = ChartPictureSize;
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 96 dots per inch, one painter unit is one picture pixel. The page is 800×500 × 72/96 =
    // 600×375 points.
    writer.setResolution(96);
    // One page the size of the chart (96 pixels to the inch), without margins.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(size) * 72.0 / 96.0, QPageSize::Point), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    RenderChart(view, painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Ending the painter finishes the PDF document in the buffer before the bytes are returned.
    painter.end();
    return pdf;
}

QMimeData* ChartBitmapData(QChartView& view) {
    // The caller owns the returned object.
    auto* data = new QMimeData;
    data->setImageData(ChartBitmap(view));
    return data;
}

QMimeData* ChartVectorData(QChartView& view) {
    auto* data = new QMimeData;
    // One bitmap serves both the PNG bytes and the image data, so the chart is drawn twice here,
    // not three times.
    const QImage image = ChartBitmap(view);
    data->setData(QStringLiteral("image/svg+xml"), ChartSvg(view));
    data->setData(QStringLiteral("image/png"), Encoded(image, "png"));
    data->setImageData(image);
    return data;
}

QStringList ChartFileFilters() {
    return {QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("SVG (*.svg)"), QStringLiteral("PNG (*.png)"),
            QStringLiteral("PDF (*.pdf)")};
}

QString ChartFileExtension(TChartFormat format) {
    switch (format) {
    case TChartFormat::Bitmap: return QStringLiteral(".bmp");
    case TChartFormat::Svg: return QStringLiteral(".svg");
    case TChartFormat::Png: return QStringLiteral(".png");
    case TChartFormat::Pdf: return QStringLiteral(".pdf");
    }
    // Reached only for a value outside the enum.
    return {};
}

QString WithChartExtension(const QString& path, TChartFormat format) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    QString stem = path;
    // Removes the suffix and its dot: "a/b.tar.gz" becomes "a/b.tar.svg", while "chart" becomes
    // "chart.svg".
    if (!suffix.isEmpty()) stem.chop(suffix.size() + 1);
    return stem + ChartFileExtension(format);
}

QString SaveChartFile(QChartView& view, const QString& path, TChartFormat format) {
    QByteArray bytes;
    switch (format) {
    case TChartFormat::Bitmap: bytes = Encoded(ChartBitmap(view), "bmp"); break;
    case TChartFormat::Png: bytes = Encoded(ChartBitmap(view), "png"); break;
    case TChartFormat::Svg: bytes = ChartSvg(view); break;
    case TChartFormat::Pdf: bytes = ChartPdf(view); break;
    }
    // Also covers a format matched by no case, which leaves bytes empty.
    if (bytes.isEmpty()) return QStringLiteral("Cannot draw the chart for %1").arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("Cannot create %1: %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting, which could replace the error text.
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Cannot write %1: %2").arg(path, reason);
    }
    if (!file.commit()) return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return {};
}
