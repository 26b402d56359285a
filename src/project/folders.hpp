// Choosing folders in the system's folder dialog (App::pickFolder,
// chooseGame and chooseRoot, in app.hpp).
#pragma once

#include <string>

// Runs the system's folder dialog with the title to its end: the chosen
// folder as the dialog gave it, or empty text when the user cancelled or
// no dialog could be shown. Blocks; never on the UI thread.
std::string folderDialog(const std::string& title);
