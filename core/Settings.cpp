#include "core/Settings.h"

AppSettings g_settings;
