/*
 * Records on each widget, as a dynamic property, why it last received focus, and translates that
 * into a FocusState on request. The filter observes without consuming events, and has to be
 * installed before a focus event for the reason to be known.
 */
#include "Quillmere.Navigation/FocusReason.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

namespace Quillmere::Navigation {

namespace {

constexpr char ReasonProperty[] = "focusReason";

class FocusReasonFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            watched->setProperty(ReasonProperty, static_cast<int>(static_cast<QFocusEvent*>(event)->reason()));
        return false;
    }
};

} // namespace

void FocusReason::Install()
{
    // The application owns the filter as its parent. The guarded pointer turns null when the
    // filter is destroyed, so a later application object gets a new one.
    static QPointer<FocusReasonFilter> filter;
    if (filter || !qApp)
        return;
    filter = new FocusReasonFilter(qApp);
    qApp->installEventFilter(filter);
}

FocusState FocusReason::From(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return FocusState::Keyboard;
    case Qt::MouseFocusReason:
        return FocusState::Pointer;
    default:
        return FocusState::Programmatic;
    }
}

Qt::FocusReason FocusReason::LastReason(const QWidget* widget)
{
    if (!widget)
        return Qt::NoFocusReason;
    const QVariant reason = widget->property(ReasonProperty);
    return reason.isValid() ? static_cast<Qt::FocusReason>(reason.toInt()) : Qt::NoFocusReason;
}

FocusState FocusReason::Of(const QWidget* widget)
{
    // The recorded reason outlives the focus, so present focus is tested first.
    if (!widget || !widget->hasFocus())
        return FocusState::Unfocused;
    return From(LastReason(widget));
}

} // namespace Quillmere::Navigation
