#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace twk::report {

// The size of a page raster and of its page in the file (A4 in points).
inline constexpr int PAGE_W = 1240;
inline constexpr int PAGE_H = 1754;
inline constexpr int PAGE_PT_W = 595;
inline constexpr int PAGE_PT_H = 842;

// A PDF of one full-page JPEG per page, written by hand so no PDF library is needed: per page
// an image, a content stream that scales it to the page, and the page; then the page tree
// (object 1), the catalog, the cross-reference table and the trailer. Each page's JPEG is
// PAGE_W x PAGE_H, RGB.
//
// The file as pieces in order: the JPEGs are not copied (the pieces point into them, which must
// outlive the pieces), so a long report is written without a second copy of its pages.
struct PdfPieces {
    std::deque<std::string> texts; // what the pieces between the JPEGs point into
    std::vector<std::string_view> pieces;
};
PdfPieces pdf_pieces(const std::vector<std::string>& jpeg_pages);
// The same file in one string.
std::string pdf_from_pages(const std::vector<std::string>& jpeg_pages);

} // namespace twk::report
