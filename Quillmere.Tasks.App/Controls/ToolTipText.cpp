#include "Quillmere.Tasks.App/Controls/ToolTipText.h"

#include <QTextDocument>

namespace Quillmere::Tasks::App::Controls {

QString ToolTipText::Plain(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped text in a paragraph that keeps white space as typed but still wraps a long tip.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + escaped + QStringLiteral("</p>");
}

} // namespace Quillmere::Tasks::App::Controls
