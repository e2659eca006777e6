/*
 * Tests the UI drawing layer's standalone helpers and its Qt backend. It covers colour texts and
 * token roles, text fitting against a recording canvas with fixed character widths, bitmap
 * transforms, cutting a wordmark from a lockup, the bounded image cache and asset loader, the
 * generated header and drawer surfaces, and a Qt canvas painting each primitive into a QImage.
 * Each test builds its input in memory or in its own temporary directory, so no test depends on
 * another.
 */
#include "support/test_support.h"
#include "ui/assets.h"
#include "ui/bitmap_ops.h"
#include "ui/image_file.h"
#include "ui/qt_canvas.h"
#include "ui/recording_canvas.h"
#include "ui/surfaces.h"
#include "ui/text_measure.h"
#include "ui/tokens.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace twk::ui {
namespace {

using twk::testing::TempDir;

// Formats only the red, green and blue channels as "#RRGGBB" and drops alpha, so pixels can be
// compared with colour texts; eight bytes hold the '#', six digits and the terminator.
std::string hex(std::uint32_t p) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", red_of(p), green_of(p), blue_of(p));
    return text;
}

TEST(Colors, ParsedFromTheirTexts) {
    // Six digits get an opaque top byte; with eight digits, as on the next line, the last pair
    // becomes the top byte and lowercase is accepted.
    EXPECT_EQ(parse_color("#D4A24F"), 0xFFD4A24Fu);
    EXPECT_EQ(parse_color("#d4a24f80"), 0x80D4A24Fu);
    EXPECT_EQ(parse_color("white"), 0xFFFFFFFFu);
    // Each text is rejected: empty, too short, non-hex digits, no '#', and a name the parser does
    // not know even though "white" is known.
    for (const char* bad : {"", "#12345", "#GG0000", "D4A24F", "teal"})
        EXPECT_FALSE(parse_color(bad)) << bad;
    // role_named maps a loose role name to a Role and role_for maps that back to a token colour
    // text.
    const auto colour_named = [](std::string_view name) {
        return std::string(tokens::role_for(tokens::role_named(name)));
    };
    // Surrounding blanks and capitals do not change the role found.
    EXPECT_EQ(colour_named("  Hero "), tokens::GOLD);
    EXPECT_EQ(colour_named("Technical"), tokens::TEAL_LINE);
    EXPECT_EQ(colour_named("ready"), tokens::SUCCESS);
    EXPECT_EQ(colour_named("error"), tokens::DANGER);
    EXPECT_EQ(colour_named("unit"), tokens::TEXT_3);
    EXPECT_EQ(colour_named("card border"), tokens::HAIRLINE);
    EXPECT_EQ(tokens::role_named("card-border"), tokens::Role::structure);
}

TEST(TextMeasure, FitsWithAnEllipsisAndRemembersWidths) {
    RecordingCanvas canvas(100, 100);
    TextMeasure measure;
    const Font font{"Inter", 10};
    // The recording canvas measures 6.2 px per character at size 10.
    EXPECT_EQ(measure.fit(canvas, "Short", font, 100), "Short");
    // At 6.2 px a character, 62 px holds ten characters, "Saturday " plus the ellipsis; the blank
    // before the ellipsis is then dropped, leaving nine.
    EXPECT_EQ(measure.fit(canvas, "Saturday morning range", font, 62), "Saturday\u2026"); // 9 characters
    EXPECT_EQ(measure.fit(canvas, "Saturday morning", font, 6.2 * 10),
              "Saturday\u2026"); // trailing blank dropped
    // Three pixels hold less than one character, yet the ellipsis is still returned; only a zero
    // width gives the empty text.
    EXPECT_EQ(measure.fit(canvas, "Wedges", font, 3), "\u2026");
    EXPECT_EQ(measure.fit(canvas, "Wedges", font, 0), "");
    // size() counts cached width entries; the font's boldness is part of the key.
    const size_t before = measure.size();
    measure.width(canvas, "Short", font);
    measure.width(canvas, "Short", Font{"Inter", 10, true});
    EXPECT_EQ(measure.size(), before + 1); // the bold width is a new entry, the plain one is cached
    // 0.62 × 10 × 3 = 18.6 px.
    EXPECT_DOUBLE_EQ(measure.width(canvas, "abc", Font{"Inter", 0}), 0.62 * 10 * 3); // no size means 10
}

TEST(Bitmaps, MirrorScalePadAndRotate) {
    Bitmap source(4, 2, argb(255, 0, 0, 255));
    source.at(0, 0) = argb(255, 255, 0, 0);
    const Bitmap flipped = mirrored(source);
    // Mirroring a 4-wide bitmap moves column 0 to column 3.
    EXPECT_EQ(flipped.at(3, 0), argb(255, 255, 0, 0));

    const Bitmap big = scaled(Bitmap(10, 10, argb(255, 40, 80, 120)), 30, 20);
    ASSERT_EQ(big.width, 30);
    EXPECT_EQ(big.at(15, 10), argb(255, 40, 80, 120)); // a flat colour stays flat

    // The corner comes back transparent and the centre carries the source colour.
    const Bitmap square = padded_square(Bitmap(10, 4, argb(255, 1, 2, 3)), 20);
    EXPECT_EQ(square.width, 20);
    EXPECT_EQ(alpha_of(square.at(0, 0)), 0);
    EXPECT_EQ(square.at(10, 10), argb(255, 1, 2, 3));

    // A bar across the top turned a quarter clockwise stands on the right.
    Bitmap bar(20, 20, 0);
    for (int x = 0; x < 20; ++x)
        bar.at(x, 2) = argb(255, 255, 255, 255);
    // A bar on row 2 of a 20-px square lands on column 20 − 1 − 2 = 17.
    const Bitmap turned = rotated(bar, 90);
    EXPECT_EQ(turned.width, 20);
    EXPECT_GT(alpha_of(turned.at(17, 10)), 200);
    EXPECT_LT(alpha_of(turned.at(2, 10)), 20);
    const Bitmap tilted = rotated(Bitmap(40, 10, argb(255, 9, 9, 9)), 30);
    // The rotated bounds are whole pixels, so 39.6 becomes 40 and 28.7 becomes 29.
    EXPECT_EQ(tilted.width, 40);  // 40 cos 30 + 10 sin 30 = 39.6
    EXPECT_EQ(tilted.height, 29); // 40 sin 30 + 10 cos 30 = 28.7
}

// A lockup with a shield left of 12 %, gold letters and a narrow tall pin after them.
Bitmap lockup(bool with_letters) {
    // A transparent 400 × 100 canvas, so only the filled shapes have alpha.
    Bitmap image(400, 100, 0);
    const std::uint32_t gold = argb(255, 212, 162, 79);
    auto fill = [&](int x1, int y1, int x2, int y2, std::uint32_t color) {
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                image.at(x, y) = color;
    };
    fill(5, 10, 40, 90, gold); // the shield, left of x 48
    if (with_letters) {
        // Six letters, each 30 px wide on a 45-px pitch, span x 60 to 60 + 5 × 45 + 30 = 315.
        for (int i = 0; i < 6; ++i)
            fill(60 + i * 45, 30, 60 + i * 45 + 30, 70, gold);
    }
    fill(340, 20, 346, 80, gold);                    // the pin
    fill(200, 85, 300, 90, argb(255, 88, 183, 180)); // a teal rule is not gold
    return image;
}

TEST(Wordmark, CutFromTheLockupWithoutItsTrailingMark) {
    const auto word = cut_wordmark(lockup(true));
    ASSERT_TRUE(word);
    // 317 − 58 = 259: the letters alone, so both the shield and the pin after the letters are left
    // out.
    EXPECT_EQ(word->width, (60 + 5 * 45 + 30 + 2) - (60 - 2)); // letters, 2 px each side
    // The letters' rows 30–70 plus 2 px each side; the taller pin's rows 20–80 would have made it
    // 64.
    EXPECT_EQ(word->height, 40 + 4);
    // Only marks: nothing is dropped.
    const auto pin_only = cut_wordmark(lockup(false));
    ASSERT_TRUE(pin_only);
    // With no letters the pin is kept: its 6 px plus 2 px on each side.
    EXPECT_EQ(pin_only->width, 6 + 4);
    // A bitmap with no gold yields nothing.
    EXPECT_FALSE(cut_wordmark(Bitmap(50, 50, argb(255, 20, 40, 60))));
}

TEST(Images, CacheKeepsTheMostRecentNinetySix) {
    ImageCache cache;
    for (int i = 0; i < 96; ++i)
        cache.insert("k" + std::to_string(i), nullptr);
    // find refreshes k0, so the next insert evicts k1, now the least recently used.
    ASSERT_NE(cache.find("k0"), nullptr); // k0 becomes the most recent
    cache.insert("k96", nullptr);
    EXPECT_EQ(cache.size(), 96u);
    EXPECT_TRUE(cache.contains("k0"));
    EXPECT_FALSE(cache.contains("k1"));
}

TEST(Images, MissingAndBrokenArtworkYieldNothing) {
    TempDir dir;
    // One file is plain text and the other has a PNG signature but no valid data; neither decodes.
    testing::write_file(dir / "tarnwick_lockup.png", "not a picture");
    testing::write_file(dir / "iron_overhead.png", "\x89PNG broken");
    ImageAssets assets(dir.path());
    EXPECT_FALSE(assets.load_image_asset(dir / "iron_face.png"));
    // Every asset derived from unreadable artwork comes back null.
    EXPECT_EQ(assets.shield(40), nullptr);
    EXPECT_EQ(assets.wordmark(), nullptr);
    EXPECT_EQ(assets.get_rotated_overhead_asset(140, 3.0), nullptr);

    Bitmap face(58, 44, argb(255, 200, 200, 200));
    write_png_file(face, dir / "iron_face.png");
    const auto padded = assets.load_image_asset(dir / "iron_face.png", 110, true);
    ASSERT_TRUE(padded);
    // 58 × 110 / 44 = 145 px wide at 110 px high; padding puts it on a square 40 px wider, 185.
    EXPECT_EQ(padded->width, 145 + 40); // 58 x 110 / 44, on a square 40 px wider
    const auto plain = assets.load_image_asset(dir / "iron_face.png", 110, false, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 145);
    EXPECT_EQ(plain->height, 110);
    const Image cached = assets.get_scaled_club_asset(dir / "iron_face.png", 110);
    // The second request compares equal to the first, so the scaled club image is reused rather
    // than built again.
    EXPECT_EQ(assets.get_scaled_club_asset(dir / "iron_face.png", 110), cached);
}

TEST(Surfaces, HeaderAndDrawerFollowTheirGradients) {
    const Bitmap header = header_background(600, 52);
    // A contour-free pixel in the lower right reads close to 0.66 V + 0.34 H at that corner.
    const std::uint32_t corner = header.at(599, 50);
    // Each channel is allowed 6 levels either side of the blend.
    EXPECT_NEAR(red_of(corner), 0.66 * 6 + 0.34 * 7, 6);
    EXPECT_NEAR(blue_of(corner), 0.66 * 0x1D + 0.34 * 0x20, 6);
    EXPECT_EQ(alpha_of(corner), 255);
    const Bitmap drawer = drawer_texture(236, 400);
    EXPECT_EQ(hex(drawer.at(0, 0)), "#0E1F25");
    // Row 119 has the same colour at x 0 and x 100.
    EXPECT_EQ(hex(drawer.at(100, 119)), hex(drawer.at(0, 119)));
    // Below the glow the noise is faint: within a few levels of the base #091B24.
    const std::uint32_t paper = drawer.at(50, 300);
    EXPECT_NEAR(red_of(paper), 9, 3);
    EXPECT_NEAR(green_of(paper), 27, 3);
}

TEST(QtCanvas, PaintsEveryPrimitive) {
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        // Scoped so the painter finishes before pixels are read back.
        QPainter painter(&image);
        QtCanvas canvas(painter, 120, 80);
        canvas.rectangle(0, 0, 20, 20, "#D4A24F");
        canvas.rectangle(20, 0, 40, 20, Shape("#FFFFFF", "", 1.0, {}, Stipple::gray50));
        canvas.oval(40, 0, 60, 20, Shape("#58B7B4"));
        // The pie runs from 0 to 90 degrees, the upper-right quarter of its box, as the checks
        // below expect.
        canvas.arc(60, 0, 80, 20, 0, 90, ArcStyle::pieslice, Shape("#FF0000"));
        const Point points[] = {{80, 0}, {100, 20}, {80, 20}};
        canvas.polygon(points, Shape("#00FF00"));
        canvas.line(0, 40, 60, 40, Stroke("#0000FF", 3, {}, Arrow::last));
        // A 6-on, 6-off dash: x 3 lies in the first dash and x 9 in the first gap.
        canvas.line(0, 50, 60, 50, Stroke("#FFFFFF", 2, {6, 6}));
        // Anchored north-west, the image's top-left corner sits at (100, 60), so (105, 65) falls
        // inside it.
        canvas.image(100, 60,
                     std::make_shared<const Bitmap>(premultiplied(Bitmap(10, 10, argb(255, 1, 2, 3)))),
                     Anchor::nw);
        canvas.text(10, 70, "Hi", Font{"Inter", 9}, "");
    }
    // QColor::name gives "#rrggbb"; it is upper-cased to match the texts below.
    auto at = [&](int x, int y) { return image.pixelColor(x, y).name().toUpper().toStdString(); };
    EXPECT_EQ(at(10, 10), "#D4A24F");
    EXPECT_NE(at(30, 10), at(31, 10)); // half the pixels of a 50 % stipple
    EXPECT_EQ(at(50, 10), "#58B7B4");
    EXPECT_EQ(at(74, 6), "#FF0000");  // upper-right quarter of the pie
    EXPECT_EQ(at(66, 16), "#000000"); // lower-left stays empty
    EXPECT_EQ(at(84, 16), "#00FF00");
    EXPECT_EQ(at(30, 40), "#0000FF");
    EXPECT_EQ(at(3, 50), "#FFFFFF"); // a dash
    EXPECT_EQ(at(9, 50), "#000000"); // a gap
    EXPECT_EQ(at(105, 65), "#010203");
}

} // namespace
} // namespace twk::ui
