#pragma once

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

namespace twk::testing {

// What the PDF tools of Debian's qpdf and poppler-utils say about a file.
struct PdfImage {
    int page = 0, width = 0, height = 0, components = 0;
    std::string colour, encoding;
};
struct PdfReport {
    bool qpdf_ok = false;
    std::string qpdf_output;
    int pages = 0;
    std::string page_size; // "595 x 842 pts (A4)"
    std::vector<PdfImage> images;
};

PdfReport check_pdf(const std::filesystem::path& pdf);

// The page as pdftoppm renders it at the raster's own resolution (150 dots per inch).
QImage render_pdf_page(const std::filesystem::path& pdf, int page, const std::filesystem::path& scratch);

// The mean difference of two pictures per channel, 0 to 255, after scaling b to a's size.
double mean_difference(const QImage& a, const QImage& b);

} // namespace twk::testing
