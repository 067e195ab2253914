// Start and stop functions of the modules whose areas live elsewhere in the library. Each area
// provides its hook; the module records in QelModule.cpp only point at them.
#pragma once

int qelAppScreenModuleStart();
void qelAppScreenModuleStop();
int qelAppSoundModuleStart();
void qelAppSoundModuleStop();
int qelAppEventModuleStart();
void qelAppEventModuleStop();
int qelAppFontModuleStart();
void qelAppFontModuleStop();
