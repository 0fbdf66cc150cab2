#pragma once

#include <QString>

// Where outputs go: read from the settings file at start-up, written back
// when the window closes.

// The saved output folder, or the default when none is saved: the program
// folder where the user's files live beside the program, else the user's
// Videos folder (made when missing) or the home folder.
QString LoadOutputFolder();
// Writes the folder to the settings file, whole.
void SaveOutputFolderSetting(const QString& folder);
// A folder the user picked, as the window keeps it: with a final '/'.
QString AsOutputFolder(QString folder);
