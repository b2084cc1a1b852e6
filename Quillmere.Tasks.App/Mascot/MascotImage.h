#pragma once

#include "Quillmere.Tasks.App/Mascot/MascotRules.h"

#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace Quillmere::Tasks::App::Mascot {

// The drawing of one mascot picture, scaled uniformly into the middle of its square.
class MascotDrawing : public QWidget {
    Q_OBJECT

public:
    explicit MascotDrawing(QWidget* parent = nullptr);

    // Takes the renderer over (a previous one is deleted); none draws nothing.
    void SetPicture(QSvgRenderer* picture);
    QSvgRenderer* Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* m_picture = nullptr;
};

// The picture in the corner of an empty list. Show lays the picture out over the control's own size
// (with the hysteresis of MascotRules::Layout), builds the picture of a scenario only when it differs
// from the last one built, and moves and sizes the drawing. The pictures are SVG resources named after
// their template keys ("MascotReadyTemplate.svg"); a missing or unreadable one shows nothing. UI
// thread only.
class MascotImage : public QWidget {
    Q_OBJECT

public:
    // The resource folder of the pictures.
    static inline const QString DefaultAssets = QStringLiteral(":/Mascot/");

    explicit MascotImage(QWidget* parent = nullptr);

    // Whether the picture is shown now.
    bool Show(MascotScenario scenario);

    bool IsShown() const { return m_shown; }
    // The scenario whose picture was built last (None before the first).
    MascotScenario Built() const { return m_built; }
    // How many pictures were built (read by tests: one per change of scenario).
    int BuildCount() const { return m_builds; }
    // The drawing named "Mascot", made on the first picture shown.
    MascotDrawing* Drawing() const { return m_drawing; }

    // The template key of a scenario's picture: "Mascot" + its name + "Template".
    static QString TemplateKey(MascotScenario scenario);
    // Where the pictures are read from (tests point it elsewhere); ends with "/".
    void SetAssetFolder(const QString& folder) { m_assets = folder; }

private:
    bool Build(MascotScenario scenario);

    QString m_assets = DefaultAssets;
    MascotDrawing* m_drawing = nullptr;
    MascotScenario m_built = MascotScenario::None;
    bool m_builtOk = false;
    bool m_shown = false;
    int m_builds = 0;
};

} // namespace Quillmere::Tasks::App::Mascot
