/*
 * wxWidgets generates the program's entry point and runs launcher_app.
 */
#include "launcher_app.h"

wxIMPLEMENT_APP(launcher_app);
