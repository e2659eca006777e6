/*
 * Draws the canvas's shapes, lines, arcs, text and images with a borrowed QPainter, and converts
 * between Bitmap and QImage. Each draw method turns a Shape or Stroke into Qt colours, brushes and
 * pens. Colours that are empty or do not parse mean that part is not drawn. Fonts with their
 * metrics, laid-out texts and small dot pictures are kept in process-wide caches built on first
 * use, so later redraws only look them up. Most methods wrap their pen and brush changes in save
 * and restore, but draw_text leaves its font and pen set on the painter.
 */
#include "ui/qt_canvas.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QStaticText>
#include <cmath>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace twk::ui {

QFont to_qfont(const Font& font) {
    QFont qfont(QString::fromStdString(font.family));
    // Points become pixels at 96/72, never below 1; for example 10 pt gives 13.33, rounded to 13
    // px, and a size of 0 gives 1 px.
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size * 96.0 / 72.0))));
    qfont.setBold(font.bold);
    return qfont;
}

QImage as_qimage(const Bitmap& bitmap) {
    // Opaque bitmaps are read as RGB32, so their alpha bytes are ignored; otherwise the
    // premultiplied flag picks between the two ARGB32 forms.
    const QImage::Format format = bitmap.opaque          ? QImage::Format_RGB32
                                  : bitmap.premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_ARGB32;
    // The QImage wraps the bitmap's own buffer with a stride of 4 bytes per pixel, so rows must be
    // packed 32-bit pixels with no padding.
    return QImage(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                  bitmap.width * 4, format);
}

Bitmap from_qimage(const QImage& image) {
    // Converting to straight-alpha ARGB32 first lets each scan line be copied as 32-bit words,
    // whatever the source format or premultiplication.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    Bitmap bitmap(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y));
        // Copying one row at a time through constScanLine does not rely on how many bytes Qt keeps
        // per line.
        std::copy(row, row + argb.width(),
                  bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(y) * argb.width());
    }
    return bitmap;
}

namespace {

// Fonts and their metrics are built once per (family, size, weight): a redraw asks for the
// same handful thousands of times.
struct FontEntry {
    QFont font;
    QFontMetricsF metrics;
};

// Returns a reference into a node-based map that is never erased from, so the reference stays
// valid after later insertions and rehashes.
const FontEntry& font_entry(const Font& font) {
    // Kept for the life of the process and never destroyed: fonts must not outlive the
    // application object that their destructors talk to.
    static auto& cache = *new std::unordered_map<std::string, FontEntry>();
    // The key joins family, size and weight with a 0x1f separator, so a family name cannot run
    // into the size digits.
    std::string key = font.family;
    key += '\x1f';
    key += std::to_string(font.size);
    key += font.bold ? 'b' : 'r';
    auto found = cache.find(key);
    if (found == cache.end()) {
        QFont qfont = to_qfont(font);
        // Only the first request for a key builds the QFont and its metrics; every later one
        // returns the same entry.
        found = cache.emplace(std::move(key), FontEntry{qfont, QFontMetricsF(qfont)}).first;
    }
    return found->second;
}

// Laid-out texts by font and text, the least recently used dropped beyond a bound: a redraw
// draws the same few hundred labels and numbers again, and shaping them anew each time was
// most of a frame's cost.
class TextLayouts {
public:
    // A prepared static text together with its pixel width from the font's metrics, which callers
    // use to place it.
    struct Entry {
        QStaticText text;
        double width = 0.0;
    };

    // Looks up or builds the laid-out text for this font and string. key_ is a reused buffer, so a
    // hit allocates nothing. On a hit the node moves to the back of the list. On a miss the text
    // is shaped, prepared, appended and indexed, and the oldest entries are dropped above
    // CAPACITY. The returned reference lasts only until a later call evicts it, so callers use it
    // at once.
    const Entry& get(const Font& font, const FontEntry& metrics, std::string_view text) {
        key_.clear();
        key_ += font.family;
        key_ += '\x1f';
        key_ += std::to_string(font.size);
        key_ += font.bold ? 'b' : 'r';
        key_ += '\x1f';
        key_.append(text);
        if (const auto found = index_.find(std::string_view(key_)); found != index_.end()) {
            // splice relinks the node without copying it, so iterators in index_ and the
            // string_view keys that point into the node's string stay valid.
            entries_.splice(entries_.end(), entries_, found->second);
            return found->second->second;
        }
        const QString label = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        Entry entry{QStaticText(label), metrics.metrics.horizontalAdvance(label)};
        entry.text.setTextFormat(Qt::PlainText);
        entry.text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Preparing with the identity transform and the cached font does the layout here rather
        // than on the first drawStaticText.
        entry.text.prepare(QTransform(), metrics.font);
        // The key is copied into the list node, and the index views that copy rather than key_,
        // which the next call overwrites.
        entries_.emplace_back(key_, std::move(entry));
        auto last = std::prev(entries_.end());
        index_.emplace(std::string_view(last->first), last);
        while (entries_.size() > CAPACITY) {
            // The index entry is removed before pop_front, while the string its key views still
            // exists.
            index_.erase(std::string_view(entries_.front().first));
            entries_.pop_front();
        }
        return last->second;
    }

private:
    // At most 4096 distinct font-and-text pairs are kept; one insertion over the bound evicts
    // exactly one entry.
    static constexpr size_t CAPACITY = 4096;
    using Item = std::pair<std::string, Entry>;
    std::list<Item> entries_; // most recent at the back
    // Keys are views into the strings held by entries_ nodes, which std::list never moves.
    std::unordered_map<std::string_view, std::list<Item>::iterator> index_;
    std::string key_;
};

TextLayouts& text_layouts() {
    // Like the fonts, kept for the life of the process.
    static auto& layouts = *new TextLayouts();
    return layouts;
}

// Returns nullopt for an empty or unparseable colour; callers take that as "draw nothing for this
// part". The parsed value goes to fromRgba, so it is read as 0xAARRGGBB.
std::optional<QColor> to_qcolor(const std::string& color) {
    if (color.empty()) return std::nullopt;
    const auto argb = parse_color(color);
    if (!argb) return std::nullopt;
    return QColor::fromRgba(*argb);
}

// Each of the four stipple levels maps to a Qt dense pattern; none, and any value not listed,
// gives a solid brush.
Qt::BrushStyle brush_style(Stipple stipple) {
    switch (stipple) {
    case Stipple::gray75:
        return Qt::Dense3Pattern;
    case Stipple::gray50:
        return Qt::Dense4Pattern;
    case Stipple::gray25:
        return Qt::Dense5Pattern;
    case Stipple::gray12:
        return Qt::Dense6Pattern;
    case Stipple::none:
        break;
    }
    return Qt::SolidPattern;
}

QPen make_pen(const QColor& color, double width, const std::vector<double>& dash, bool round_cap) {
    // Negative widths are clamped to 0.
    QPen pen(color, std::max(0.0, width));
    pen.setCapStyle(round_cap ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (!dash.empty()) {
        // Qt measures dashes in pen widths; ours are pixels.
        QList<qreal> pattern;
        // Each dash length is divided by the pen width, but never by less than 1. For example,
        // width 2 and dash {6, 4} become {3, 2} in Qt's units.
        const double unit = std::max(1.0, width);
        for (double length : dash)
            pattern.append(std::max(0.1, length / unit));
        // Qt wants dash and gap pairs, so an odd pattern repeats its last length: {2} becomes {2,
        // 2}.
        if (pattern.size() % 2 == 1) pattern.append(pattern.back());
        pen.setDashPattern(pattern);
    }
    return pen;
}

// The curve through the midpoints of the segments, starting and ending at the end points.
QPainterPath smooth_path(std::span<const Point> points, bool closed) {
    QPainterPath path;
    const size_t n = points.size();
    // Midpoint of the segment between points a and b.
    auto mid = [&](size_t a, size_t b) {
        return QPointF((points[a].x + points[b].x) / 2, (points[a].y + points[b].y) / 2);
    };
    // A closed curve starts at the midpoint of the last and first points and uses each vertex as
    // the control point toward the next midpoint, so it passes through no vertex. At least one
    // point is needed.
    if (closed) {
        path.moveTo(mid(n - 1, 0));
        for (size_t i = 0; i < n; ++i)
            path.quadTo(QPointF(points[i].x, points[i].y), mid(i, (i + 1) % n));
        path.closeSubpath();
        return path;
    }
    // An open curve needs at least two points; it keeps the first and last points exactly.
    path.moveTo(points[0].x, points[0].y);
    if (n == 2) {
        path.lineTo(points[1].x, points[1].y);
        return path;
    }
    // The first half-segment is straight; then each inner vertex controls a quadratic to the next
    // midpoint, and the final one ends on the last point. With three points this is a line to
    // mid(0,1), then one quad with control p1 ending at p2.
    path.lineTo(mid(0, 1));
    for (size_t i = 1; i + 1 < n; ++i) {
        const QPointF end = i + 2 == n ? QPointF(points[n - 1].x, points[n - 1].y) : mid(i, i + 1);
        path.quadTo(QPointF(points[i].x, points[i].y), end);
    }
    return path;
}

// Needs at least one point; closing adds the segment back to the first point.
QPainterPath straight_path(std::span<const Point> points, bool closed) {
    QPainterPath path;
    path.moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x, points[i].y);
    if (closed) path.closeSubpath();
    return path;
}

// A stroke of odd whole width along whole coordinates would straddle two pixel rows and come
// out as a blurred pair; moved by half a pixel it covers exactly the pixels it names.
double pixel_offset(double width) {
    // Width 1 or 3 gives 0.5, while 2 or 1.5 gives 0. The 1e-9 tolerance treats near-whole widths
    // from arithmetic as whole.
    const double whole = std::round(width);
    return std::abs(width - whole) < 1e-9 && static_cast<long>(whole) % 2 == 1 ? 0.5 : 0.0;
}

// An arrowhead at tip pointing away from from, outlined by the stroke's arrow shape; the barbs
// reach the shape's spread beyond the edge of a line of the given width.
void draw_arrowhead(QPainter& painter, const QColor& color, Point from, Point tip, double width,
                    const ArrowShape& shape) {
    const double dx = tip.x - from.x;
    const double dy = tip.y - from.y;
    const double length = std::hypot(dx, dy);
    // A zero-length segment has no direction, so no head is drawn.
    if (length <= 0.0) return;
    const double ux = dx / length;
    const double uy = dy / length;
    // The barbs stand out by spread beyond the line's half-width, so wider lines get wider heads.
    const double side = shape.spread + width / 2;
    const QPointF head(tip.x, tip.y);
    // The polygon runs tip, left barb, neck, right barb. With a neck shorter than the barbs it is
    // a notched arrow. Example: from (0,0) to tip (10,0), neck 8, barbs 10, spread 3 and width 2
    // give side 4, neck (2,0) and barbs (0,4) and (0,-4).
    const QPointF neck(tip.x - shape.neck * ux, tip.y - shape.neck * uy);
    const QPointF left(tip.x - shape.barbs * ux - side * uy, tip.y - shape.barbs * uy + side * ux);
    const QPointF right(tip.x - shape.barbs * ux + side * uy, tip.y - shape.barbs * uy - side * ux);
    const QPointF head_shape[] = {head, left, neck, right};
    // Changes pen and brush without restoring them; draw_line calls this inside its own save and
    // restore.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(head_shape, 4);
}

// The end point moved back to the arrowhead's neck, so a wide line stops inside the head
// instead of showing its square end beside the narrow tip.
Point neck_of(Point from, Point tip, const ArrowShape& shape) {
    const double dx = tip.x - from.x;
    const double dy = tip.y - from.y;
    const double length = std::hypot(dx, dy);
    if (length <= 0.0) return tip;
    // The pull-back is capped at the segment's length, so a short segment ends at from rather than
    // beyond it. Example: from (0,0), tip (10,0), neck 8 gives (2,0).
    const double back = std::min(length, shape.neck);
    return {tip.x - dx / length * back, tip.y - dy / length * back};
}

} // namespace

bool QtCanvas::set_shape_pens(const Shape& shape) {
    const auto fill = to_qcolor(shape.fill);
    const auto outline = to_qcolor(shape.outline);
    // Returns false when there is neither a fill nor an outline of positive width; callers then
    // skip drawing. Callers also wrap this in save and restore, because it changes the painter's
    // brush and pen.
    if (!fill && !(outline && shape.width > 0)) return false;
    painter_.setBrush(fill ? QBrush(*fill, brush_style(shape.stipple)) : QBrush(Qt::NoBrush));
    if (outline && shape.width > 0)
        painter_.setPen(make_pen(*outline, shape.width, shape.dash, false));
    else
        painter_.setPen(Qt::NoPen);
    return true;
}

void QtCanvas::draw_rectangle(double x1, double y1, double x2, double y2, const Shape& shape) {
    // Corners may come in any order; the rectangle is rebuilt from the minimum and maximum
    // corners.
    const QRectF area(QPointF(std::min(x1, x2), std::min(y1, y2)),
                      QPointF(std::max(x1, x2), std::max(y1, y2)));
    const auto fill = to_qcolor(shape.fill);
    const auto outline = to_qcolor(shape.outline);
    if (fill) {
        // An unstippled fill uses the plain colour overload of fillRect, which needs no pen.
        if (shape.stipple == Stipple::none)
            painter_.fillRect(area, *fill);
        else
            painter_.fillRect(area, QBrush(*fill, brush_style(shape.stipple)));
    }
    if (outline && shape.width > 0) {
        painter_.save();
        painter_.setPen(make_pen(*outline, shape.width, shape.dash, false));
        painter_.setBrush(Qt::NoBrush);
        const double offset = pixel_offset(shape.width);
        // The rectangle is inset by the pixel offset, so a 1-pixel outline of a 0..10 box is
        // stroked at 0.5 and 9.5 and fills columns 0 and 9, inside the box.
        painter_.drawRect(area.adjusted(offset, offset, -offset, -offset));
        painter_.restore();
    }
}

void QtCanvas::draw_line(std::span<const Point> points, const Stroke& stroke) {
    if (points.size() < 2) return;
    const auto color = to_qcolor(stroke.color);
    // Fewer than two points, no usable colour, or a non-positive width draws nothing.
    if (!color || stroke.width <= 0) return;
    const bool head_last = stroke.arrow == Arrow::last || stroke.arrow == Arrow::both;
    const bool head_first = stroke.arrow == Arrow::first || stroke.arrow == Arrow::both;
    const size_t n = points.size();
    std::vector<Point> shortened;
    std::span<const Point> body = points;
    if (head_last || head_first) {
        // Ends with heads are moved back to the neck on a copy, so the caller's points are left as
        // they are. The heads are still drawn from the original end points.
        shortened.assign(points.begin(), points.end());
        if (head_last) shortened[n - 1] = neck_of(points[n - 2], points[n - 1], stroke.arrow_shape);
        if (head_first) shortened[0] = neck_of(points[1], points[0], stroke.arrow_shape);
        body = shortened;
    }
    painter_.save();
    const double offset = pixel_offset(stroke.width);
    // The pixel offset is applied as a translation, so the arrowheads drawn below move with the
    // line.
    painter_.translate(offset, offset);
    painter_.setPen(make_pen(*color, stroke.width, stroke.dash, stroke.round_cap));
    painter_.setBrush(Qt::NoBrush);
    // Smoothing needs more than two points; two points always give a straight segment.
    painter_.drawPath(stroke.smooth && n > 2 ? smooth_path(body, false) : straight_path(body, false));
    // Heads are drawn after the body, so they cover its shortened end. draw_arrowhead switches to
    // a fill with no pen, which the restore undoes.
    if (head_last)
        draw_arrowhead(painter_, *color, points[n - 2], points[n - 1], stroke.width, stroke.arrow_shape);
    if (head_first) draw_arrowhead(painter_, *color, points[1], points[0], stroke.width, stroke.arrow_shape);
    painter_.restore();
}

void QtCanvas::draw_polygon(std::span<const Point> points, const Shape& shape) {
    // Fewer than three points cannot enclose an area and are ignored.
    if (points.size() < 3) return;
    painter_.save();
    if (set_shape_pens(shape)) {
        painter_.drawPath(shape.smooth ? smooth_path(points, true) : straight_path(points, true));
    }
    painter_.restore();
}

namespace {

// Small filled dots (chart points, markers) are drawn by the hundred. Each is rendered once per
// size, colour and quarter-pixel position into a tiny picture and then only copied, which
// costs a fraction of filling an antialiased path every time.
bool draw_dot_sprite(QPainter& painter, double x1, double y1, double x2, double y2, const Shape& shape) {
    // Only circles up to 24 pixels across take this path: the box must be square within 1e-9, with
    // no outline and no stipple, an untransformed painter (even a translation rules it out) and
    // source-over blending. Otherwise false sends the caller to normal drawing.
    constexpr double MAX_DOT = 24.0;
    const double d = x2 - x1;
    if (d <= 0 || d > MAX_DOT || std::abs((y2 - y1) - d) > 1e-9) return false;
    if (!shape.outline.empty() || shape.stipple != Stipple::none) return false;
    if (painter.transform().type() != QTransform::TxNone ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    const auto fill = to_qcolor(shape.fill);
    // With no fill and no outline there is nothing to draw, so the dot counts as handled.
    if (!fill) return true;
    // The top-left corner is split into a whole pixel and quarter-pixel steps. x1 = 10.3 gives ix
    // 10, qx 1; x1 = 10.9 rounds qx to 4, which carries over to ix 11, qx 0.
    long ix = static_cast<long>(std::floor(x1)), iy = static_cast<long>(std::floor(y1));
    long qx = std::lround((x1 - static_cast<double>(ix)) * 4),
         qy = std::lround((y1 - static_cast<double>(iy)) * 4);
    if (qx == 4) ++ix, qx = 0;
    if (qy == 4) ++iy, qy = 0;
    // The diameter is rounded to quarter pixels, so 3.6 becomes 14 quarters and the sprite is
    // drawn 3.5 pixels wide.
    const long size = std::lround(d * 4);
    // The colour fills the top 32 bits, the quarter-pixel size the bits from 8 up, and qx and qy a
    // nibble each in the low byte. Sizes up to 96 quarters fit without overlap.
    const std::uint64_t key = (static_cast<std::uint64_t>(fill->rgba()) << 32) |
                              (static_cast<std::uint64_t>(size) << 8) |
                              static_cast<std::uint64_t>(qx << 4 | qy);
    static auto& sprites = *new std::unordered_map<std::uint64_t, QImage>();
    auto found = sprites.find(key);
    if (found == sprites.end()) {
        // Past 2048 sprites the whole cache is dropped rather than trimmed.
        if (sprites.size() > 2048) sprites.clear();
        // A 1-pixel margin on each side plus room for a 0.75-pixel offset keeps the antialiased
        // edge inside the image.
        const int side = static_cast<int>(std::ceil(d)) + 3;
        QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter dot(&sprite);
        dot.setRenderHint(QPainter::Antialiasing);
        dot.setPen(Qt::NoPen);
        dot.setBrush(*fill);
        dot.drawEllipse(QRectF(1 + qx / 4.0, 1 + qy / 4.0, size / 4.0, size / 4.0));
        dot.end();
        found = sprites.emplace(key, std::move(sprite)).first;
    }
    // Drawn one pixel up and left to cancel the sprite's margin.
    painter.drawImage(QPoint(static_cast<int>(ix) - 1, static_cast<int>(iy) - 1), found->second);
    return true;
}

} // namespace

void QtCanvas::draw_oval(double x1, double y1, double x2, double y2, const Shape& shape) {
    // Corners are normalised first, so the sprite test sees a positive width and height.
    if (draw_dot_sprite(painter_, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
                        shape)) {
        return;
    }
    painter_.save();
    if (set_shape_pens(shape)) painter_.drawEllipse(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized());
    painter_.restore();
}

void QtCanvas::draw_arc(double x1, double y1, double x2, double y2, double start_deg, double extent_deg,
                        ArcStyle style, const Shape& shape) {
    const QRectF box = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
    // Qt measures arc angles in sixteenths of a degree: 90 degrees becomes 1440.
    const int start = static_cast<int>(std::lround(start_deg * 16));
    const int span = static_cast<int>(std::lround(extent_deg * 16));
    painter_.save();
    // A plain arc uses only the outline and ignores the fill; pie slices and chords use both
    // through set_shape_pens.
    if (style == ArcStyle::arc) {
        if (const auto outline = to_qcolor(shape.outline); outline && shape.width > 0) {
            painter_.setPen(make_pen(*outline, shape.width, shape.dash, false));
            painter_.setBrush(Qt::NoBrush);
            painter_.drawArc(box, start, span);
        }
    } else if (set_shape_pens(shape)) {
        if (style == ArcStyle::pieslice)
            painter_.drawPie(box, start, span);
        else
            painter_.drawChord(box, start, span);
    }
    painter_.restore();
}

void QtCanvas::draw_text(double x, double y, std::string_view text, const Font& font,
                         const std::string& color, Anchor anchor) {
    const auto qcolor = to_qcolor(color);
    // An empty text or an unusable colour draws nothing.
    if (!qcolor || text.empty()) return;
    const FontEntry& entry = font_entry(font);
    const TextLayouts::Entry& layout = text_layouts().get(font, entry, text);
    // The box height is ascent plus descent, the same as measure_line_height, so anchoring agrees
    // with measurement.
    const double h = entry.metrics.ascent() + entry.metrics.descent();
    const Point top_left = anchored_top_left(x, y, layout.width, h, anchor);
    // The font and pen stay set on the painter after this call.
    painter_.setFont(entry.font);
    painter_.setPen(*qcolor);
    painter_.drawStaticText(QPointF(top_left.x, top_left.y), layout.text);
}

void QtCanvas::draw_image(double x, double y, const Bitmap& image, Anchor anchor) {
    const Point top_left = anchored_top_left(x, y, image.width, image.height, anchor);
    // The corner is rounded to whole pixels so the image is copied without resampling; the QImage
    // view shares the bitmap's pixels only for this call.
    painter_.drawImage(QPointF(std::round(top_left.x), std::round(top_left.y)), as_qimage(image));
}

double QtCanvas::measure_line_height(const Font& font) {
    const FontEntry& entry = font_entry(font);
    return entry.metrics.ascent() + entry.metrics.descent();
}

double QtCanvas::measure_text(std::string_view text, const Font& font) {
    // Measures without going through the layout cache, with the same horizontalAdvance that gives
    // a cached layout's width, so measured and drawn widths match.
    return font_entry(font).metrics.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace twk::ui
