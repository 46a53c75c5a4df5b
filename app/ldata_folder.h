#pragma once
// Where an installed Ledra keeps the user's files: the program reads Data/ relative to its
// working folder, and an installed program works in the user's data folder, whose Data/ is
// made from the files bundled with the program.

#include <QString>
#include <QStringList>

// $XDG_DATA_HOME/Ledra, or ~/.local/share/Ledra when XDG_DATA_HOME is unset or relative.
QString UserDataFolder();

// The folder of bundled files (holding Data/) beside an installed program whose executable
// lies in appDir; empty when the program runs from a build tree.
QString BundledFilesFolder(const QString& appDir);

struct TDataFolderSetUp {
  // The files copied, by name; empty when the user already had them all.
  QStringList Copied;
  // Set when the folder or a file could not be made: what failed and why.
  QString Error;
};

// Copies into target each file of bundledData that target lacks; a file the user already has
// is never replaced.
TDataFolderSetUp FillDataFolder(const QString& bundledData, const QString& target);

// The status line's text for a set-up: empty when nothing was copied and nothing failed.
QString DataFolderSetUpText(const TDataFolderSetUp& setUp, const QString& target);
