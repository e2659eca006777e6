/*
 * Runs the qpdf and poppler command-line tools on a PDF through run_command and turns their text
 * output into values the tests compare. check_pdf collects qpdf's verdict, pdfinfo's page count
 * and size, and one PdfImage per pdfimages row. render_pdf_page renders one page to a QImage
 * through pdftoppm, and mean_difference compares two images byte by byte.
 */
#include "pdf_tools.h"

#include "support/test_support.h"

#include <sstream>
#include <stdexcept>

namespace twk::testing {

namespace {
// Returns the output and passes the exit code out through status.
std::string run(const std::string& command, int& status) {
    auto [code, out] = run_command(command);
    status = code;
    return out;
}

// Single quotes keep spaces in the path from splitting the command.
std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}
} // namespace

PdfReport check_pdf(const std::filesystem::path& pdf) {
    PdfReport report;
    int status = 0;
    report.qpdf_output = run("qpdf --check " + quoted(pdf), status);
    // Only the exit code decides; the output is kept for the failure message.
    report.qpdf_ok = status == 0;

    std::istringstream info(run("pdfinfo " + quoted(pdf), status));
    for (std::string line; std::getline(info, line);) {
        // stoi skips the spaces after Pages:. The page size is everything from the first non-space
        // after column 10.
        if (line.starts_with("Pages:")) report.pages = std::stoi(line.substr(6));
        if (line.starts_with("Page size:")) report.page_size = line.substr(line.find_first_not_of(' ', 10));
    }

    // page num type width height color comp bpc enc ...
    std::istringstream images(run("pdfimages -list " + quoted(pdf), status));
    std::string line;
    // pdfimages -list starts with a title row and a dashed rule, and both are skipped.
    std::getline(images, line);
    std::getline(images, line);
    while (std::getline(images, line)) {
        std::istringstream fields(line);
        PdfImage image;
        std::string num, type, bpc;
        // A row is kept only if all nine fields read; num, type and bpc are read and dropped.
        if (fields >> image.page >> num >> type >> image.width >> image.height >> image.colour >>
            image.components >> bpc >> image.encoding)
            report.images.push_back(image);
    }
    return report;
}

QImage render_pdf_page(const std::filesystem::path& pdf, int page, const std::filesystem::path& scratch) {
    const std::filesystem::path prefix = scratch / "rendered";
    // -singlefile writes prefix.png without a page suffix, which is the name read back below.
    const auto [status, out] =
        run_command("pdftoppm -png -r 150 -singlefile -f " + std::to_string(page) + " -l " +
                    std::to_string(page) + " " + quoted(pdf) + " " + quoted(prefix));
    // A non-zero exit throws, carrying pdftoppm's output.
    if (status != 0) throw std::runtime_error("pdftoppm failed: " + out);
    return QImage(QString::fromStdString(prefix.string() + ".png"));
}

double mean_difference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB888);
    // b is stretched to a's size, and both become 3 bytes per pixel.
    const QImage right = b.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB888);
    double total = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uchar* p = left.constScanLine(y);
        const uchar* q = right.constScanLine(y);
        for (int x = 0; x < left.width() * 3; ++x)
            total += std::abs(static_cast<int>(p[x]) - static_cast<int>(q[x]));
    }
    // Divides by pixels × 3, so identical images give 0 and black against white gives 255.
    return total / (static_cast<double>(left.width()) * left.height() * 3);
}

} // namespace twk::testing
