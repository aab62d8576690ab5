#include "cmdiface/taskmodules/jtcpointtable.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "basetools/md5.h"
#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/kxexhaltcpcmdthread.h"

char curPointTableName[128];
char updownloadPointTableName[128];

namespace {

const char kConfig[] = "/usr/local/etc/controller/ex_device.config";
const char kUserProgramFolder[] = "/kxuser/";
const int kAcceptWaitMs = 3000;
const int kSocketTimeoutS = 3;
const int kBlock = 8192;
const char kHeadMark[] = "/f/b";
const char kTailMark[] = "/b/f";
const int kAnswerSize = 13;

char pointTableUpdateLuaResult[1024];
std::atomic<uint8_t> pointTableUpdateLuaHasResultFlag{0};

bool fileExists(const char *sysPath)
{
    struct stat st;
    return stat(SysPath(sysPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string tablePath(const char *name) { return std::string(POINTTABLEPATH) + name; }

long long monotonicMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int listenOn(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The previous transfer's connection may still hold the port in TIME_WAIT.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = exhalBindAddress(htonl(INADDR_ANY));
    if (bind(fd, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The requester's connection within the wait, or -1. Other peers are closed
// at once and the wait goes on to its end.
int acceptRequester(int listenFd, int port, struct in_addr requester)
{
    const long long deadline = monotonicMs() + kAcceptWaitMs;
    for (;;) {
        const long long left = deadline - monotonicMs();
        if (left <= 0) return -1;
        struct pollfd p = {listenFd, POLLIN, 0};
        const int ready = poll(&p, 1, (int)left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        struct sockaddr_in peer;
        socklen_t len = sizeof peer;
        const int fd = accept4(listenFd, (struct sockaddr *)&peer, &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (peer.sin_addr.s_addr != requester.s_addr) {
            char text[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            Write_Log(3, "file port %d: connection from %s refused, not the requester", port, text);
            close(fd);
            continue;
        }
        struct timeval tv = {kSocketTimeoutS, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }
}

bool sendAll(int fd, const char *buf, size_t n)
{
    while (n > 0) {
        const ssize_t sent = send(fd, buf, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        buf += sent;
        n -= (size_t)sent;
    }
    return true;
}

void digestText(const uint8_t digest[16], char *out)
{
    for (int i = 0; i < 16; i++) snprintf(out + 2 * i, 3, "%02x", digest[i]);
}

int serveDownload(int fd, const FILE_TRANSFER_REQUEST *req)
{
    char md5[256];
    int size = 0;
    char path[1024];
    snprintf(path, sizeof path, "%s", req->path);
    printf("path is : %s \n", req->path);
    if (jtcPointTableHandleFileForDownLoad(path, md5, &size) != 0) {
        Write_Log(2, "Point Table Download file md5 failed");
        return -1;
    }
    char head[64];
    if (req->head == FRAME_HEAD_POINTTABLE)
        snprintf(head, sizeof head, "%s%08d%.32s", kHeadMark, size + 48, md5);
    else
        snprintf(head, sizeof head, "%s%10d%.32s", kHeadMark, size + 50, md5);
    if (!sendAll(fd, head, (size_t)req->head)) {
        printf("send fail  %d\n", errno);
        return -1;
    }
    const int file = open(SysPath(req->path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    char buf[kBlock];
    long long total = 0;
    while (total < size) {
        const ssize_t n = read(file, buf, sizeof buf);
        if (n <= 0 || !sendAll(fd, buf, (size_t)n)) break;
        total += n;
    }
    close(file);
    if (total != size || !sendAll(fd, kTailMark, 4)) return -1;
    recv(fd, buf, sizeof buf, 0);
    return 0;
}

// Parses the length field of a head; -1 when it is no number in range.
long long frameLength(const char *head, FRAME_HEAD kind, size_t maxFrame)
{
    const int width = kind == FRAME_HEAD_POINTTABLE ? 8 : 10;
    char text[16];
    memcpy(text, head + 4, (size_t)width);
    text[width] = '\0';
    const char *p = text;
    if (kind == FRAME_HEAD_FILE)
        while (*p == ' ') p++;
    if (*p == '\0') return -1;
    long long value = 0;
    for (; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
    }
    if (value < (long long)kind + 4 || value > (long long)maxFrame) return -1;
    return value;
}

}  // namespace

int jtcFileTransferReceive(int fd, const FILE_TRANSFER_REQUEST *req)
{
    // The folder of the file is made when missing (a fresh root has none of
    // the upload folders); a failure to make it or the file is logged, as
    // the client only sees the connection close without an answer.
    const std::string folder = std::string(req->path).substr(0, std::string(req->path).rfind('/') + 1);
    if (!folder.empty() && !SysMakeFolders(folder.c_str()))
        Write_Log(LOG_ERR, "file upload mkdir failed path is %s, %s", folder.c_str(), strerror(errno));
    const std::string target = SysPath(req->path);
    std::string temp = target + ".partXXXXXX";
    const int out = mkostemp(&temp[0], O_CLOEXEC);
    if (out < 0) {
        Write_Log(LOG_ERR, "file upload fopen file failed path is %s, %s", req->path, strerror(errno));
        return -1;
    }
    fchmod(out, 0644);
    const int head = (int)req->head;
    char headBuf[64];
    char tail[4];
    int headHave = 0;
    long long length = -1;
    long long received = 0;
    MD5_CTX md5;
    MD5Init(&md5);
    bool complete = false;
    bool failed = false;
    char buf[kBlock];
    while (!complete && !failed) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            failed = true;
            break;
        }
        printf("get a file size is :%d \n", (int)n);
        for (ssize_t i = 0; i < n && !failed;) {
            if (headHave < head) {
                const int take = (int)std::min<ssize_t>(n - i, head - headHave);
                memcpy(headBuf + headHave, buf + i, (size_t)take);
                headHave += take;
                i += take;
                received += take;
                if (headHave >= 4 && memcmp(headBuf, kHeadMark, 4) != 0) failed = true;
                if (headHave == head) {
                    length = frameLength(headBuf, req->head, req->maxFrame);
                    if (length < 0) failed = true;
                    else printf("find the head, all length is %lld \n", length);
                }
                continue;
            }
            // Bytes before the last four are data, the last four the tail.
            const long long dataEnd = length - 4;
            if (received < dataEnd) {
                const ssize_t take = (ssize_t)std::min<long long>(n - i, dataEnd - received);
                if (write(out, buf + i, (size_t)take) != take) failed = true;
                MD5Update(&md5, (const uint8_t *)buf + i, (uint32_t)take);
                i += take;
                received += take;
            } else if (received < length) {
                tail[received - dataEnd] = buf[i];
                i++;
                received++;
            } else if (req->head == FRAME_HEAD_FILE) {
                break;  // bytes beyond the frame's length are dropped
            } else {
                failed = true;  // a table frame longer than its length never completes
            }
        }
        if (!failed && length >= 0 && received == length) {
            // Only the table frame checks its tail mark.
            if (req->head == FRAME_HEAD_POINTTABLE && memcmp(tail, kTailMark, 4) != 0) failed = true;
            else complete = true;
        }
    }
    if (close(out) != 0) failed = true;
    if (!complete || failed || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    printf("find the end\nfile name :%s\n", req->path);
    uint8_t digest[16];
    MD5Final(&md5, digest);
    char md5Text[33];
    digestText(digest, md5Text);
    printf("the check md5 is: %s\n", md5Text);
    const bool match = memcmp(md5Text, headBuf + head - 32, 32) == 0;
    char answer[kAnswerSize];
    memset(answer, 0, sizeof answer);
    strcpy(answer, match ? "SUCCESS" : "MD5FAIL");
    if (sendAll(fd, answer, sizeof answer)) printf(match ? "md5 check success\n" : "md5 check fail\n");
    return match ? 0 : 1;
}

namespace {

void *transferThread(void *arg)
{
    FILE_TRANSFER_REQUEST *req = (FILE_TRANSFER_REQUEST *)arg;
    const int upload = req->port == PORT_XMLRPC_FILE_RECV;
    jtcFileTransferServe(req, upload);
    free(req);
    return nullptr;
}

int startTable(char *name, struct in_addr requester, int upload)
{
    if (!jtcPlainFileName(name)) return -1;
    if (!upload && !fileExists(tablePath(name).c_str())) return -1;
    snprintf(updownloadPointTableName, sizeof updownloadPointTableName, "%s", name);
    FILE_TRANSFER_REQUEST req;
    memset(&req, 0, sizeof req);
    snprintf(req.path, sizeof req.path, "%s", tablePath(name).c_str());
    req.requester = requester;
    req.port = upload ? PORT_XMLRPC_FILE_RECV : PORT_XMLRPC_FILE_SEND;
    req.head = FRAME_HEAD_POINTTABLE;
    req.maxFrame = POINTTABLE_FRAME_MAX;
    if (jtcFileTransferStart(&req, upload, upload ? "pt_upload" : "pt_download") != 0) {
        Write_Log(5, upload ? "failed to create threadPointTableUpload" : "failed to create threadPointTableDownload");
        return -1;
    }
    return 0;
}

}  // namespace

int jtcPlainFileName(const char *name)
{
    if (name == nullptr || name[0] == '\0' || strlen(name) > 127) return 0;
    if (strchr(name, '/') != nullptr) return 0;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

int jtcPointTableInit(void)
{
    memset(curPointTableName, 0, sizeof curPointTableName);
    int line = 0;
    char value[256] = "";
    if (ConfigFindEntry(kConfig, "POINT_TABLE", "POINT_TABLE_NAME", &line, value) == 0 && jtcPlainFileName(value))
        snprintf(curPointTableName, sizeof curPointTableName, "%s", value);
    return 0;
}

int jtcPointTableSwitch(const char *name)
{
    if (!jtcPlainFileName(name) || !fileExists(tablePath(name).c_str())) {
        Write_Log(2, "Point Table Switch Name Not Found!");
        return -1;
    }
    snprintf(curPointTableName, sizeof curPointTableName, "%s", name);
    ConfigWriteString(kConfig, "POINT_TABLE", "POINT_TABLE_NAME", name);
    return 0;
}

int jtcPointTableUpload(char *name, struct in_addr requester) { return startTable(name, requester, 1); }

int jtcPointTableDownload(char *name, struct in_addr requester) { return startTable(name, requester, 0); }

int jtcPointTableGetCurTableName(char *name)
{
    memset(name, 0, 128);
    memcpy(name, curPointTableName, 127);
    return 0;
}

int jtcPointTableUpdateLua(const char *luaFileName, char *result)
{
    memset(result, 0, 1024);
    if (!jtcPlainFileName(luaFileName) || !fileExists((std::string(kUserProgramFolder) + luaFileName).c_str())) {
        snprintf(result, 1024, "Update Lua Name Not Found!");
        Write_Log(2, "Update Lua Name Not Found!");
        return -1;
    }
    if (curPointTableName[0] == '\0' || !fileExists(tablePath(curPointTableName).c_str())) {
        snprintf(result, 1024, "Update point table name not found!");
        return -2;
    }
    return jtcPointTableAskWebUpdate(luaFileName, 300, result);
}

int jtcPointTableAskWebUpdate(const char *luaFileName, int polls, char *result)
{
    memset(result, 0, 1024);
    memset(pointTableUpdateLuaResult, 0, sizeof pointTableUpdateLuaResult);
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.CmdSrc = 2;
    cmd.nType = SET_CMD_POINTTABLEUPDATELUA;
    snprintf(cmd.msghead, sizeof cmd.msghead, "0");
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "%s", luaFileName);
    cmd.nMsglen = (int32_t)strlen(cmd.msgcontent);
    pointTableUpdateLuaHasResultFlag = 0;
    send_reply_cmd(&cmd);
    // The web front end answers through the command path.
    for (int i = 0; i < polls; i++) {
        if (pointTableUpdateLuaHasResultFlag) {
            snprintf(result, 1024, "%s", pointTableUpdateLuaResult);
            return strncmp(result, "success", 7) == 0 ? 0 : -1;
        }
        usleep(10000);
    }
    snprintf(result, 1024, "TIMEOUTFAIL");
    return -1;
}

int jtcPointTableUpdateLuaResult(const char *result)
{
    memset(pointTableUpdateLuaResult, 0, sizeof pointTableUpdateLuaResult);
    snprintf(pointTableUpdateLuaResult, sizeof pointTableUpdateLuaResult, "%s", result);
    pointTableUpdateLuaHasResultFlag = 1;
    return 0;
}

int jtcPointTableHandleFileForDownLoad(char *path, char *md5Value, int *fileSize)
{
    memset(md5Value, 0, 256);
    const int fd = open(SysPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size > INT_MAX) {
        close(fd);
        return -1;
    }
    *fileSize = (int)st.st_size;
    MD5_CTX ctx;
    MD5Init(&ctx);
    uint8_t buf[1024];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            close(fd);
            return -1;
        }
        MD5Update(&ctx, buf, (uint32_t)n);
        if (n < (ssize_t)sizeof buf) break;
    }
    close(fd);
    uint8_t digest[16];
    MD5Final(&ctx, digest);
    digestText(digest, md5Value);
    return 0;
}

int jtcPointTableGetList(char *folder, int *count, char (*names)[128])
{
    *count = 0;
    DIR *dir = opendir(SysPath(folder).c_str());
    if (dir == nullptr) return 0;
    struct dirent *e;
    while ((e = readdir(dir)) != nullptr) {
        // Every entry is listed; a name longer than an entry holds is cut to
        // its first 127 characters (no function takes a table name that long).
        const size_t n = strnlen(e->d_name, 127);
        memcpy(names[*count], e->d_name, n);
        names[*count][n] = '\0';
        (*count)++;
    }
    closedir(dir);
    return 0;
}

int jtcFileTransferServe(const FILE_TRANSFER_REQUEST *request, int upload)
{
    const bool table = request->head == FRAME_HEAD_POINTTABLE;
    const int tid = (int)syscall(SYS_gettid);
    if (table) Write_Log(2, upload ? "jtcPointTableUpLoadThread id is %d" : "jtcPointTableDownLoadThread id is %d", tid);
    else Write_Log(2, upload ? "jtcUploadThread is %d" : "jtcDownloadThread is %d", tid);
    const int listenFd = listenOn(request->port);
    if (listenFd < 0) {
        printf(upload ? "init socket fail\n" : "init fail\n");
        return -1;
    }
    printf(upload ? "wait for connect\n" : "wait for cnnect\n");
    const int fd = acceptRequester(listenFd, request->port, request->requester);
    // The port is given up as soon as the requester is in: a client that has
    // its answer may at once ask for the next transfer, whose thread must be
    // able to listen on the same port.
    close(listenFd);
    if (fd < 0) {
        printf("no connect\n");
        return -1;
    }
    printf(upload ? "has a connect\n" : "has a cnnect\n");
    const int result = upload ? jtcFileTransferReceive(fd, request) : serveDownload(fd, request);
    close(fd);
    return result;
}

int jtcFileTransferStart(const FILE_TRANSFER_REQUEST *request, int upload, const char *threadName)
{
    FILE_TRANSFER_REQUEST *copy = (FILE_TRANSFER_REQUEST *)malloc(sizeof *copy);
    if (copy == nullptr) return -1;
    *copy = *request;
    copy->port = upload ? PORT_XMLRPC_FILE_RECV : PORT_XMLRPC_FILE_SEND;
    pthread_t tid;
    if (SysThreadCreate(&tid, threadName, 1, 0, 1, transferThread, copy) != 0) {
        free(copy);
        return -1;
    }
    return 0;
}
