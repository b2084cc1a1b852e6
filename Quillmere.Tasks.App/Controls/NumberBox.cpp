#include "Quillmere.Tasks.App/Controls/NumberBox.h"

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quillmere::Tasks::App::Controls {

NumberBox::NumberBox(QWidget* parent) : QAbstractSpinBox(parent), m_value(std::numeric_limits<double>::quiet_NaN())
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textEdited, this, &NumberBox::OnTextEdited);
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        // Text that never became a number (a lone "-") shows the value it left.
        double parsed = 0;
        if (!TryParse(lineEdit()->text(), parsed))
            lineEdit()->setText(TextOf(m_value));
    });
}

bool NumberBox::IsEmpty() const
{
    return std::isnan(m_value);
}

void NumberBox::SetValue(double value)
{
    Store(value, false);
}

QSize NumberBox::sizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    // As the base class measures: the widest text and a space for the edit's own margins, two for
    // the cursor.
    const int width = std::max(metrics.horizontalAdvance(QStringLiteral("9999 ")),
                               metrics.horizontalAdvance(lineEdit()->text() + u' ')) +
                      2;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(width, lineEdit()->sizeHint().height()),
                                     this);
}

QSize NumberBox::minimumSizeHint() const
{
    return sizeHint();
}

void NumberBox::stepBy(int steps)
{
    const double from = std::isnan(m_value) ? 0.0 : m_value;
    Store(from + steps, false);
    lineEdit()->selectAll();
}

QString NumberBox::TextOf(double value)
{
    if (std::isnan(value))
        return {};
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return QLocale::c().toString(value, 'g', 15);
}

bool NumberBox::TryParse(const QString& text, double& value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (trimmed.compare(u"inf", Qt::CaseInsensitive) == 0 || trimmed.compare(u"+inf", Qt::CaseInsensitive) == 0) {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (trimmed.compare(u"-inf", Qt::CaseInsensitive) == 0) {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    const double parsed = QLocale::c().toDouble(trimmed, &ok);
    // QLocale answers an infinity for a literal past the double range ("1e999"); it is still a number.
    if (!ok && !std::isinf(parsed))
        return false;
    if (std::isnan(parsed))
        return false;
    value = parsed;
    return true;
}

QValidator::State NumberBox::validate(QString& input, int&) const
{
    double value = 0;
    if (TryParse(input, value))
        return QValidator::Acceptable;
    // Text on its way to a number: a sign, a trailing point or exponent, the start of "inf".
    static const QRegularExpression partial(QStringLiteral(R"(^\s*[+-]?(\d*\.?\d*([eE][+-]?\d*)?|i|in)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return partial.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled NumberBox::stepEnabled() const
{
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

void NumberBox::OnTextEdited(const QString& text)
{
    double value = 0;
    if (TryParse(text, value))
        Store(value, true);
}

void NumberBox::Store(double value, bool fromText)
{
    if (!fromText)
        lineEdit()->setText(TextOf(value));
    updateGeometry(); // a longer number asks for more room
    const bool same = (std::isnan(value) && std::isnan(m_value)) || value == m_value;
    m_value = value;
    if (!same)
        Q_EMIT ValueChanged(value);
}

} // namespace Quillmere::Tasks::App::Controls
