#include "Quillmere.Tasks.App/Controls/HintWidth.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace Quillmere::Tasks::App::Controls {

namespace {

// The line edit keeps this much free space on either side of its text, inside its contents.
constexpr int InnerMargin = 2;

QString KeeperName()
{
    return QStringLiteral("HintWidthKeeper");
}

class HintWidthKeeper final : public QObject {
public:
    explicit HintWidthKeeper(QLineEdit* box) : QObject(box) { setObjectName(KeeperName()); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish) {
            auto* box = static_cast<QLineEdit*>(watched);
            box->setMinimumWidth(HintWidth::Needed(box));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int HintWidth::Needed(const QLineEdit* box)
{
    const QMargins margins = box->textMargins();
    const int text = box->fontMetrics().horizontalAdvance(box->placeholderText());
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QSize contents(text + 2 * InnerMargin + margins.left() + margins.right(),
                         box->fontMetrics().height() + margins.top() + margins.bottom());
    // A space's width to spare, so the hint's end does not touch the frame (and the measured advance
    // rounds where the painted text does not).
    const int spare = box->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, box).width() + spare;
}

void HintWidth::Fit(QLineEdit* box)
{
    box->setMinimumWidth(Needed(box));
    if (box->findChild<QObject*>(KeeperName(), Qt::FindDirectChildrenOnly) == nullptr)
        box->installEventFilter(new HintWidthKeeper(box));
}

} // namespace Quillmere::Tasks::App::Controls
