#include "ui/qt_canvas.h"

#include <QFontMetricsF>

#include <cmath>

namespace twk::ui {

QFont to_qfont(const Font& font) {
    QFont qfont(QString::fromStdString(font.family));
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size * 96.0 / 72.0))));
    qfont.setBold(font.bold);
    return qfont;
}

namespace {
QColor to_qcolor(const std::string& color) { return QColor(QString::fromStdString(color)); }
} // namespace

void QtCanvas::rectangle(double x1, double y1, double x2, double y2, const std::string& fill,
                         const std::string& outline, double line_width) {
    const QRectF area(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)));
    if (!fill.empty()) painter_.fillRect(area, to_qcolor(fill));
    if (!outline.empty() && line_width > 0) {
        painter_.save();
        painter_.setPen(QPen(to_qcolor(outline), line_width));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(area);
        painter_.restore();
    }
}

void QtCanvas::text(double x, double y, std::string_view text, const Font& font, const std::string& color,
                    Anchor anchor) {
    if (color.empty() || text.empty()) return;
    const QFont qfont = to_qfont(font);
    const QFontMetricsF metrics(qfont);
    const QString label = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const double w = metrics.horizontalAdvance(label);
    const double h = metrics.ascent() + metrics.descent();
    double left = x - w / 2;
    double top = y - h / 2;
    switch (anchor) {
    case Anchor::nw: left = x; top = y; break;
    case Anchor::n: top = y; break;
    case Anchor::ne: left = x - w; top = y; break;
    case Anchor::w: left = x; break;
    case Anchor::e: left = x - w; break;
    case Anchor::sw: left = x; top = y - h; break;
    case Anchor::s: top = y - h; break;
    case Anchor::se: left = x - w; top = y - h; break;
    case Anchor::center: break;
    }
    painter_.save();
    painter_.setFont(qfont);
    painter_.setPen(to_qcolor(color));
    painter_.drawText(QPointF(left, top + metrics.ascent()), label);
    painter_.restore();
}

double QtCanvas::text_width(std::string_view text, const Font& font) {
    const QFontMetricsF metrics(to_qfont(font));
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace twk::ui
