#ifndef BASETOOLS_TOOLS_CONFIG_H
#define BASETOOLS_TOOLS_CONFIG_H

// INI-style configuration files: sections "[name]", entries "key = value".
// File names are system paths, resolved under the root directory.

// Value of _entry (in _section, or anywhere when _section is NULL) into result
// (at least 101 characters). 0 found, 1 in every other case.
int ConfigFindEntry(const char *filename, const char *_section, const char *_entry,
                    int *lineno, char *result);

// Rewrite the first entry line of _entry in the whole file (_section is not
// consulted) as "key = %f" or "key = text". The file must exist. 0 when the
// file was rewritten (also when the key does not occur), 1 on failure.
int ConfigWriteEntry(const char *filename, const char *_section, const char *_entry, float value);
int ConfigWriteString(const char *filename, const char *_section, const char *_entry,
                      const char *value);

// Reader helpers.
int ConfigLineEndingIsOK(const char *line);
const char *ConfigSkipWhite(const char *text);
const char *ConfigFisrtCharAfterEqual(const char *text);

// Small helpers of the same module.
int GetPrivateProfileString(const char *section, const char *key, char *retval, int size,
                            const char *filePath);
int WritePrivateProfileString(const char *section, const char *key, const char *val,
                              const char *filePath);
int DeleteConfig(const char *conf_path, const char *conf_name);
char *ltrim(char *szOutput, const char *szInput);
char *r_trim(char *szOutput, const char *szInput);
char *a_trim(char *szOutput, const char *szInput);
int ConfigLoad(const char *filename);

// Every writer above replaces its file through a temporary "<file>.tmpXXXXXX"
// beside it. The orderly stop closes them: later writes fail (errno
// ECANCELED) without touching a file, and the call waits up to boundMs for
// the writes under way. The number still under way (0: none can be left).
int ConfigWritersClose(int boundMs);
// Takes writes again after ConfigWritersClose.
void ConfigWritersOpen(void);
// A module that replaces a settings file of its own through a temporary
// file enters before it creates that file and leaves once it is renamed or
// removed, so that the stop waits for it too: 0 entered, -1 (errno
// ECANCELED) once the writers are closed, with nothing to leave.
int ConfigWriterEnter(void);
void ConfigWriterLeave(void);
// Removes the temporary files a write that did not finish left in folder (a
// system path ending in '/'): "<name>.tmp" and six letters or digits, beside
// a regular file <name>. The number removed.
int ConfigRemoveStaleTemps(const char *folder);
// The same over the folders of the settings files, at start-up.
int ConfigRemoveStaleTempFiles(void);

#endif
