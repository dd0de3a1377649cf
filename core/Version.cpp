/*
 * Defines the one version text that the whole program shares; it is empty until assigned.
 */
#include "core/Version.h"

std::string g_versionText;
