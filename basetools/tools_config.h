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

#endif
