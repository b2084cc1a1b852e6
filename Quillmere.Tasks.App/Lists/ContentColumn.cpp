/*
 * Computes the side margins that centre a column of limited width and applies them to a widget.
 * Place reads the metrics by name, lets ContentColumn::For do the arithmetic in doubles, then
 * subtracts the insets and converts to whole pixels. Values that are not finite travel through the
 * arithmetic and are stopped only at that conversion, where Place gives up and leaves the widget
 * as it was.
 */
#include "Quillmere.Tasks.App/Lists/ContentColumn.h"

#include "Quillmere.Foundation/Errors.h"

#include <QHash>
#include <QWidget>

#include <cmath>
#include <limits>

namespace Quillmere::Tasks::App::Rows {

namespace {

// Halves away from zero; not-a-number stays so.
double RoundAway(double value)
{
    // For example, 2.5 becomes 3 and -2.5 becomes -3.
    return std::round(value);
}

// A margin as a widget takes it: not below 0 and within int range; none when not a finite number.
std::optional<int> WholeMargin(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (value <= 0)
        return 0;
    // Converting a double beyond the int range is undefined behaviour, so the value is capped
    // before the cast.
    const double max = std::numeric_limits<int>::max();
    return static_cast<int>(value >= max ? max : value);
}

double Required(const IContentColumnResources& resources, const QString& name)
{
    auto value = resources.Number(name);
    if (!value)
        throw Foundation::InvalidOperationException(QStringLiteral("The resource \"%1\" is not a number.").arg(name));
    return *value;
}

} // namespace

// With the program's values, a width of 1200 first gives 120 on each side. The 960 left between
// them exceeds 800, so both margins become (1200 - 800) / 2 = 200. A width of 200 gives 20 on each
// side, which the minimum raises to 24, and the remaining 152 needs no cap.
ContentColumnMargins ContentColumn::For(double width, const ContentColumnMetrics& metrics)
{
    // Negative values, negative zero and not-a-number all count as 0.
    const double w = (std::isnan(width) || width <= 0) ? 0.0 : width;
    double left = std::max(w * metrics.MarginFraction - metrics.LeftOffset, metrics.MinMarginLeft);
    double right = std::max(w * metrics.MarginFraction - metrics.RightOffset, metrics.MinMarginRight);
    // std::max keeps its first operand when a comparison involves not-a-number; carry it through.
    const auto nanOf = [](double a, double b, double c, double d) {
        return std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d);
    };
    if (nanOf(metrics.MarginFraction, metrics.LeftOffset, metrics.MinMarginLeft, 0))
        left = std::numeric_limits<double>::quiet_NaN();
    if (nanOf(metrics.MarginFraction, metrics.RightOffset, metrics.MinMarginRight, 0))
        right = std::numeric_limits<double>::quiet_NaN();
    // A not-a-number margin makes this comparison false, so the cap is skipped and the other side
    // keeps its own value.
    if (metrics.MaxTextWidth < w - left - right) {
        const double half = (w - metrics.MaxTextWidth) / 2;
        // Half the difference is added on one side and taken off on the other, so the sum stays w
        // - MaxTextWidth. With margins of 100 and 120 at width 1200, d is -10 and the result is
        // 190 and 210, still 20 apart and 800 between.
        const double d = (left - right) / 2;
        left = half + d;
        right = half - d;
    }
    return {RoundAway(left), RoundAway(right)};
}

std::optional<double> ThemeContentColumnResources::Number(const QString& name) const
{
    // These keys must match the names ReadMetrics asks for; a name not found here makes Required
    // throw.
    static const QHash<QString, double> values{
        {QStringLiteral("ContentColumnMarginFraction"), 0.1},
        {QStringLiteral("ContentColumnMinMarginLeft"), 24},
        {QStringLiteral("ContentColumnMinMarginRight"), 24},
        {QStringLiteral("ContentColumnLeftOffset"), 0},
        {QStringLiteral("ContentColumnRightOffset"), 0},
        {QStringLiteral("ContentColumnMaxTextWidth"), 800},
    };
    const auto found = values.constFind(name);
    if (found == values.cend())
        return std::nullopt;
    return *found;
}

std::optional<QMargins> ThemeContentColumnResources::Thickness(const QString& name) const
{
    if (name == QLatin1String("TodoRowPadding"))
        return QMargins(12, 0, 12, 0);
    return std::nullopt;
}

ContentColumnMetrics ContentColumnLayout::ReadMetrics(const IContentColumnResources& resources)
{
    // The metrics are read afresh on each call, so a resource object whose values change takes
    // effect at the next Place.
    ContentColumnMetrics metrics;
    metrics.MarginFraction = Required(resources, QStringLiteral("ContentColumnMarginFraction"));
    metrics.MinMarginLeft = Required(resources, QStringLiteral("ContentColumnMinMarginLeft"));
    metrics.MinMarginRight = Required(resources, QStringLiteral("ContentColumnMinMarginRight"));
    metrics.LeftOffset = Required(resources, QStringLiteral("ContentColumnLeftOffset"));
    metrics.RightOffset = Required(resources, QStringLiteral("ContentColumnRightOffset"));
    metrics.MaxTextWidth = Required(resources, QStringLiteral("ContentColumnMaxTextWidth"));
    return metrics;
}

bool ContentColumnLayout::Place(QWidget& element, const QMargins& baseInsets, double width,
                                const IContentColumnResources& resources)
{
    const auto margins = ContentColumn::For(width, ReadMetrics(resources));
    const auto padding = resources.Thickness(QStringLiteral("TodoRowPadding"));
    if (!padding)
        throw Foundation::InvalidOperationException(QStringLiteral("The resource \"TodoRowPadding\" is missing."));
    const auto left = WholeMargin(margins.Left - baseInsets.left());
    // Only the right side gives up the row padding. At width 1200 with no base insets, the margins
    // of 200 become 200 on the left and 200 - 12 = 188 on the right.
    const auto right = WholeMargin(margins.Right - baseInsets.right() - padding->right());
    if (!left || !right)
        return false;
    const QMargins wanted(*left, 0, *right, 0);
    // The comparison covers all four sides, so a top or bottom margin set elsewhere also counts as
    // a difference and is reset to 0.
    if (element.contentsMargins() == wanted)
        return false;
    element.setContentsMargins(wanted);
    return true;
}

bool ContentColumnLayout::Place(QWidget& element, const QMargins& baseInsets, double width)
{
    static const ThemeContentColumnResources resources;
    return Place(element, baseInsets, width, resources);
}

} // namespace Quillmere::Tasks::App::Rows
