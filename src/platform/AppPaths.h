#pragma once

#include <QString>

// The program's file and folder, the temporary folder and the tidy lookup,
// all in one place so that tests can point them at a folder of their own.
namespace AppPaths {

QString programFilePath();
// Folder of the program file, ending in a separator.
QString programDir();
// The platform's folder for temporary files, ending in a separator.
QString tempDir();

// File name of the outside tool on this platform.
QString tidyFileName();
// Where tidy is run from: the program's folder first, then PATH. When neither
// has it, the program-folder path is returned so that starting it fails.
QString tidyProgram();

// The settings file, Velquin.ini. Beside the program for now.
QString settingsFilePath();
// Folder of the exception log and the crash record, ending in a separator.
QString logDir();
// The user's own state folder of the program, ending in a separator:
// $XDG_STATE_HOME/velquin/, by default ~/.local/state/velquin/. Not created.
QString userStateDir();

// A folder that only this user can enter (mode 0700), made for this process
// on first use under $XDG_RUNTIME_DIR, else under the temporary folder, with a
// name no one can take first; ends in a separator. Removed at exit. Empty
// when no such folder can be made.
QString privateScratchDir();

// Test overrides; an empty text restores the real value.
void setProgramFilePathOverride(const QString &path);
void setTempDirOverride(const QString &dir);
// Replaces the PATH lookup; "" means "not on PATH", a null QString restores it.
void setTidySearchPathOverride(const QString &searchPath);
void setUserStateDirOverride(const QString &dir);

} // namespace AppPaths
