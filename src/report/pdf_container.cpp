/*
 * Lays out a PDF holding one full-page JPEG per page as a sequence of string pieces. It tracks
 * each object's byte offset as pieces are added, so the cross-reference table can be written at
 * the end. Texts live in a deque, whose elements stay put as it grows, so earlier string_views
 * remain valid; the JPEGs are referenced in place. pdf_from_pages concatenates the pieces into one
 * string.
 */
#include "report/pdf_container.h"

#include <cstdio>

namespace twk::report {

namespace {

constexpr std::string_view CONTENT = "q 595 0 0 842 0 0 cm /Im0 Do Q";

// The first call with a null buffer only measures; the second writes, and size + 1 lets snprintf
// put its terminator in the string's trailing null slot.
std::string printed(const char* format, auto... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

} // namespace

PdfPieces pdf_pieces(const std::vector<std::string>& jpeg_pages) {
    PdfPieces out;
    size_t offset = 0;
    const auto add = [&](std::string_view piece) {
        out.pieces.push_back(piece);
        offset += piece.size();
    };
    const auto text = [&](std::string piece) { add(out.texts.emplace_back(std::move(piece))); };

    text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Object 1 is the page tree; each page brings its image, content and page objects; the
    // catalog comes last. The tree is written first but needs the pages' numbers, known here.
    const size_t count = jpeg_pages.size();
    // Page i (from 0) uses object 2+3i for its image, 3+3i for its content and 4+3i for the page
    // itself. With two pages that gives objects 2 to 7, Kids "4 0 R 7 0 R" and catalog 8.
    const size_t objects = 1 + 3 * count + 1;
    std::string kids;
    for (size_t page = 0; page < count; ++page)
        kids += (page > 0 ? " " : "") + std::to_string(4 + 3 * page) + " 0 R";
    std::vector<size_t> offsets;
    const auto object = [&](size_t number, std::string body) {
        offsets.push_back(offset);
        text(std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
    };
    object(1, printed("<< /Type /Pages /Count %zu /Kids [%s] >>", count, kids.c_str()));
    for (size_t page = 0; page < count; ++page) {
        const size_t image = 2 + 3 * page;
        const std::string& jpeg = jpeg_pages[page];
        // The image object is written by hand rather than through object() because its JPEG bytes
        // sit between the header text and the trailing text.
        offsets.push_back(offset);
        text(std::to_string(image) + " 0 obj\n" +
             printed("<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8 /Filter /DCTDecode /Length %zu >>",
                     PAGE_W, PAGE_H, jpeg.size()) +
             "\nstream\n");
        add(jpeg);
        text("\nendstream\nendobj\n");
        object(image + 1,
               printed("<< /Length %zu >>\nstream\n", CONTENT.size()) + std::string(CONTENT) + "\nendstream");
        object(image + 2,
               printed("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << "
                       "/Im0 %zu 0 R >> >> /Contents %zu 0 R >>",
                       PAGE_PT_W, PAGE_PT_H, image, image + 1));
    }
    object(objects, "<< /Type /Catalog /Pages 1 0 R >>");

    const size_t xref = offset;
    // Entries follow object number order, which holds because objects are emitted as 1, 2, 3 and
    // so on in sequence; each entry is exactly 20 bytes.
    std::string table = "xref\n0 " + std::to_string(objects + 1) + "\n0000000000 65535 f \n";
    for (const size_t at : offsets)
        table += printed("%010zu 00000 n \n", at);
    // "%%%%" in the format prints the two percent signs of the end marker.
    table += printed("trailer\n<< /Size %zu /Root %zu 0 R >>\nstartxref\n%zu\n%%%%EOF\n", objects + 1,
                     objects, xref);
    text(std::move(table));
    return out;
}

std::string pdf_from_pages(const std::vector<std::string>& jpeg_pages) {
    const PdfPieces file = pdf_pieces(jpeg_pages);
    std::string joined;
    for (const std::string_view piece : file.pieces)
        joined += piece;
    return joined;
}

} // namespace twk::report
