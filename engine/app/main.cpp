#include "engine/app/VNMain.h"

int main(int argc, char** argv) { return qelWinMain(vnAppDescriptor(), argc, argv); }
