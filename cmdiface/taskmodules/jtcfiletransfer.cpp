/*
 * Handles program, trajectory and package files on the controller: it starts uploads and
 * downloads, deletes stored programs, and unpacks or builds their tar archives. Transfers check
 * the name, build a path in a global buffer and hand a request to jtcFileTransferStart. After a
 * program has been uploaded, jtcLuaUpLoadUpdate prepares its folder and asks for a point table
 * update; jtcLuaDownLoadPrepare builds an archive that jtcFileDownload can then serve from the
 * same folder. Paths are kept as system paths and pass through SysPath just before they reach the
 * file system or tar.
 */
#include "cmdiface/taskmodules/jtcfiletransfer.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "cmdiface/taskmodules/jtcpointtable.h"

// Passed to posix_spawnp, so a tool runs with this process's environment.
extern char **environ;

// System paths of the latest requests, before SysPath. Each is overwritten by the next request of
// its kind, and the request carries its own copy.
char fileUploadPath[1024];
char fileDownloadPath[1024];

namespace {

// In bytes: a file of 499999 is accepted, one of 500000 is refused.
const int kLargestProgram = 499999;

// Follows symbolic links, and a stat that fails for whatever reason counts as absent.
bool exists(const std::string &sysPath)
{
    struct stat st;
    return stat(SysPath(sysPath.c_str()).c_str(), &st) == 0;
}

bool endsWith(const std::string &s, const char *tail)
{
    const size_t n = strlen(tail);
    // The length test comes first because s.size() - n is unsigned and would wrap for a string
    // shorter than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string uploadFolder(int type)
{
    if (type == 0) return USERFILEPATH;
    if (type == 20) return TRAJFILEPATH;
    return "/tmp/";
}

int removePath(const std::string &sysPath)
{
    return remove(SysPath(sysPath.c_str()).c_str()) == 0 ? 0 : -1;
}

// Removes a program folder: its entries, then the folder.
int removeFolder(const std::string &sysFolder)
{
    // delete_folder_files appends entry names directly, so the folder must end in a slash.
    std::string withSlash = sysFolder + "/";
    delete_folder_files(&withSlash[0]);
    // rmdir removes empty folders only, so an entry that could not be deleted makes this return
    // -1.
    return rmdir(SysPath(sysFolder.c_str()).c_str()) == 0 ? 0 : -1;
}

// A package member is safe when it is relative, has no ".." component and is
// a regular file or a folder. names and verbose come from tar's list option.
bool packageIsSafe(const std::string &names, const std::string &verbose)
{
    std::vector<std::string> members, modes;
    for (size_t at = 0; at < names.size();) {
        const size_t end = names.find('\n', at);
        members.push_back(names.substr(at, end - at));
        at = end == std::string::npos ? names.size() : end + 1;
    }
    for (size_t at = 0; at < verbose.size();) {
        const size_t end = verbose.find('\n', at);
        // The first character of a verbose tar line is the member type: "-" for a regular file,
        // "d" for a folder, "l" for a symbolic link.
        modes.push_back(verbose.substr(at, 1));
        at = end == std::string::npos ? verbose.size() : end + 1;
    }
    // The two lists are matched by position, so unequal lengths would pair a name with another
    // member's type. An empty package is refused too.
    if (members.empty() || members.size() != modes.size()) return false;
    for (size_t i = 0; i < members.size(); i++) {
        const std::string &m = members[i];
        if (m.empty() || m[0] == '/') return false;
        // The added slashes let one search find ".." at the start, middle or end: "a/.." becomes
        // "/a/../" and is refused, while "a..b" becomes "/a..b/" and passes.
        const std::string padded = "/" + m + "/";
        if (padded.find("/../") != std::string::npos) return false;
        if (modes[i] != "-" && modes[i] != "d") return false;
    }
    return true;
}

}  // namespace

// Runs argv[0], looked up in PATH, without a shell, so file names in argv are not interpreted.
// Standard output is appended to output, or discarded when output is null. Returns the exit
// status, or -1 when the pipe or the spawn fails or the tool is ended by a signal.
int jtcRunTool(char *const argv[], std::string *output)
{
    int pipeFd[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the tool; the dup2 copy on standard output does
    // not inherit the flag.
    if (pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr)
        posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would never see end of file.
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        return -1;
    }
    char buf[4096];
    ssize_t n;
    // Drained before waitpid: a tool with more output than the pipe holds would block on writing
    // and never exit. An interrupted read is retried.
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && output != nullptr) output->append(buf, (size_t)n);
    close(pipeFd[0]);
    int status = 0;
    // Reaps the child so that no zombie stays, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Types 0 and 20 go to the program and trajectory folders, other types to /tmp/. Returns -1 for a
// refused name or a transfer that cannot start.
int jtcFileUpload(int fileType, char *fileName, struct in_addr requester)
{
    if (!jtcPlainFileName(fileName)) return -1;
    snprintf(fileUploadPath, sizeof fileUploadPath, "%s%s", uploadFolder(fileType).c_str(), fileName);
    FILE_TRANSFER_REQUEST req;
    memset(&req, 0, sizeof req);
    snprintf(req.path, sizeof req.path, "%s", fileUploadPath);
    req.requester = requester;
    req.head = FRAME_HEAD_FILE;
    req.maxFrame = MAXUPLOADSIZE;
    if (jtcFileTransferStart(&req, 1, "file_upload") != 0) {
        Write_Log(5, "failed to create threadUpload");
        return -1;
    }
    return 0;
}

// Types 1 to 3 name fixed archives and ignore fileName; other types serve a file from the user
// folder.
int jtcFileDownload(int fileType, char *fileName, struct in_addr requester)
{
    switch (fileType) {
    case 1: snprintf(fileDownloadPath, sizeof fileDownloadPath, "/usr/local/etc/controller/rblog.tar.gz"); break;
    case 2: snprintf(fileDownloadPath, sizeof fileDownloadPath, "/usr/local/etc/alldatasources.tar.gz"); break;
    case 3: snprintf(fileDownloadPath, sizeof fileDownloadPath, "/usr/local/etc/kx_user_data.tar.gz"); break;
    default:
        if (!jtcPlainFileName(fileName)) return -1;
        snprintf(fileDownloadPath, sizeof fileDownloadPath, "%s%s", USERFILEPATH, fileName);
    }
    struct stat st;
    const int rtn = stat(SysPath(fileDownloadPath).c_str(), &st);
    // Folders and devices are refused here, before a transfer is started.
    if (rtn != 0 || !S_ISREG(st.st_mode)) {
        printf("stat rtn is %d, strerror is %s\n", rtn, strerror(errno));
        Write_Log(4, "download not a file  %s", fileDownloadPath);
        return -1;
    }
    Write_Log(2, "download file %s", fileDownloadPath);
    FILE_TRANSFER_REQUEST req;
    memset(&req, 0, sizeof req);
    snprintf(req.path, sizeof req.path, "%s", fileDownloadPath);
    req.requester = requester;
    req.head = FRAME_HEAD_FILE;
    if (jtcFileTransferStart(&req, 0, "file_download") != 0) {
        Write_Log(5, "failed to create threadDownLoad");
        return -1;
    }
    return 0;
}

// For type 20 a missing file counts as success. Type 0 removes a program with its package, its
// copy and its folder. Other types return 0 and touch nothing.
int jtcFileDelete(int fileType, char *fileName)
{
    if (fileType == 20) {
        if (!jtcPlainFileName(fileName)) return -1;
        const std::string path = std::string(TRAJFILEPATH) + fileName;
        return exists(path) ? removePath(path) : 0;
    }
    if (fileType != 0) return 0;
    if (!jtcPlainFileName(fileName) || strchr(fileName, '.') == nullptr) return -1;
    const std::string name = fileName;
    // Both forms lead to the same program: "job.lua" loses 4 characters and "job.tar.gz" loses 7,
    // each giving "job".
    std::string base;
    // A ".gz" of 7 characters or fewer, or an empty base, names nothing.
    if (endsWith(name, ".gz") && name.size() > 7) base = name.substr(0, name.size() - 7);
    else if (endsWith(name, ".lua")) base = name.substr(0, name.size() - 4);
    if (base.empty()) return -1;
    const std::string program = std::string(USERFILEPATH) + base + ".lua";
    // The program must exist, while the package, copy and folder are optional. The first failed
    // removal returns at once and leaves the later items in place.
    if (!exists(program)) return LUA_E_LUAFILENOTFOUND;
    if (removePath(program) != 0) return -1;
    const std::string package = std::string(USERFILEPATH) + base + ".tar.gz";
    if (exists(package) && removePath(package) != 0) return -1;
    const std::string copy = std::string(CONTROLLERLUAPATH) + base + ".lua";
    if (exists(copy) && removePath(copy) != 0) return -1;
    const std::string folder = std::string(USERFILEPATH) + base;
    if (exists(folder) && removeFolder(folder) != 0) return -1;
    return 0;
}

// Expects the file already in the user folder. result needs 1024 bytes and is cleared first, so a
// failure without a message leaves it empty. Returns -2 for another suffix, -4 when the point
// database cannot be copied, -1 for other failures here, otherwise the result of the web update.
int jtcLuaUpLoadUpdate(char *fileName, char *result)
{
    memset(result, 0, 1024);
    if (!jtcPlainFileName(fileName)) return -1;
    const std::string name = fileName;
    const std::string hostUser = SysPath(USERFILEPATH);
    struct stat st;
    if (stat((hostUser + name).c_str(), &st) != 0) return -1;
    if (st.st_size > kLargestProgram) {
        snprintf(result, 1024, "LUA FILE SIZE IS TOO LARGE!");
        return -1;
    }
    // Larger programs get more polls: 99999 bytes give 300, 100000 give 700 and 300000 give 1000.
    const int polls = st.st_size < 100000 ? 300 : st.st_size < 300000 ? 700 : 1000;
    std::string base;
    if (endsWith(name, ".lua")) {
        base = name.substr(0, name.size() - 4);
        if (base.empty()) return -1;
        const std::string folder = std::string(USERFILEPATH) + base;
        // An existing folder is rebuilt, so the program starts with a fresh copy of the point
        // database. If the folder cannot be made, the copy below fails and returns -4.
        if (exists(folder)) removeFolder(folder);
        mkdir(SysPath(folder.c_str()).c_str(), 0755);
        std::string source = WEBPOINTDBPATH;
        std::string target = folder + "/web_point.db";
        if (copy_file(&source[0], &target[0]) != 0) return -4;
    } else if (endsWith(name, ".gz") && name.size() > 7) {
        base = name.substr(0, name.size() - 7);
        const std::string archive = hostUser + name;
        std::string names, verbose;
        char *list[] = {(char *)"tar", (char *)"-tzf", (char *)archive.c_str(), nullptr};
        char *listVerbose[] = {(char *)"tar", (char *)"-tvzf", (char *)archive.c_str(), nullptr};
        // Both listings are taken before extraction, so a refused package has written nothing into
        // the user folder.
        if (jtcRunTool(list, &names) < 0 || jtcRunTool(listVerbose, &verbose) < 0) {
            Write_Log(2, "zxvf fail");
            return -1;
        }
        if (!packageIsSafe(names, verbose)) {
            Write_Log(3, "package %s refused: a member is absolute, leaves the folder or is no file", fileName);
            return -1;
        }
        // The owner and permission options stop tar from restoring the archive's owners and exact
        // modes; the umask applies instead.
        char *extract[] = {(char *)"tar",           (char *)"-xzf", (char *)archive.c_str(), (char *)"-C",
                           (char *)hostUser.c_str(), (char *)"--no-same-owner", (char *)"--no-same-permissions",
                           nullptr};
        if (jtcRunTool(extract, nullptr) < 0) {
            Write_Log(2, "zxvf fail");
            return -1;
        }
    } else {
        return -2;
    }
    return jtcPointTableAskWebUpdate((base + ".lua").c_str(), polls, result);
}

// packageName is a bare name such as "job.tar.gz"; the archive then holds the folder "job" and the
// program "job.lua".
int jtcLuaDownLoadPrepare(char *packageName)
{
    if (!jtcPlainFileName(packageName)) return -1;
    const std::string name = packageName;
    if (!endsWith(name, ".gz") || name.size() <= 7) return -1;
    const std::string base = name.substr(0, name.size() - 7);
    const std::string folder = SysPath(USERFILEPATH);
    const std::string program = base + ".lua";
    const std::string archive = folder + name;
    // With -C the members are stored relative to the user folder, the form packageIsSafe requires
    // when the package is uploaded again.
    char *argv[] = {(char *)"tar", (char *)"-C", (char *)folder.c_str(), (char *)"-zcf", (char *)archive.c_str(),
                    (char *)base.c_str(), (char *)program.c_str(), nullptr};
    if (jtcRunTool(argv, nullptr) < 0) {
        Write_Log(2, "zcvf fail");
        return -1;
    }
    return 0;
}

// Two programs give count 2 and "a.lua;b.lua;", in directory order. A folder that cannot be opened
// gives an empty list and still returns 0.
int jtcLuaGetList(int *count, char *list)
{
    *count = 0;
    list[0] = '\0';
    DIR *dir = opendir(SysPath(USERFILEPATH).c_str());
    if (dir == nullptr) return 0;
    size_t used = 0;
    struct dirent *e;
    while ((e = readdir(dir)) != nullptr) {
        if (strstr(e->d_name, ".lua") == nullptr) continue;
        (*count)++;
        const size_t n = strlen(e->d_name);
        // Leaves room for the separator and the terminator. A name that does not fit is skipped
        // but stays counted, so count can exceed the names in list.
        if (used + n + 1 < LUA_LIST_SIZE) {
            memcpy(list + used, e->d_name, n);
            list[used + n] = ';';
            used += n + 1;
            list[used] = '\0';
        }
    }
    closedir(dir);
    return 0;
}

int copy_file(char *source, char *destination)
{
    FILE *in = fopen(SysPath(source).c_str(), "rb");
    // The destination is opened, and thereby truncated, only once the source is open, so a missing
    // source leaves an old copy intact.
    FILE *out = in != nullptr ? fopen(SysPath(destination).c_str(), "wb") : nullptr;
    if (in == nullptr || out == nullptr) {
        printf("文件打开有问题\n");
        if (in != nullptr) fclose(in);
        return -1;
    }
    char buf[1024];
    size_t n;
    int rc = 0;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        if (fwrite(buf, 1, n, out) != n) rc = -1;
    if (ferror(in)) {
        printf("fread error: %s\n", strerror(errno));
        rc = -1;
    }
    fclose(in);
    // Buffered data may reach the disk only at fclose, so its failure counts as a failed copy.
    if (fclose(out) != 0) rc = -1;
    return rc;
}

// folder must end in a slash. A subfolder that is not empty stays, because remove deletes only
// files and empty folders.
void delete_folder_files(char *folder)
{
    const std::string host = SysPath(folder);
    DIR *dir = opendir(host.c_str());
    if (dir == nullptr) return;
    struct dirent *e;
    while ((e = readdir(dir)) != nullptr) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        remove((host + e->d_name).c_str());
    }
    closedir(dir);
}
