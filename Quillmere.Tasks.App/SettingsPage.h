#pragma once

// The settings page lives with its sections under Views/Settings/.
#include "Quillmere.Tasks.App/Views/Settings/SettingsPage.h"
