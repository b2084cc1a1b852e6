/*
 * Shows an SVG picture inside a widget, reading it from the resources when the scenario changes.
 * Show asks MascotRules::Layout for a place, has Build load the picture into the MascotDrawing
 * child, then moves and shows that child, whose paintEvent renders it. The last scenario and its
 * outcome are remembered, so repeated calls such as those during resizing do not read the file
 * again.
 */
#include "Quillmere.Tasks.App/Mascot/MascotImage.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <mutex>

// Q_INIT_RESOURCE declares the registration function, so it has to run outside any namespace: the
// pictures live in a static library, whose resource initializer the linker would otherwise drop.
static void InitMascotPictures()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(Mascot); });
}

namespace Quillmere::Tasks::App::Mascot {

MascotDrawing::MascotDrawing(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MascotDrawing::SetPicture(QSvgRenderer* picture)
{
    // Without this check, setting the current picture again would delete it and then keep the
    // dangling pointer.
    if (picture == m_picture)
        return;
    delete m_picture;
    m_picture = picture;
    if (m_picture)
        m_picture->setParent(this);
    update();
}

void MascotDrawing::paintEvent(QPaintEvent*)
{
    if (!m_picture || !m_picture->isValid())
        return;
    // Uniform scaling: the picture's own proportions inside the drawing, centred.
    QSizeF size = m_picture->viewBoxF().size();
    // An SVG without a usable view box falls back on its default size.
    if (size.isEmpty())
        size = QSizeF(m_picture->defaultSize());
    if (size.isEmpty())
        return;
    // A 100 by 50 picture in an 80 by 80 drawing becomes 80 by 40 and starts at (0, 20).
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_picture->render(&painter, target);
}

MascotImage::MascotImage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MascotImage"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString MascotImage::TemplateKey(MascotScenario scenario)
{
    return QStringLiteral("Mascot") + ToString(scenario) + QStringLiteral("Template");
}

bool MascotImage::Show(MascotScenario scenario)
{
    // m_shown still holds the result of the previous call here; Layout needs it to choose its
    // threshold, so it is updated only afterwards.
    const MascotPlacement placement = MascotRules::Layout(width(), height(), m_shown);
    bool shown = scenario != MascotScenario::None && placement.IsShown();
    if (shown) {
        if (!m_drawing) {
            m_drawing = new MascotDrawing(this);
            m_drawing->setObjectName(QStringLiteral("Mascot"));
            m_drawing->hide();
        }
        // A failed build is remembered too, and is not tried again until another scenario has been
        // asked for. Hiding the picture leaves m_built alone, so the same scenario can return
        // without a rebuild.
        if (scenario != m_built) {
            m_built = scenario;
            m_builtOk = Build(scenario);
        }
        // A picture that could not be read shows nothing.
        shown = m_builtOk;
        if (shown) {
            const int side = static_cast<int>(std::lround(placement.Side));
            m_drawing->setGeometry(static_cast<int>(std::lround(placement.Left)),
                                   static_cast<int>(std::lround(placement.Top)), side, side);
        }
    }
    m_shown = shown;
    if (m_drawing)
        m_drawing->setVisible(shown);
    return shown;
}

bool MascotImage::Build(MascotScenario scenario)
{
    ++m_builds;
    // Has to run before the file is looked up, or the built-in pictures would not be found.
    InitMascotPictures();
    const QString path = m_assets + TemplateKey(scenario) + QStringLiteral(".svg");
    if (!QFile::exists(path)) {
        // Takes away the picture of the previous scenario. Show creates m_drawing before it calls
        // Build, so the pointer is set here.
        m_drawing->SetPicture(nullptr);
        return false;
    }
    auto* picture = new QSvgRenderer(path);
    if (!picture->isValid()) {
        // The renderer has no parent until SetPicture takes it over, so it must be deleted by
        // hand.
        delete picture;
        m_drawing->SetPicture(nullptr);
        return false;
    }
    m_drawing->SetPicture(picture);
    return true;
}

} // namespace Quillmere::Tasks::App::Mascot
