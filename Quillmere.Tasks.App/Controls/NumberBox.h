#pragma once

#include <QAbstractSpinBox>

namespace Quillmere::Tasks::App::Controls {

// A number field that can be empty: Value() is NaN while the text is empty. Numbers are written and
// read invariantly ("2.5"); the arrows step by one from the value (from 0 when empty). There are no
// bounds: the reader decides how to clamp, so 1e300 or infinity reach it as they were typed.
class NumberBox : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit NumberBox(QWidget* parent = nullptr);

    // NaN when empty.
    double Value() const { return m_value; }
    bool IsEmpty() const;
    // A NaN empties the box. Raises ValueChanged when the value changes (NaN to NaN is no change).
    void SetValue(double value);

    void stepBy(int steps) override;

    // Wide enough for four digits, or for the text it holds when that is longer: the base class sizes a
    // spin box from its bounds, and a box without bounds would clip every number typed into it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The invariant text of a value ("" for NaN, "10", "2.7", "1e+300", "inf").
    static QString TextOf(double value);
    // The value of a text: NaN for blank text; none (false) for text that is not a number.
    static bool TryParse(const QString& text, double& value);

Q_SIGNALS:
    void ValueChanged(double value);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    StepEnabled stepEnabled() const override;

private:
    void OnTextEdited(const QString& text);
    void Store(double value, bool fromText);

    double m_value;
};

} // namespace Quillmere::Tasks::App::Controls
