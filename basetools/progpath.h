#ifndef BASETOOLS_PROGPATH_H
#define BASETOOLS_PROGPATH_H

// Names of robot programs that START or a loader runs. A name is the program
// folder followed by a relative path (sub-folders allowed) with no empty, "."
// or ".." component and no control character, and no link on the way may
// lead out of the folder under the root.

#define PROGRAM_FOLDER "/usr/local/etc/controller/lua/"

// The part of name after the program folder, or null when name breaks the rule.
const char *ProgramPathLeaf(const char *name);
// The same rule for a file to be written in folder (a system path ending in
// '/'): the file itself may be a link, as the write replaces it.
const char *FolderPathLeaf(const char *name, const char *folder);

#endif
