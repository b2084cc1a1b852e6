#pragma once

#include <QMargins>
#include <QString>

#include <optional>

class QWidget;

namespace Quillmere::Tasks::App::Rows {

// The sizes that shape the list area's centred column.
struct ContentColumnMetrics {
    double MarginFraction = 0;
    double MinMarginLeft = 0;
    double MinMarginRight = 0;
    double LeftOffset = 0;
    double RightOffset = 0;
    double MaxTextWidth = 0;
};

struct ContentColumnMargins {
    double Left = 0;
    double Right = 0;
};

// The side margins of the list area for an available width: a fraction of the width with minimum
// margins, and when the column between them would be wider than the text width, margins that make it
// exactly that wide while keeping their left-right difference. Whole numbers, halves away from zero.
// A negative or not-a-number width counts as 0; a not-a-number metric gives not-a-number margins.
class ContentColumn {
public:
    static ContentColumnMargins For(double width, const ContentColumnMetrics& metrics);
};

// The named sizes the layout reads: the six metrics "ContentColumnMarginFraction",
// "ContentColumnMinMarginLeft", "ContentColumnMinMarginRight", "ContentColumnLeftOffset",
// "ContentColumnRightOffset", "ContentColumnMaxTextWidth" and the thickness "TodoRowPadding".
class IContentColumnResources {
public:
    virtual ~IContentColumnResources() = default;
    // The number of the name; none when the name is missing or not a number.
    virtual std::optional<double> Number(const QString& name) const = 0;
    // The thickness of the name; none when missing.
    virtual std::optional<QMargins> Thickness(const QString& name) const = 0;
};

// The program's values.
class ThemeContentColumnResources final : public IContentColumnResources {
public:
    std::optional<double> Number(const QString& name) const override;
    std::optional<QMargins> Thickness(const QString& name) const override;
};

// Sets the list area's side margins from the width of the content side.
class ContentColumnLayout {
public:
    // Reads the metrics (a missing one throws InvalidOperationException naming it), computes the
    // margins, takes off the base insets and the row padding's right side (never below 0) and sets
    // the element's contents margins to (left, 0, right, 0) when they differ. Margins that are not
    // finite numbers are never assigned. Returns whether the margins changed.
    static bool Place(QWidget& element, const QMargins& baseInsets, double width,
                      const IContentColumnResources& resources);
    // With the program's values.
    static bool Place(QWidget& element, const QMargins& baseInsets, double width);

    static ContentColumnMetrics ReadMetrics(const IContentColumnResources& resources);
};

} // namespace Quillmere::Tasks::App::Rows
