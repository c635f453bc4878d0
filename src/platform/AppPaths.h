#pragma once

#include <QString>

#include <functional>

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
// What to tell the user when neither place has tidy, so that a failed start
// says what to do about it; empty while tidy is found.
QString tidyMissingText();

// Decides where the program's own files go. Beside the program (the portable
// case) when its folder takes new files, or when `fileName` already lies
// there and can be written; never for an installed copy (one with the menu
// entry of an install in ../share/applications/), nor when `fileName` there
// names something other than a regular file (a folder, a named pipe, a link
// that leads nowhere). Otherwise they go to the user's own folders.
bool keptBesideProgram(const QString &fileName = QString());
// The settings file: Velquin.ini beside the program when keptBesideProgram
// says so, else in userConfigDir(), which is then created when missing.
QString settingsFilePath();
// Folder of the exception log, ending in a separator: the program's folder
// when keptBesideProgram says so, else userStateDir(), created when missing.
QString logDir();
// The user's own settings folder of the program, ending in a separator:
// $XDG_CONFIG_HOME/velquin/, by default ~/.config/velquin/. Not created.
QString userConfigDir();
// The user's own state folder of the program, ending in a separator:
// $XDG_STATE_HOME/velquin/, by default ~/.local/state/velquin/. Not created.
QString userStateDir();
// The licence text: gpl.txt beside the program, else the one in the installed
// documentation folder; the first when neither exists.
QString licenceFilePath();

// A path from the command line made absolute against the current folder.
QString absolutePath(const QString &path);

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
// Replaces the test whether a folder takes new files or a file can be
// written (root writes into read-only folders); an empty function restores it.
using WritableCheck = std::function<bool(const QString &path)>;
void setWritableCheckOverride(WritableCheck check);

} // namespace AppPaths
