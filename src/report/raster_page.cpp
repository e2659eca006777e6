/*
 * Draws report pages into a fixed-size RGB QImage with Qt and encodes the result as JPEG for the
 * PDF writer. load_font_faces picks a regular and a bold family from a list of font file patterns,
 * and RasterPage uses those families for every string it draws, keeping Qt's default font when a
 * family is empty. Each drawing method opens its own QPainter on the image, so no painter stays
 * active between calls and jpeg can run at any point. text also records each string with its box
 * in strings_.
 */
#include "report/raster_page.h"

#include "report/pdf_container.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <stdexcept>

namespace twk::report {

namespace {

QColor qcolour(Rgb colour) {
    return QColor(colour.r, colour.g, colour.b);
}

QFont font_of(const FontFaces& faces, int size, bool bold) {
    QFont font;
    const QString& family = bold ? faces.bold : faces.regular;
    // An empty family leaves Qt's default font, so pages still render when no font file loaded.
    if (!family.isEmpty()) font.setFamily(family);
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

QString family_from(const std::string& path) {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    // A missing or unreadable font file gives a negative id; the empty family returned lets the
    // caller try the next file.
    if (id < 0) return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
}

std::string filled(const FontFile& file, bool bold) {
    std::string path = file.pattern;
    const size_t slot = path.find("%s");
    // Only the first "%s" is replaced: "DejaVuSans%s.ttf" becomes "DejaVuSans-Bold.ttf" for bold
    // and "DejaVuSans.ttf" for regular.
    if (slot != std::string::npos) path.replace(slot, 2, bold ? file.bold : file.regular);
    return path;
}

} // namespace

const std::vector<FontFile>& report_font_files() {
    static const std::vector<FontFile> files = {
        {"/usr/share/fonts/dejavu-sans-fonts/DejaVuSans%s.ttf", "", "-Bold"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans%s.ttf", "", "-Bold"},
        {"C:/Windows/Fonts/%s", "arial.ttf", "arialbd.ttf"},
        {"/System/Library/Fonts/Supplemental/Arial%s.ttf", "", " Bold"},
    };
    return files;
}

FontFaces load_font_faces(const std::vector<FontFile>& files) {
    FontFaces faces;
    for (const FontFile& file : files) {
        // Each face keeps the first family that loads, so list order is preference order, and
        // regular and bold may come from different entries.
        if (faces.regular.isEmpty()) faces.regular = family_from(filled(file, false));
        if (faces.bold.isEmpty()) faces.bold = family_from(filled(file, true));
    }
    return faces;
}

RasterPage::RasterPage(FontFaces faces)
    : faces_(std::move(faces)), image_(PAGE_W, PAGE_H, QImage::Format_RGB888) {
    // A null image means the allocation failed; drawing on it would do nothing and give no error.
    if (image_.isNull()) throw std::runtime_error("no memory for a report page");
    image_.fill(qcolour(colour::BACKGROUND));
}

double RasterPage::text_width(std::string_view text, int size, bool bold) const {
    return QFontMetricsF(font_of(faces_, size, bold), &image_)
        .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

double RasterPage::text(double x, double y, std::string_view text, int size, Rgb colour, bool bold,
                        TextAnchor anchor) {
    const QFont font = font_of(faces_, size, bold);
    const QFontMetricsF metrics(font, &image_);
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const double width = metrics.horizontalAdvance(string);
    const double height = metrics.ascent() + metrics.descent();
    // left_ascender puts the text's left edge at x, and other anchors end the text at x.
    // right_middle centres it vertically on y, and other anchors take y as the top.
    const double left = anchor == TextAnchor::left_ascender ? x : x - width;
    const double top = anchor == TextAnchor::right_middle ? y - height / 2 : y;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(qcolour(colour));
    // drawText places text on a baseline, so top plus the ascent puts the top of the line box at
    // top.
    painter.drawText(QPointF(left, top + metrics.ascent()), string);
    strings_.push_back({std::string(text), left, top, left + width, top + height, colour, size, bold});
    // Returns the line height so callers can move down by it.
    return height;
}

void RasterPage::hairline(double y) {
    line(MARGIN, y, PAGE_W - MARGIN, y, colour::HAIRLINE, 2);
}

void RasterPage::line(double x1, double y1, double x2, double y2, Rgb colour, double width) {
    QPainter painter(&image_);
    // A flat cap stops the line at its end points instead of extending it by half the width.
    painter.setPen(QPen(qcolour(colour), width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void RasterPage::rectangle_outline(double x1, double y1, double x2, double y2, Rgb colour, double width) {
    QPainter painter(&image_);
    painter.setPen(QPen(qcolour(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)));
}

void RasterPage::disc(double cx, double cy, double radius, Rgb colour) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qcolour(colour));
    painter.drawEllipse(QPointF(cx, cy), radius, radius);
}

std::string RasterPage::jpeg() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Baseline JPEG at quality 88; the QBuffer collects the encoded bytes in memory.
    writer.setQuality(88);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image_))
        throw std::runtime_error("JPEG encoding failed: " + writer.errorString().toStdString());
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace twk::report
