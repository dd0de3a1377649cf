#pragma once

// Creates local.db with its schema when it is missing, otherwise migrates it.
// SQL errors are not caught: they end start-up.
void initializeLocalDatabase();
