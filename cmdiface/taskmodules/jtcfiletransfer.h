#ifndef CMDIFACE_TASKMODULES_JTCFILETRANSFER_H
#define CMDIFACE_TASKMODULES_JTCFILETRANSFER_H

// File transfers of SDK clients over ports 20010 (upload) and 20011
// (download), one connection each after a request, and the user programs of
// the web user-file folder: delete, install of an uploaded program or
// package, packing for download and the program list.

#include <netinet/in.h>

#include <string>

#define USERFILEPATH "/usr/local/etc/web/file/user/"
#define CONTROLLERLUAPATH "/usr/local/etc/controller/lua/"
#define TRAJFILEPATH "/usr/local/etc/controller/lua/traj/"
#define WEBPOINTDBPATH "/usr/local/etc/web/file/web_point.db"
#define FILEBUFSIZE 2097152
#define MAXUPLOADSIZE 524288000
#define LUA_E_LUAFILENOTFOUND 144
#define LUA_LIST_SIZE 10240

extern char fileUploadPath[1024];
extern char fileDownloadPath[1024];

// Starts the transfer thread; only a connection from requester (the address
// of the caller that asked) is served. 0, or -1 (name refused, no such file
// to download, thread not started).
int jtcFileUpload(int fileType, char *fileName, struct in_addr requester);
int jtcFileDownload(int fileType, char *fileName, struct in_addr requester);
// Type 0: a user program with its package, controller copy and folder
// (144 when its ".lua" is missing); type 20: a trajectory file. 0 or -1.
int jtcFileDelete(int fileType, char *fileName);
// Installs an uploaded ".lua" or ".tar.gz" and asks the web front end to
// update it against the point table; result: 1024 bytes. 0, -1, -2 or -4.
int jtcLuaUpLoadUpdate(char *fileName, char *result);
// Packs <base> and <base>.lua of the user-file folder into the named ".tar.gz". 0 or -1.
int jtcLuaDownLoadPrepare(char *packageName);
// Names holding ".lua" of the user-file folder, each followed by ';', into
// list (LUA_LIST_SIZE bytes, as many as fit); count counts them all. 0.
int jtcLuaGetList(int *count, char *list);
// Byte copy between system paths. 0 or -1.
int copy_file(char *source, char *destination);
// Removes the entries of one folder (system path ending in '/'), not recursively.
void delete_folder_files(char *folder);

// Runs a program by argument vector, no shell; stdout into output when not
// null. Its exit code, or -1 when it could not be started.
int jtcRunTool(char *const argv[], std::string *output);

#endif
