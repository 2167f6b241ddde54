#include "export/ReportDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include <zlib.h>

#include "kernel/xKernel.h"
#include "picture/xBitmap.h"
#include "picture/xPicture.h"
#include "settings/xParams.h"
#include "settings/xScale.h"
#include "export/ColorValues.h"
#include "export/DistributionChart.h"
#include "export/PictureOverlay.h"

namespace {

const QString DocumentFont = QStringLiteral("Courier New");
const char* const ChartTitles[3] = {" Radius distribution", " Distance distribution", " Area distribution"};

// Courier New, 10 pt.
void SetDocumentFont(QTextCharFormat& f) {
    f.setFontFamilies({DocumentFont});
    // Qt's OpenDocument writer writes a span's font family only when this older property
    // is present too; without it every span reads "Sans".
    f.setProperty(QTextFormat::OldFontFamily, DocumentFont);
    f.setFontPointSize(10);
}

QTextCharFormat TextFormat(bool bold) {
    QTextCharFormat f;
    SetDocumentFont(f);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// ---- PNG pictures, written fast ----

void PutBig32(QByteArray& out, std::uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void PutChunk(QByteArray& out, const char* type, const QByteArray& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.constData() + start);
    PutBig32(out, static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes, static_cast<z_size_t>(out.size() - start))));
}

// Rows y0 .. y1 - 1 with the "sub" filter (each byte less the one left of it), deflated as
// a raw stream at the fastest level with runs as the only matches: on a micrograph's noise
// that compresses as well as a full search, at more than twice the speed. Not the last part:
// ends on a byte boundary (sync flush) so that the next part's blocks can follow; the last
// part: the final block. adler: the Adler-32 of the filtered bytes.
struct TDeflatedRows {
    QByteArray Data;
    uLong Adler = 1;
    std::size_t Length = 0;
    bool Failed = false;
};

TDeflatedRows DeflateRows(const TGrayBitmap& picture, std::int32_t y0, std::int32_t y1, bool last) {
    TDeflatedRows out;
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        out.Failed = true;
        return out;
    }
    const auto w = static_cast<std::size_t>(picture.Width);
    std::vector<unsigned char> row(w + 1);
    std::vector<unsigned char> buffer(1 << 16);
    for (std::int32_t y = y0; y < y1 && !out.Failed; ++y) {
        const std::uint8_t* cur = picture.Row(y);
        row[0] = 1;  // sub
        row[1] = cur[0];
        for (std::size_t x = 1; x < w; ++x) row[x + 1] = static_cast<unsigned char>(cur[x] - cur[x - 1]);
        out.Adler = adler32_z(out.Adler, row.data(), row.size());
        out.Length += row.size();
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            const int r = deflate(&z, flush);
            if (r == Z_STREAM_ERROR) out.Failed = true;
            out.Data.append(reinterpret_cast<const char*>(buffer.data()),
                            static_cast<qsizetype>(buffer.size() - z.avail_out));
        } while (!out.Failed && z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// The PNG file (8-bit gray) of a gray picture, exactly its pixels. Large pictures are
// deflated in two parts side by side, joined into one stream (each part starts afresh, so
// neither needs the other's data).
QByteArray GrayPng(const TGrayBitmap& picture) {
    const std::int32_t h = picture.Height;
    const int parts = static_cast<std::int64_t>(picture.Width) * h >= (1 << 20) && h >= 2 ? 2 : 1;
    std::vector<TDeflatedRows> deflated(static_cast<std::size_t>(parts));
    auto part = [&](int k) {
        const std::int32_t y0 = static_cast<std::int32_t>(static_cast<std::int64_t>(h) * k / parts);
        const std::int32_t y1 = static_cast<std::int32_t>(static_cast<std::int64_t>(h) * (k + 1) / parts);
        deflated[static_cast<std::size_t>(k)] = DeflateRows(picture, y0, y1, k + 1 == parts);
    };
    if (parts == 2) {
        std::thread other(part, 1);
        part(0);
        other.join();
    } else {
        part(0);
    }
    QByteArray stream("\x78\x01", 2);  // zlib header: deflate, 32 kB window, fastest level
    uLong adler = 1;
    for (const TDeflatedRows& d : deflated) {
        if (d.Failed) return {};
        stream.append(d.Data);
        adler = adler32_combine(adler, d.Adler, static_cast<z_off_t>(d.Length));
    }
    PutBig32(stream, static_cast<std::uint32_t>(adler));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    PutBig32(header, static_cast<std::uint32_t>(picture.Width));
    PutBig32(header, static_cast<std::uint32_t>(h));
    header.append("\x08\x00\x00\x00\x00", 5);  // 8 bits, gray, deflate, filters, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", stream);
    PutChunk(png, "IEND", QByteArray());
    return png;
}

// ---- the pictures' bytes in the written file ----
//
// Qt's writer deflates every file it puts into the document, PNG pictures too, which are
// compressed already: for a large picture that costs more than making the PNG. So the PNG
// pictures go to the writer as tiny stand-ins, and their own bytes replace the stand-ins'
// afterwards, stored as they are.

std::uint16_t Get16(const QByteArray& b, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t Get32(const QByteArray& b, qsizetype at) {
    return static_cast<std::uint32_t>(Get16(b, at)) | static_cast<std::uint32_t>(Get16(b, at + 2)) << 16;
}
void Set16(QByteArray& b, qsizetype at, std::uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void Set32(QByteArray& b, qsizetype at, std::uint32_t v) {
    Set16(b, at, v & 0xFFFF);
    Set16(b, at + 2, v >> 16);
}

std::uint32_t Crc(const QByteArray& b) {
    return static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(b.constData()),
                                              static_cast<z_size_t>(b.size())));
}

// A PNG of one gray pixel that carries n in a text chunk: unlike any picture of ours.
QByteArray StandIn(int n) {
    TGrayBitmap one(1, 1);
    QByteArray png = GrayPng(one);
    const QByteArray end = png.right(12);  // IEND
    png.chop(12);
    PutChunk(png, "tEXt", QByteArrayLiteral("Comment") + '\0' + "morvex stand-in " + QByteArray::number(n));
    return png + end;
}

// zip with every entry whose content is a stand-in (known by its CRC and size) holding the
// stand-in's real bytes instead, stored. Empty when zip is not as expected.
QByteArray ReplaceStandIns(const QByteArray& zip, const std::vector<std::pair<QByteArray, QByteArray>>& standIns) {
    // The end of the central directory: its signature within the last 64 kB + 22 bytes.
    qsizetype end = -1;
    for (qsizetype at = zip.size() - 22; at >= 0 && at >= zip.size() - 22 - 65535; --at)
        if (Get32(zip, at) == 0x06054b50u) {
            end = at;
            break;
        }
    if (end < 0) return {};
    const std::uint32_t entries = Get16(zip, end + 10);
    const qsizetype dirSize = Get32(zip, end + 12), dirStart = Get32(zip, end + 16);
    if (dirStart + dirSize > end) return {};

    struct TEntry { qsizetype Dir, DirLength, Local; const QByteArray* Real; };
    std::vector<TEntry> list;
    for (qsizetype at = dirStart; list.size() < entries;) {
        if (at + 46 > end || Get32(zip, at) != 0x02014b50u) return {};
        const qsizetype length = 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
        const std::uint32_t crc = Get32(zip, at + 16), size = Get32(zip, at + 24);
        const QByteArray* real = nullptr;
        for (const auto& [standIn, bytes] : standIns)
            if (static_cast<std::uint32_t>(standIn.size()) == size && Crc(standIn) == crc) real = &bytes;
        list.push_back({at, length, static_cast<qsizetype>(Get32(zip, at + 42)), real});
        at += length;
    }
    // Each entry's local part runs to the next one's (or to the directory).
    std::vector<qsizetype> localEnd(list.size(), dirStart);
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = 0; j < list.size(); ++j)
            if (list[j].Local > list[i].Local && list[j].Local < localEnd[i]) localEnd[i] = list[j].Local;

    QByteArray out;
    qsizetype total = zip.size();
    for (const TEntry& e : list)
        if (e.Real) total += e.Real->size();
    out.reserve(total);
    QByteArray dir;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TEntry& e = list[i];
        QByteArray d = zip.mid(e.Dir, e.DirLength);
        const auto offset = static_cast<std::uint32_t>(out.size());
        if (!e.Real) {
            out.append(zip.constData() + e.Local, localEnd[i] - e.Local);
        } else {
            if (e.Local + 30 > zip.size() || Get32(zip, e.Local) != 0x04034b50u) return {};
            const std::uint16_t nameLength = Get16(zip, e.Local + 26);
            QByteArray local = zip.mid(e.Local, 30 + nameLength);
            const std::uint32_t crc = Crc(*e.Real), size = static_cast<std::uint32_t>(e.Real->size());
            Set16(local, 6, Get16(local, 6) & ~0x0008u);  // sizes in this header, no descriptor after
            Set16(local, 8, 0);                             // stored
            Set32(local, 14, crc);
            Set32(local, 18, size);
            Set32(local, 22, size);
            Set16(local, 28, 0);  // no extra field
            out.append(local);
            out.append(*e.Real);
            Set16(d, 8, Get16(d, 8) & ~0x0008u);
            Set16(d, 10, 0);
            Set32(d, 16, crc);
            Set32(d, 20, size);
            Set32(d, 24, size);
        }
        Set32(d, 42, offset);
        dir.append(d);
    }
    QByteArray tail = zip.mid(end);
    Set32(tail, 12, static_cast<std::uint32_t>(dir.size()));
    Set32(tail, 16, static_cast<std::uint32_t>(out.size()));
    out.append(dir);
    out.append(tail);
    return out;
}

// The report's lines that show a result with its unit, up to the value.
const char* const UnitLines[] = {" Radius        : ", " Distance      : ", " Zone Area     : ", " Filled Area   : "};

// text with the unit's words ("um", "um^2") after the line's key in their readable forms.
// Only whole words are replaced, so a number can never be touched.
std::string ReadableLine(const std::string& text, const std::string& unit) {
    const char* const* key = std::find_if(std::begin(UnitLines), std::end(UnitLines),
                                          [&](const char* k) { return text.rfind(k, 0) == 0; });
    if (unit.empty() || key == std::end(UnitLines)) return text;
    const std::size_t keyLength = std::strlen(*key);
    std::string out = text.substr(0, keyLength);
    std::size_t i = keyLength;
    while (i < text.size()) {
        if (text[i] == ' ') {
            out += ' ';
            ++i;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', i), text.size());
        const std::string word = text.substr(i, end - i);
        out += word == unit ? ReadableUnit(unit) : word == unit + "^2" ? ReadableUnit(unit, 2) : word;
        i = end;
    }
    return out;
}

// size scaled down, keeping its proportions, to fit box (never up).
QSize FitInto(QSize size, QSize box) {
    if (size.width() <= box.width() && size.height() <= box.height()) return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

}  // namespace

// ---- TSeriesTee ----

void TSeriesTee::Clear() {
    Data.Clear();
    Target.Clear();
}

void TSeriesTee::SetAreaColor(std::int32_t color) {
    Data.SetAreaColor(color);
    Target.SetAreaColor(color);
}

void TSeriesTee::AddPoint(double x, double y) {
    Data.AddPoint(x, y);
    Target.AddPoint(x, y);
}

// ---- TReportDocument ----

TReportDocument::TReportDocument(const TPic& picture, const TParams& params,
                                 std::array<const TSeriesData*, 3> charts, std::string unit)
    : Picture(picture), Params(params), Charts(charts), Unit(std::move(unit)), Doc(std::make_unique<QTextDocument>()),
      Plain(TextFormat(false)), Bold(TextFormat(true)) {
    QFont font(DocumentFont);
    font.setPointSize(10);
    Doc->setDefaultFont(font);
    Cursor = QTextCursor(Doc.get());
    Cursor.setBlockFormat(PlainBlock);
    Cursor.setBlockCharFormat(Plain);
    Cursor.setCharFormat(Plain);
}

TReportDocument::~TReportDocument() = default;

std::unique_ptr<QTextDocument> TReportDocument::Release() {
    Cursor = QTextCursor();
    return std::move(Doc);
}

void TReportDocument::LineEnd(const QTextCharFormat& format) {
    // Every new paragraph gets the plain block format explicitly: a block inserted without
    // one copies the current block's, and a page break would repeat before every line.
    Cursor.insertBlock(PlainBlock, format);
}

void TReportDocument::ReportLine(const std::string& text, bool header) {
    const QTextCharFormat& format = header ? Bold : Plain;
    Cursor.movePosition(QTextCursor::End);
    if (!text.empty()) Cursor.insertText(QString::fromStdString(ReadableLine(text, Unit)), format);
    LineEnd(format);
    if (header) LineEnd(format);
}

void TReportDocument::PageBreak() {
    Cursor.movePosition(QTextCursor::End);
    QTextBlockFormat broken = PlainBlock;
    broken.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (Cursor.block().length() <= 1)
        Cursor.setBlockFormat(broken);  // an empty paragraph: it starts the new page
    else
        Cursor.insertBlock(broken, Plain);  // after a picture: the next paragraph does
}

void TReportDocument::InsertPicture(const QString& name, const QSize& shown) {
    QTextImageFormat image;
    SetDocumentFont(image);  // the picture's paragraph keeps the document's font
    image.setName(name);
    image.setWidth(shown.width());
    image.setHeight(shown.height());
    Cursor.movePosition(QTextCursor::End);
    Cursor.insertImage(image);
    ++Pictures;
}

void TReportDocument::ImageSection() {
    if (!Params.Flags[4]) return;
    ReportLine(" Image", true);
    // The picture's gray zoomed image, as it is before band colouring and overlays.
    const TGrayBitmap* zoomed = Picture.Zoomed();
    if (!zoomed || zoomed->Width <= 0 || zoomed->Height <= 0) return;
    const QString name = QStringLiteral("morvex-picture-%1.png").arg(Pictures + 1);
    if (DecoratePicture) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        DecoratePicture(*zoomed).save(&buffer, "PNG");
        Doc->addResource(QTextDocument::ImageResource, QUrl(name), png);
    } else {
        Doc->addResource(QTextDocument::ImageResource, QUrl(name), GrayPng(*zoomed));
    }
    InsertPicture(name, FitInto(QSize(zoomed->Width, zoomed->Height), PictureBox));
}

void TReportDocument::GraphSections() {
    if (!Params.Flags[3]) return;
    PageBreak();
    const TDistribution kinds[3] = {TDistribution::Radius, TDistribution::Distance, TDistribution::Area};
    for (int i = 0; i < 3; ++i) {
        ReportLine(ChartTitles[i], true);
        TDistributionChart chart;
        chart.XTitle = DistributionXTitle(kinds[i], Unit);
        chart.YTitle = DistributionYTitle();
        if (Charts[i]) {
            chart.Points = Charts[i]->Points;
            chart.AreaColor = ColorValue::Resolve(Charts[i]->AreaColor);
        }
        // Kept as SVG: the writer stores SVG data as it is, so the chart stays a vector picture.
        const QString name = QStringLiteral("morvex-chart-%1.svg").arg(i + 1);
        Doc->addResource(QTextDocument::ImageResource, QUrl(name), DistributionChartSvg(chart, ChartSize));
        InsertPicture(name, ChartSize);
        ReportLine("", false);
        ReportLine("", false);
    }
}

// ---- building and writing ----

std::unique_ptr<QTextDocument> BuildExportDocument(TKernel& kernel, ISeries& radius, ISeries& distance,
                                                   ISeries& area) {
    TSeriesTee r(radius), d(distance), a(area);
    TReportDocument document(*kernel.Picture, kernel.Params, {&r.Data, &d.Data, &a.Data},
                             kernel.Scale->DimsName(true));
    if (DocumentShowsContours(kernel))
        document.DecoratePicture = [&kernel](const TGrayBitmap& zoomed) { return PictureWithContours(kernel, zoomed); };
    TReport report(kernel, r, d, a);
    report.ExportDocument(document);
    return document.Release();
}

QByteArray OpenDocumentBytes(QTextDocument& document, QString* error) {
    // PNG pictures (given as their file's bytes) go to the writer as stand-ins; the document
    // gets its own resources back however the writing ends.
    std::vector<std::pair<QUrl, QByteArray>> pictures;
    std::vector<std::pair<QByteArray, QByteArray>> standIns;  // stand-in, real bytes
    qsizetype pictureBytes = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QUrl url(format.toImageFormat().name());
            const QVariant v = document.resource(QTextDocument::ImageResource, url);
            if (v.userType() != QMetaType::QByteArray) continue;
            const QByteArray bytes = v.toByteArray();
            if (!bytes.startsWith("\x89PNG\r\n\x1a\n")) continue;
            if (std::any_of(pictures.begin(), pictures.end(), [&](const auto& p) { return p.first == url; })) continue;
            pictures.emplace_back(url, bytes);
            standIns.emplace_back(StandIn(static_cast<int>(standIns.size()) + 1), bytes);
            pictureBytes += bytes.size();
        }
    // Without the zip format's 64-bit extensions, a file stays under 4 GB: larger pictures
    // go through the writer as they are.
    if (pictureBytes >= (qsizetype{1} << 31)) {
        pictures.clear();
        standIns.clear();
    }
    for (std::size_t i = 0; i < pictures.size(); ++i)
        document.addResource(QTextDocument::ImageResource, pictures[i].first, standIns[i].first);

    // Written to memory first: the writer closes the device it is given, which a file that
    // must be committed as a whole does not allow.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, QByteArrayLiteral("odf"));
    const bool written = writer.write(&document);
    for (const auto& [url, real] : pictures) document.addResource(QTextDocument::ImageResource, url, real);
    if (!written || bytes.isEmpty()) {
        if (error) *error = QStringLiteral("the document could not be written");
        return {};
    }
    if (standIns.empty()) return bytes;
    QByteArray joined = ReplaceStandIns(bytes, standIns);
    if (!joined.isEmpty()) return joined;
    // A file not laid out as expected: the writer does it all, slower but whole.
    QByteArray whole;
    QBuffer again(&whole);
    again.open(QIODevice::WriteOnly);
    QTextDocumentWriter plain(&again, QByteArrayLiteral("odf"));
    if (!plain.write(&document) || whole.isEmpty()) {
        if (error) *error = QStringLiteral("the document could not be written");
        return {};
    }
    return whole;
}

QString SaveOpenDocument(QTextDocument& document, const QString& path) {
    QString error;
    const QByteArray bytes = OpenDocumentBytes(document, &error);
    if (bytes.isEmpty()) return QStringLiteral("cannot write %1: %2").arg(path, error);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, reason);
    }
    if (!file.commit()) return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

QString WriteNewOpenDocument(QTextDocument& document, const QString& folder, const QString& base, QString* error) {
    QString failure;
    const QByteArray bytes = OpenDocumentBytes(document, &failure);
    if (bytes.isEmpty()) {
        if (error) *error = failure;
        return {};
    }
    const QDir dir(folder);
    const QString stem = base.isEmpty() ? QStringLiteral("Untitled") : base;
    for (int n = 1; n < 10000; ++n) {
        const QString path = dir.absoluteFilePath(n == 1 ? stem + QStringLiteral(".odt")
                                                         : QStringLiteral("%1-%2.odt").arg(stem).arg(n));
        QFile file(path);
        // NewOnly: created here and now, never an existing file or a link planted under the name.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
            if (error) *error = QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
            return {};
        }
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        const QString reason = file.errorString();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) {
            file.remove();
            if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
            return {};
        }
        return path;
    }
    if (error) *error = QStringLiteral("no free document name for %1 in %2").arg(stem, folder);
    return {};
}
