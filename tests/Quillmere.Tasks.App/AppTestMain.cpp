#include "Quillmere.Tasks.App/Host/PartsWiring.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The App tests run with a QApplication (palettes, widgets) on the offscreen platform, and with the
// settings path pointed at a temporary folder, so that the process-wide settings object and every
// save stay away from the user's own "settings.json". The host hands the parts what they read of it,
// as the program does at start.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsFolder;
    qputenv("QUILLMERE_SETTINGS_PATH", settingsFolder.filePath(QStringLiteral("settings.json")).toUtf8());
    QApplication app(argc, argv);
    Quillmere::Tasks::App::PartsWiring::Install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
