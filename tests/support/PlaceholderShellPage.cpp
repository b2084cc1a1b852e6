#include "tests/support/PlaceholderShellPage.h"

#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/ProductInfo.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Quillmere::Testing {

using Tasks::App::AppData;
using Tasks::App::AppSettings;
using Tasks::App::ProductInfo;

PlaceholderShellPage::PlaceholderShellPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShellPage"));
    // Lets the page itself take the keyboard focus that FocusHome gives it.
    setFocusPolicy(Qt::StrongFocus);
    const std::optional<QString>& stored = AppSettings::Current().SelectedList;
    m_key = stored && !stored->isEmpty() ? *stored : QStringLiteral("list:inbox");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    // The stretches of 1 above and 2 below put the labels a third of the way down the free height.
    layout->addStretch(1);
    auto* name = new QLabel(ProductInfo::DisplayName(), this);
    name->setObjectName(QStringLiteral("ShellPageTitle"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    QString path;
    try {
        path = AppData::DataPath();
    } catch (const Foundation::InvalidOperationException&) {
        // Only InvalidOperationException leads to the resolved path; another exception leaves the
        // constructor.
        path = AppData::ResolvePath();
    }
    auto* data = new QLabel(path, this);
    data->setObjectName(QStringLiteral("ShellPageData"));
    data->setAlignment(Qt::AlignCenter);
    data->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(name);
    layout->addWidget(data);
    layout->addStretch(2);
}

QString PlaceholderShellPage::CurrentKey() const
{
    return m_key;
}

void PlaceholderShellPage::SuspendForRestore()
{
    // Nothing runs on its own here: no timers, no navigation.
}

void PlaceholderShellPage::FocusHome(const QString&)
{
    setFocus(Qt::OtherFocusReason);
}

} // namespace Quillmere::Testing
