#pragma once
// Twips (1/1440 inch) as the guide's controls are laid out in, the text a result
// view's cell shows, and a widget that lays its children out itself whenever it is
// resized.

#include <QString>
#include <QWidget>
#include <functional>

namespace kelto::guide {

constexpr double kTwipsPerInch = 1440.0;

inline int twipsToPxX(double twips, const QWidget* widget)
{
    return qRound(twips * (widget ? widget->logicalDpiX() : 96) / kTwipsPerInch);
}

inline int twipsToPxY(double twips, const QWidget* widget)
{
    return qRound(twips * (widget ? widget->logicalDpiY() : 96) / kTwipsPerInch);
}

inline double pxToTwipsX(int px, const QWidget* widget)
{
    return px * kTwipsPerInch / (widget ? widget->logicalDpiX() : 96);
}

inline double pxToTwipsY(int px, const QWidget* widget)
{
    return px * kTwipsPerInch / (widget ? widget->logicalDpiY() : 96);
}

// What a result view's cell shows of a text: at most kCellChars characters, far
// more than any cell is wide, the rest cut off with "…". To draw a cell Qt lays out
// its whole text, and a reading's description or unit of 8 MiB would cost some
// 300 MB; the file and the report keep the whole text.
constexpr int kCellChars = 1000;

inline QString cellText(const QString& text)
{
    return text.size() <= kCellChars ? text : text.left(kCellChars) + QChar(0x2026);
}

class LayoutWidget : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

} // namespace kelto::guide
