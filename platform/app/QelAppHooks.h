// Start and stop functions of the modules whose areas have not landed yet; the module records in
// QelModule.cpp point at them until each area provides its own.
#pragma once

int qelAppFontModuleStart();
void qelAppFontModuleStop();
