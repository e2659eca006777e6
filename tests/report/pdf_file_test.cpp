// The hand-written PDF around the page JPEGs, checked byte for byte and by the PDF tools a
// reader's viewer is built on.
#include "pdf_tools.h"
#include "report/pdf_container.h"
#include "report/raster_page.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <regex>

namespace twk {
namespace {

using report::FontFaces;
using report::RasterPage;

// Builds count page JPEGs from one set of loaded faces, each with a Page n heading at the margin
// and a hairline at 200.
std::vector<std::string> pages_of(int count) {
    const FontFaces faces = report::load_font_faces();
    std::vector<std::string> jpegs;
    for (int i = 0; i < count; ++i) {
        RasterPage page(faces);
        page.text(report::MARGIN, report::MARGIN, "Page " + std::to_string(i + 1), 40, report::colour::TEXT,
                  true);
        page.hairline(200);
        jpegs.push_back(page.jpeg());
    }
    return jpegs;
}

TEST(PdfContainer, ObjectsCrossReferencesAndTrailerAreLaidOutExactly) {
    const std::vector<std::string> jpegs = pages_of(4);
    const std::string pdf = report::pdf_from_pages(jpegs);

    // The header is 15 bytes: the version line, then a comment line of four bytes above 127, which
    // marks the file as binary.
    EXPECT_EQ(pdf.substr(0, 15), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    // Four pages: the page tree, three objects a page and the catalog.
    EXPECT_NE(pdf.find("1 0 obj\n<< /Type /Pages /Count 4 /Kids [4 0 R 7 0 R 10 0 R 13 0 R] >>\nendobj\n"),
              std::string::npos);
    // Page k, counting from 0, uses object 2 + 3k for its image, 3 + 3k for its contents and 4 +
    // 3k for itself. So the kids are 4, 7, 10 and 13, and the catalog is 14.
    EXPECT_NE(pdf.find("14 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n"), std::string::npos);
    // The 30-byte contents stream scales the image to the full 595 × 842 point page and draws it.
    EXPECT_NE(
        pdf.find("3 0 obj\n<< /Length 30 >>\nstream\nq 595 0 0 842 0 0 cm /Im0 Do Q\nendstream\nendobj\n"),
        std::string::npos);
    EXPECT_NE(
        pdf.find("4 0 obj\n<< /Type /Page /Parent 1 0 R /MediaBox [0 0 595 842] /Resources << /XObject << "
                 "/Im0 2 0 R >> >> /Contents 3 0 R >>\nendobj\n"),
        std::string::npos);
    // The image is 1240 × 1754 pixels, which is A4 at 150 dots per inch (595 / 72 × 150 ≈ 1240).
    // The JPEG is stored as it is under DCTDecode.
    const std::string image_head =
        "2 0 obj\n<< /Type /XObject /Subtype /Image /Width 1240 /Height 1754 /ColorSpace "
        "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
        std::to_string(jpegs[0].size()) + " >>\nstream\n";
    const size_t image = pdf.find(image_head);
    ASSERT_NE(image, std::string::npos);
    // The stream bytes must equal the first page's JPEG exactly.
    EXPECT_EQ(pdf.compare(image + image_head.size(), jpegs[0].size(), jpegs[0]), 0);

    // Every cross-reference entry is 20 bytes and points at its object's first byte.
    const size_t xref = pdf.rfind("xref\n0 15\n0000000000 65535 f \n");
    ASSERT_NE(xref, std::string::npos);
    for (int n = 1; n <= 14; ++n) {
        const std::string entry = pdf.substr(xref + 30 + 20 * static_cast<size_t>(n - 1), 20);
        ASSERT_TRUE(std::regex_match(entry, std::regex("[0-9]{10} 00000 n \n"))) << entry;
        const size_t offset = std::stoul(entry.substr(0, 10));
        // Each offset must land exactly on the text n 0 obj.
        EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
    }
    // /Size 15 counts object 0 along with the 14 real ones, and startxref gives the byte offset of
    // the xref keyword.
    EXPECT_TRUE(pdf.ends_with("trailer\n<< /Size 15 /Root 14 0 R >>\nstartxref\n" + std::to_string(xref) +
                              "\n%%EOF\n"));
}

// check_pdf runs qpdf, pdfinfo and pdfimages, so this test needs those tools installed.
TEST(PdfContainer, ThePdfToolsAcceptTheFileAndSeeTheWholePageImages) {
    testing::TempDir dir;
    const auto path = dir / "report.pdf";
    testing::write_file(path, report::pdf_from_pages(pages_of(3)));
    const testing::PdfReport checked = testing::check_pdf(path);
    EXPECT_TRUE(checked.qpdf_ok) << checked.qpdf_output;
    EXPECT_EQ(checked.pages, 3);
    EXPECT_EQ(checked.page_size, "595 x 842 pts (A4)");
    ASSERT_EQ(checked.images.size(), 3u);
    for (const auto& image : checked.images) {
        EXPECT_EQ(image.width, 1240);
        EXPECT_EQ(image.height, 1754);
        EXPECT_EQ(image.colour, "rgb");
        EXPECT_EQ(image.components, 3);
        EXPECT_EQ(image.encoding, "jpeg");
    }
}

// text returns the drawn height. The default anchor puts the box's top-left corner at the point;
// right_ascender puts the right edge there, and right_middle puts the vertical centre on y.
TEST(RasterPage, TextsAreRememberedWithTheirBoxesByAnchor) {
    RasterPage page(report::load_font_faces());
    const double height = page.text(70, 100, "Carry", 22);
    page.text(1170, 100, "Generated", 16, report::colour::TEXT_3, false, report::TextAnchor::right_ascender);
    page.text(122, 400, "150", 16, report::colour::TEXT_3, false, report::TextAnchor::right_middle);
    // note records a string as well, here the fourth entry.
    page.note("7 Iron  10  150.2");
    const auto& strings = page.strings();
    ASSERT_EQ(strings.size(), 4u);
    EXPECT_EQ(strings[0].x1, 70);
    EXPECT_EQ(strings[0].y1, 100);
    EXPECT_DOUBLE_EQ(strings[0].y2 - strings[0].y1, height);
    EXPECT_GT(height, 15);
    EXPECT_DOUBLE_EQ(strings[1].x2, 1170);
    EXPECT_DOUBLE_EQ((strings[2].y1 + strings[2].y2) / 2, 400);
    EXPECT_EQ(strings[3].text, "7 Iron  10  150.2");
    // Drawn in the text colour over the background.
    bool lettered = false;
    // Scans 70 pixels across and the text's height down from its origin for any pixel other than
    // the background colour 9, 27, 36.
    for (int x = 70; x < 140 && !lettered; ++x) {
        for (int y = 100; y < 100 + static_cast<int>(height) && !lettered; ++y)
            lettered = page.image().pixelColor(x, y) != QColor(9, 27, 36);
    }
    EXPECT_TRUE(lettered);
}

TEST(RasterPage, WithoutAnyFontFileThePagesUseTheBuiltInFont) {
    // A single pattern under a folder that does not exist leaves the regular face empty.
    const report::FontFaces faces = report::load_font_faces({{"/nowhere/Missing%s.ttf", "", "-Bold"}});
    EXPECT_TRUE(faces.regular.isEmpty());
    RasterPage page(faces);
    // The text still has a height, and the page still encodes to more than 1000 bytes.
    EXPECT_GT(page.text(70, 70, "TARNWICK", 20, report::colour::GOLD, true), 0);
    EXPECT_GT(page.jpeg().size(), 1000u);
}

} // namespace
} // namespace twk
