// Draws the program's artwork as transparent PNGs: the brand shield, the lockup (shield and
// gold wordmark), and an iron seen from the front, from above and from the toe.
//   make_artwork OUTPUT_DIR
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <string>

namespace {

const QColor GOLD(0xD4, 0xA2, 0x4F);
const QColor GOLD_LIGHT(0xE3, 0xBC, 0x70);
const QColor BRONZE(0xA7, 0x79, 0x3A);
const QColor TEAL_LINE(0x58, 0xB7, 0xB4);
const QColor TEAL_TEXT(0x78, 0xC4, 0xC1);
const QColor DEEP(0x0D, 0x27, 0x31);
const QColor SECTION(0x17, 0x3B, 0x42);

QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The heraldic outline in a box: flat shoulders, straight sides, a point at the bottom.
QPainterPath shield_outline(const QRectF& box) {
    const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom(), w = box.width(),
                 h = box.height();
    QPainterPath path;
    path.moveTo(l + 0.5 * w, t);
    path.cubicTo(l + 0.66 * w, t + 0.06 * h, l + 0.86 * w, t + 0.07 * h, r, t + 0.04 * h);
    path.lineTo(r, t + 0.46 * h);
    path.cubicTo(r, t + 0.74 * h, l + 0.74 * w, t + 0.9 * h, l + 0.5 * w, b);
    path.cubicTo(l + 0.26 * w, t + 0.9 * h, l, t + 0.74 * h, l, t + 0.46 * h);
    path.lineTo(l, t + 0.04 * h);
    path.cubicTo(l + 0.14 * w, t + 0.07 * h, l + 0.34 * w, t + 0.06 * h, l + 0.5 * w, t);
    path.closeSubpath();
    return path;
}

void draw_shield(QPainter& p, const QRectF& box) {
    const QPainterPath outer = shield_outline(box);
    QLinearGradient rim(box.topLeft(), box.bottomRight());
    rim.setColorAt(0, GOLD_LIGHT);
    rim.setColorAt(0.55, GOLD);
    rim.setColorAt(1, BRONZE);
    p.fillPath(outer, rim);

    const double inset = box.width() * 0.065;
    const QRectF inner_box = box.adjusted(inset, inset * 1.1, -inset, -inset * 1.6);
    const QPainterPath inner = shield_outline(inner_box);
    QLinearGradient field(inner_box.topLeft(), inner_box.bottomLeft());
    field.setColorAt(0, SECTION);
    field.setColorAt(1, QColor(0x08, 0x19, 0x23));
    p.fillPath(inner, field);

    p.save();
    p.setClipPath(inner);
    const double w = inner_box.width(), h = inner_box.height(), x0 = inner_box.left(), y0 = inner_box.top();
    // Contour lines of a green.
    for (int i = 0; i < 4; ++i) {
        QPainterPath contour;
        const double y = y0 + h * (0.62 + 0.075 * i);
        contour.moveTo(x0 - 10, y);
        contour.cubicTo(x0 + w * 0.3, y - h * 0.09, x0 + w * 0.62, y + h * 0.06, x0 + w + 10, y - h * 0.05);
        QColor line = TEAL_LINE;
        line.setAlphaF(0.75 - 0.15 * i);
        p.setPen(QPen(line, std::max(1.5, w * 0.018)));
        p.drawPath(contour);
    }
    // The flag on its pin.
    const double pin_x = x0 + w * 0.47;
    const double pin_top = y0 + h * 0.16;
    const double pin_bottom = y0 + h * 0.66;
    p.setPen(QPen(GOLD_LIGHT, std::max(2.0, w * 0.035), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(pin_x, pin_top), QPointF(pin_x, pin_bottom));
    QPainterPath pennant;
    pennant.moveTo(pin_x + w * 0.02, pin_top);
    pennant.cubicTo(pin_x + w * 0.16, pin_top + h * 0.02, pin_x + w * 0.24, pin_top + h * 0.07,
                    pin_x + w * 0.3, pin_top + h * 0.1);
    pennant.lineTo(pin_x + w * 0.02, pin_top + h * 0.2);
    pennant.closeSubpath();
    QLinearGradient cloth(QPointF(pin_x, pin_top), QPointF(pin_x + w * 0.3, pin_top + h * 0.2));
    cloth.setColorAt(0, TEAL_TEXT);
    cloth.setColorAt(1, TEAL_LINE.darker(130));
    p.fillPath(pennant, cloth);
    // The ball by the hole.
    QRadialGradient ball(QPointF(x0 + w * 0.3, y0 + h * 0.6), w * 0.09,
                         QPointF(x0 + w * 0.28, y0 + h * 0.58));
    ball.setColorAt(0, QColor(0xF8, 0xFA, 0xFB));
    ball.setColorAt(1, QColor(0xB8, 0xC4, 0xC8));
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(QPointF(x0 + w * 0.3, y0 + h * 0.6), w * 0.075, w * 0.075);
    p.setBrush(QColor(0x03, 0x0B, 0x0F));
    p.drawEllipse(QPointF(pin_x, pin_bottom + h * 0.01), w * 0.07, h * 0.022);
    p.restore();

    QColor edge = TEAL_LINE;
    edge.setAlphaF(0.55);
    p.setPen(QPen(edge, std::max(1.0, box.width() * 0.012)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield_outline(inner_box.adjusted(inset * 0.45, inset * 0.45, -inset * 0.45, -inset * 0.7)));
}

QImage shield_image() {
    QImage image = blank(256, 300);
    QPainter p(&image);
    prepare(p);
    draw_shield(p, QRectF(8, 6, 240, 288));
    return image;
}

QFont wordmark_font(double pixel_size) {
    QFont font("Inter Display");
    font.setPixelSize(static_cast<int>(pixel_size));
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::PercentageSpacing, 112);
    return font;
}

QImage lockup_image() {
    QImage image = blank(1040, 300);
    QPainter p(&image);
    prepare(p);
    // The shield stays within the first 12 % of the width, left of where the wordmark is read.
    draw_shield(p, QRectF(8, 62, 100, 120));

    QPainterPath word;
    word.addText(QPointF(146, 156), wordmark_font(96), "TARNWICK");
    const QRectF bounds = word.boundingRect();
    QLinearGradient gold(bounds.topLeft(), bounds.bottomLeft());
    gold.setColorAt(0, GOLD_LIGHT);
    gold.setColorAt(0.5, GOLD);
    gold.setColorAt(1, BRONZE);
    p.fillPath(word.translated(0, 3), QColor(0x03, 0x0B, 0x0F, 150));
    p.fillPath(word, gold);

    // A thin rule and the studio line in teal under the word.
    p.fillRect(QRectF(bounds.left() + 2, bounds.bottom() + 18, bounds.width() - 4, 2),
               QColor(0x32, 0x97, 0x9A));
    QFont small("Inter");
    small.setPixelSize(25);
    small.setWeight(QFont::DemiBold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 7.5);
    p.setFont(small);
    p.setPen(TEAL_TEXT);
    p.drawText(QPointF(bounds.left() + 2, bounds.bottom() + 56), "PERFORMANCE GOLF STUDIO");

    // A flag pin after the word: the header leaves it out and keeps the lettering.
    const double pin_x = bounds.right() + 34;
    p.setPen(QPen(GOLD, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(pin_x, bounds.top() - 4), QPointF(pin_x, bounds.bottom() + 8));
    QPainterPath pennant;
    pennant.moveTo(pin_x + 2, bounds.top() - 4);
    pennant.lineTo(pin_x + 30, bounds.top() + 10);
    pennant.lineTo(pin_x + 2, bounds.top() + 24);
    pennant.closeSubpath();
    p.fillPath(pennant, GOLD);
    return image;
}

// The steel of a club head, lit from the top left.
QLinearGradient steel(const QPointF& from, const QPointF& to) {
    QLinearGradient g(from, to);
    g.setColorAt(0, QColor(0xE6, 0xEB, 0xEE));
    g.setColorAt(0.45, QColor(0xB9, 0xC3, 0xC9));
    g.setColorAt(1, QColor(0x7E, 0x8A, 0x92));
    return g;
}

// The face seen from the front, 580 x 440 (290 x 220): toe on the left, hosel on the right,
// the sweet spot 87 px left of and 80 px above the centre, everything opaque between 8 and
// 264 px from the top.
QImage iron_face_image() {
    QImage image = blank(580, 440);
    QPainter p(&image);
    prepare(p);
    QPainterPath head;
    head.moveTo(52, 40);                     // toe, top
    head.cubicTo(120, 18, 250, 40, 392, 78); // top line falling to the heel
    head.cubicTo(420, 84, 440, 70, 470, 44); // heel into the hosel
    head.lineTo(520, 8);                     // hosel, top left
    head.lineTo(556, 8);                     // hosel, top right
    head.lineTo(546, 40);
    head.cubicTo(520, 110, 470, 200, 430, 246); // hosel down to the heel
    head.cubicTo(400, 262, 300, 262, 160, 262); // sole
    head.cubicTo(90, 262, 40, 250, 24, 196);    // toe, bottom
    head.cubicTo(8, 140, 14, 70, 52, 40);       // toe, round
    head.closeSubpath();
    p.fillPath(head, steel(QPointF(40, 10), QPointF(420, 264)));

    // The hitting area, a touch darker, with its grooves.
    QPainterPath face;
    face.moveTo(64, 62);
    face.cubicTo(130, 44, 250, 64, 380, 98);
    face.cubicTo(392, 150, 396, 200, 396, 236);
    face.cubicTo(300, 244, 170, 246, 82, 238);
    face.cubicTo(52, 224, 40, 190, 40, 150);
    face.cubicTo(40, 104, 48, 76, 64, 62);
    face.closeSubpath();
    QLinearGradient blast(QPointF(40, 60), QPointF(396, 246));
    blast.setColorAt(0, QColor(0xC8, 0xD0, 0xD5));
    blast.setColorAt(1, QColor(0x94, 0x9F, 0xA6));
    p.fillPath(face, blast);
    p.save();
    p.setClipPath(face);
    p.setPen(QPen(QColor(0x5E, 0x69, 0x70), 3, Qt::SolidLine, Qt::RoundCap));
    for (int y = 84; y <= 226; y += 14)
        p.drawLine(QPointF(78, y), QPointF(372, y));
    // The sweet spot: a polished dot where the face is most forgiving.
    QRadialGradient spot(QPointF(203, 140), 34);
    spot.setColorAt(0, QColor(255, 255, 255, 120));
    spot.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(spot);
    p.drawEllipse(QPointF(203, 140), 34, 34);
    p.restore();

    p.setPen(QPen(QColor(0x4E, 0x59, 0x60), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(head);
    p.setPen(QPen(QColor(0x6B, 0x76, 0x7D), 1.5));
    p.drawPath(face);
    return image;
}

// The head from above, drawn for a left-handed golfer (toe left, hosel right, face up); the
// program mirrors it for the other hand.
QImage iron_overhead_image() {
    QImage image = blank(420, 200);
    QPainter p(&image);
    prepare(p);
    QPainterPath head;
    head.moveTo(40, 70);
    head.lineTo(330, 62); // leading edge (the face)
    head.cubicTo(352, 62, 366, 70, 372, 86);
    head.cubicTo(374, 110, 358, 132, 330, 136); // heel
    head.cubicTo(240, 146, 120, 150, 62, 142);  // back of the head
    head.cubicTo(30, 138, 16, 120, 18, 100);    // toe
    head.cubicTo(20, 82, 28, 72, 40, 70);
    head.closeSubpath();
    p.fillPath(head, steel(QPointF(20, 60), QPointF(360, 150)));
    // The cavity behind the face.
    QPainterPath cavity;
    cavity.moveTo(60, 96);
    cavity.cubicTo(150, 90, 250, 88, 322, 92);
    cavity.cubicTo(330, 110, 320, 124, 300, 126);
    cavity.cubicTo(220, 132, 130, 134, 70, 128);
    cavity.cubicTo(50, 122, 48, 104, 60, 96);
    cavity.closeSubpath();
    p.fillPath(cavity, QColor(0x6E, 0x7A, 0x82));
    // The face line and the hosel with the shaft rising out of it.
    p.setPen(QPen(QColor(0xF2, 0xF5, 0xF7), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(46, 69), QPointF(328, 62));
    QRadialGradient hosel(QPointF(372, 100), 22, QPointF(366, 94));
    hosel.setColorAt(0, QColor(0xEE, 0xF1, 0xF3));
    hosel.setColorAt(1, QColor(0x6E, 0x7A, 0x82));
    p.setPen(QPen(QColor(0x4E, 0x59, 0x60), 2));
    p.setBrush(hosel);
    p.drawEllipse(QPointF(372, 100), 20, 20);
    p.setBrush(QColor(0x23, 0x2B, 0x30));
    p.drawEllipse(QPointF(372, 100), 8, 8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x4E, 0x59, 0x60), 2));
    p.drawPath(head);
    return image;
}

// The head from the toe: the face on the left, lofted back, the sole underneath and the
// shaft rising from the hosel.
QImage iron_side_image() {
    QImage image = blank(300, 420);
    QPainter p(&image);
    prepare(p);
    QLinearGradient shaft(QPointF(150, 0), QPointF(176, 0));
    shaft.setColorAt(0, QColor(0xDC, 0xE2, 0xE6));
    shaft.setColorAt(1, QColor(0x7A, 0x86, 0x8E));
    QPainterPath shaft_path;
    shaft_path.moveTo(168, 10);
    shaft_path.lineTo(180, 10);
    shaft_path.lineTo(176, 250);
    shaft_path.lineTo(160, 250);
    shaft_path.closeSubpath();
    p.fillPath(shaft_path, shaft);

    QPainterPath head;
    head.moveTo(150, 236); // top of the hosel
    head.lineTo(184, 236);
    head.cubicTo(190, 280, 214, 330, 236, 372); // back of the head
    head.cubicTo(242, 390, 232, 404, 212, 406);
    head.cubicTo(170, 410, 118, 406, 92, 398); // sole
    head.cubicTo(82, 394, 80, 386, 84, 378);   // leading edge
    head.lineTo(150, 236);                     // the lofted face
    head.closeSubpath();
    p.fillPath(head, steel(QPointF(80, 240), QPointF(240, 410)));
    p.setPen(QPen(QColor(0xF2, 0xF5, 0xF7), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(86, 378), QPointF(150, 238));
    p.setPen(QPen(QColor(0x4E, 0x59, 0x60), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(head);
    // The ferrule where the shaft meets the hosel.
    p.fillRect(QRectF(156, 226, 26, 12), QColor(0x1B, 0x22, 0x27));
    return image;
}

bool save(const QImage& image, const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name;
    if (!image.convertToFormat(QImage::Format_ARGB32).save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("[+] %s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork OUTPUT_DIR\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const std::string folder = argv[1];
    bool ok = save(shield_image(), folder, "tarnwick_shield.png");
    ok = save(lockup_image(), folder, "tarnwick_lockup.png") && ok;
    ok = save(iron_face_image(), folder, "iron_face.png") && ok;
    ok = save(iron_overhead_image(), folder, "iron_overhead.png") && ok;
    ok = save(iron_side_image(), folder, "iron_side.png") && ok;
    return ok ? 0 : 1;
}
