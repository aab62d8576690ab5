// File commands of the file-reception channels: the name and the content of
// a Lua program file (105, 106) and of a recorded-trajectory file (109, 110).

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "basetools/progpath.h"
#include "basetools/publicfunc.h"
#include "basetools/sysroot.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/kxexhalThread.h"
#include "exthal/msg_queue_app.h"

uint8_t file_row = 0;

namespace {

const char kLuaFolder[] = PROGRAM_FOLDER;
const char kTpdFolder[] = "/kxtpd/";
const char kDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";

enum { CMD_LUA_NAME = 105, CMD_LUA_CONTENT = 106, CMD_TPD_NAME = 109, CMD_TPD_CONTENT = 110 };

size_t (*g_writer)(const void *, size_t, size_t, FILE *) = fwrite;

void Refuse(const char *why) { fprintf(stderr, "%s%s\n", why, strerror(errno)); }

bool HasControlCharacter(const char *text)
{
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; ++c) {
        if (*c < 0x20 || *c == 0x7f) return true;
    }
    return false;
}

// The recording's name after the recordings folder when it is a plain file
// name there (recordings have no sub-folders), else null.
const char *TpdLeaf(const char *name)
{
    const char *leaf = FolderPathLeaf(name, kTpdFolder);
    return leaf != nullptr && strchr(leaf, '/') == nullptr ? leaf : nullptr;
}

void Answer(int channel, int id, const char *head, int state)
{
    static COMMAND_INTERACTION reply;  // receive thread only
    static char frame[FRAME_TEXT_SIZE];
    memset(&reply, 0, sizeof reply);
    reply.CmdSrc = channel;
    reply.nType = id;
    snprintf(reply.msghead, sizeof reply.msghead, "%.8s", head);
    reply.nState = state;
    memset(frame, 0, sizeof frame);
    MakeData_Command(&reply, frame);
    msg_send(frame, (int)strlen(frame), RpyMsgQueueId(), channel);
}

// Writes content as the file named by the stored name: into a temporary file
// of the same folder, then renamed over the target, so that a failed write
// leaves the old file. Returns 1 done, 0 could not open, -1 short write.
int WriteContent(FILEINFO *info, const char *folder, const char *leaf, const char *content,
                 size_t size)
{
    int dir = open(SysPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dir < 0) return 0;
    std::string tmpName = std::string(".") + leaf + ".tmp";
    unlinkat(dir, tmpName.c_str(), 0);
    int fd = openat(dir, tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd < 0) {
        close(dir);
        return 0;
    }
    info->ftmp = fdopen(fd, "w");
    if (info->ftmp == nullptr) {
        close(fd);
        unlinkat(dir, tmpName.c_str(), 0);
        close(dir);
        return 0;
    }
    size_t written = size > 0 ? g_writer(content, 1, size, info->ftmp) : 0;
    bool whole = written == size && fflush(info->ftmp) == 0 && fsync(fileno(info->ftmp)) == 0;
    fclose(info->ftmp);
    info->ftmp = nullptr;
    if (!whole) {
        unlinkat(dir, tmpName.c_str(), 0);
        close(dir);
        return -1;
    }
    // Renaming over a symlink replaces the link itself, never its target.
    int renamed = renameat(dir, tmpName.c_str(), dir, leaf);
    if (renamed != 0) unlinkat(dir, tmpName.c_str(), 0);
    close(dir);
    return renamed == 0 ? 1 : 0;
}

// Lines of a freshly written file: its newlines plus one; -1 when unreadable.
int CountRows(const char *folder, const char *leaf)
{
    int dir = open(SysPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dir < 0) return -1;
    int fd = openat(dir, leaf, O_RDONLY | O_NOFOLLOW);
    close(dir);
    if (fd < 0) return -1;
    FILE *in = fdopen(fd, "r");
    if (in == nullptr) {
        close(fd);
        return -1;
    }
    int rows = 1;
    for (int c = fgetc(in); c != EOF; c = fgetc(in)) {
        if (c == '\n') ++rows;
    }
    fclose(in);
    return rows;
}

void StoreName(FILEINFO *info, const char *content)
{
    memset(info->filename, 0, sizeof info->filename);
    snprintf(info->filename, sizeof info->filename, "%s", content);
}

// State of a name command: 1 accepted, 0 refused.
int HandleName(FILEINFO *info, int id, const char *content)
{
    if (HasControlCharacter(content)) {
        // Stored it would inject lines into the configuration.
        Write_Log(LOG_WARN, "recvived filename is invalid");
        if (id == CMD_LUA_NAME) info->enbled = 4;
        return 0;
    }
    StoreName(info, content);
    if (id == CMD_TPD_NAME) {
        Write_Log(LOG_INFO, "recvived TPD filename is %s", info->filename);
        if (TpdLeaf(info->filename) == nullptr) {
            Write_Log(LOG_WARN, "recvived filename is invalid");
            return 0;
        }
        if (!SysMakeFolders(kTpdFolder)) printf("mkdir /kxtpd error\n");
        return 1;
    }
    Write_Log(LOG_INFO, "recvived filename is %s", info->filename);
    Write_Log(LOG_INFO, "lua filename:%s", info->filename);
    // A refused name is not kept as the program the next start-up loads.
    if (FolderPathLeaf(info->filename, kLuaFolder) == nullptr) {
        Write_Log(LOG_WARN, "recvived filename is invalid");
        info->enbled = 4;
        return 0;
    }
    ConfigWriteString(kDeviceConfig, "TM_INIT", "TM_LAST_PROG_NAME", info->filename);
    if (!SysMakeFolders(kLuaFolder)) printf("mkdir /kxuser error\n");
    info->enbled = 3;
    Write_Log(LOG_INFO, "lua filename again :%s", info->filename);
    return 1;
}

// State of a content command: 1 done, 0 refused, -1 no answer.
int HandleContent(FILEINFO *info, int id, const char *content, size_t size)
{
    const char *top = kLuaFolder;
    const char *path = FolderPathLeaf(info->filename, kLuaFolder);
    if (path == nullptr) {
        top = kTpdFolder;
        path = TpdLeaf(info->filename);
    }
    // A program may lie in a sub-folder of the program folder: the file is
    // written in that sub-folder, which is made when missing.
    std::string folderText = top;
    const char *leaf = path;
    if (path != nullptr && strrchr(path, '/') != nullptr) {
        leaf = strrchr(path, '/') + 1;
        folderText.append(path, (size_t)(leaf - path));
    }
    const char *folder = folderText.c_str();
    int written = 0;
    if (leaf != nullptr && SysMakeFolders(folder)) written = WriteContent(info, folder, leaf, content, size);
    if (written == 0) {
        printf(id == CMD_LUA_CONTENT ? "file can not open and create!\n" : "tpd filecontent write error !\n");
        info->enbled = 4;
        return 0;
    }
    if (written < 0) {
        printf("filecontent write error !\n");
        return -1;
    }
    info->enbled = 3;
    if (id == CMD_TPD_CONTENT) {
        int rows = CountRows(folder, leaf);
        if (rows < 0) {
            printf("get file total line failure\n");
        } else {
            file_row = (uint8_t)rows;
        }
    }
    printf("recv file is finished\n");
    return 1;
}

}  // namespace

void fileCmdSetWriter(size_t (*writer)(const void *, size_t, size_t, FILE *))
{
    g_writer = writer != nullptr ? writer : fwrite;
}

// The file record is written by the file-port threads and read by the task
// threads and the state threads.
std::mutex g_fileInfoMutex;

FILEINFO *get_luafile_info(FILEINFO *dst)
{
    std::lock_guard<std::mutex> lock(g_fileInfoMutex);
    *dst = *GetFileInfo();
    return dst;
}

FILEINFO *set_luafile_info(FILEINFO *src)
{
    std::lock_guard<std::mutex> lock(g_fileInfoMutex);
    FILEINFO *dst = GetFileInfo();
    *dst = *src;
    return dst;
}

void fileInfoLoadProgram(const char *path)
{
    std::lock_guard<std::mutex> lock(g_fileInfoMutex);
    FILEINFO *info = GetFileInfo();
    memset(info->filename, 0, sizeof info->filename);
    snprintf(info->filename, sizeof info->filename, "%s", path);
    info->enbled = 3;
}

size_t fileInfoProgramName(char *to, size_t size)
{
    std::lock_guard<std::mutex> lock(g_fileInfoMutex);
    const char *name = GetFileInfo()->filename;
    size_t n = strnlen(name, size);
    memcpy(to, name, n);
    return n;
}

int ParseFile_Command(const char *buff, int nlen, int cmdsrc)
{
    if (buff == nullptr || nlen <= 26) {
        Refuse("filedata len is not valid\n");
        return 0;
    }
    if (strncmp(buff, "/f/b", 4) != 0) {
        Refuse("recvived filedata head is parsed error\n");
        return 0;
    }
    if (strncmp(buff + nlen - 4, "/b/f", 4) != 0) {
        Refuse("recvived filedata end is parsed error\n");
        return 0;
    }
    std::string inner(buff + 4, (size_t)nlen - 8);
    char **pieces = nullptr;
    int count = 0;
    const char *separator[] = {"III"};
    if (strsplit(&pieces, &count, inner.c_str(), separator, 1, 1, 0) != 0) {
        Refuse("strsplit error!\n");
        return 0;
    }
    auto release = [&]() {
        for (int i = 0; i < count; ++i) free(pieces[i]);
        free(pieces);
    };
    if (count != 4) {
        Refuse("nstr is error!\n");
        release();
        return 0;
    }
    size_t size = strlen(pieces[3]);
    if (atoi(pieces[2]) != (int)size) {
        Refuse("file content size is error!\n");
        release();
        return 0;
    }
    FILEINFO *info = GetFileInfo();
    int id = atoi(pieces[1]);
    int state = -1;
    std::unique_lock<std::mutex> lock(g_fileInfoMutex);
    switch (id) {
    case CMD_LUA_NAME:
    case CMD_TPD_NAME:
        state = HandleName(info, id, pieces[3]);
        break;
    case CMD_LUA_CONTENT:
    case CMD_TPD_CONTENT:
        state = HandleContent(info, id, pieces[3], size);
        break;
    default:
        break;
    }
    lock.unlock();
    if (state >= 0) Answer(cmdsrc, id, pieces[0], state);
    printf("file rpy cmd is %s  \n", buff);
    release();
    return 1;
}
