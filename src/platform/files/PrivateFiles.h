#pragma once

#include <string>

namespace trawlix {

// What the program keeps for its user (settings, secrets, the database, notes, data files, the
// browser profile, the search index) is readable by that user alone: folders 0700, files 0600,
// whatever the umask.

// Creates path and any missing parents with mode 0700. On failure returns false with the OS's
// reason (e.g. "Not a directory") in reason. Folders that exist already are left as they are.
bool MakePrivateFolder(const std::string &path, std::string &reason);

// Takes group and other access away from root and everything under it, so that a tree an older
// version left 0755/0644 becomes 0700/0600. Symbolic links are neither followed nor changed (a
// root that is a link is left alone), entries of other users are left alone, and so is the folder
// leaveAlone with everything in it (the program's own folder, when it lies inside). Best effort:
// what cannot be changed stays as it was. Returns how many entries were changed.
int TightenPrivateTree(const std::string &root, const std::string &leaveAlone = {});

// Files the program writes into folder, or a folder inside it, are the user's alone from then on
// (see WriteFileAtomically). For the program's settings, data and ProgramDir folders.
void KeepFilesPrivateIn(const std::string &folder);
// Whether a file at path is to be kept private by that rule.
bool IsInPrivateFolder(const std::string &path);
// Forgets every folder given to KeepFilesPrivateIn; for tests.
void ForgetPrivateFolders();

}  // namespace trawlix
