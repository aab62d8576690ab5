// Lua maintenance commands: versions, upgrades, the SSH key and remote
// copies, file digests, the safety board's service functions, the service
// packages, the serial number and the shut-down. Every outside tool runs by
// argument vector, found on PATH, never through a shell.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <lua5.2/lua.hpp>

#include "basetools/md5.h"
#include "basetools/orderlystop.h"
#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/taskmodules/jtcfiletransfer.h"
#include "cmdiface/taskmodules/kxcmdluamaintain.h"
#include "ecathal/jhalintf.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "peridrv/jdevfuncsafetyservice.h"

using namespace luaargs;

namespace {

const char kEtc[] = "/usr/local/etc";
const char kController[] = "/usr/local/etc/controller";
const char kSshFolder[] = "/root/.ssh";
const char kWebUpgradeScript[] = "/root/web/webserver/shell/web_upgrade.sh";
const char kRobotConfig[] = "/usr/local/etc/robot/robot.config";
const char kDefaultControllerAddress[] = "192.168.58.2";
const char kSNFile[] = "/usr/local/etc/robot/SN/SN.txt";
const char kOrderlyStopCommand[] = "robotctl-stop";
// Time for the answer of ShutDownRobotOS to reach its client on every route
// (the 8080 answer passes the reply thread) before the stop begins.
const int kOrderlyStopDelayMs = 500;

// Runs a tool by argument vector; -1 when it cannot be started, else its
// exit status.
int runTool(std::vector<std::string> args, std::string *output = nullptr)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return jtcRunTool(argv.data(), output);
}

std::string sys(const std::string &path) { return SysPath(path.c_str()); }

// Copies a regular file reached without a link; false otherwise.
bool copyPlainFile(const std::string &fromSys, const std::string &toSys)
{
    const int in = open(sys(fromSys).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    bool ok = fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        const int out = open(sys(toSys).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        ok = out >= 0;
        char buf[8192];
        ssize_t n;
        while (ok && (n = read(in, buf, sizeof buf)) > 0) ok = write(out, buf, (size_t)n) == n;
        if (out >= 0) close(out);
    }
    close(in);
    return ok;
}

bool startsWithDash(const char *text) { return text[0] == '-'; }

// The hardware and firmware version texts, joined by commas and pushed.
template <int N, int W>
int versionTexts(lua_State *L, char (&versions)[N][W])
{
    luaResultBegin();
    for (int i = 0; i < N; i++) {
        versions[i][W - 1] = '\0';
        luaResultAppend(i == 0 ? "%s" : ",%s", versions[i]);
        lua_pushstring(L, versions[i]);
    }
    return N;
}

int packStep(std::vector<std::string> args) { return runTool(std::move(args)) < 0 ? -1 : 0; }

// rblog.tar.gz of the log folder, in the controller folder.
int packRbLog(void)
{
    unlink(sys("/usr/local/etc/controller/rblog.tar.gz").c_str());
    return packStep({"tar", "-czf", sys("/usr/local/etc/controller/rblog.tar.gz"), "-C", sys(kController), "rblog/"});
}

// Regular files of a folder tree whose names end in one of the suffixes,
// in name order, without following links.
void listFiles(const std::string &sysFolder, const char *suffix1, const char *suffix2, std::vector<std::string> *out)
{
    DIR *dir = opendir(sys(sysFolder).c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(dir))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = sysFolder + "/" + name;
        struct stat st;
        if (lstat(sys(path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            listFiles(path, suffix1, suffix2, out);
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        auto ends = [&](const char *s) {
            const size_t n = strlen(s);
            return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
        };
        if (ends(suffix1) || ends(suffix2)) out->push_back(path);
    }
}

void writeReadme(void)
{
    const std::string path = sys("/usr/local/etc/README_FILE.txt");
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return;
    fputs("V1.0.0", f);
    fflush(f);
    fsync(fileno(f));
    static const char *const folders[] = {
        "/usr/local/etc/web/file/axle",     "/usr/local/etc/web/file/block",  "/usr/local/etc/web/file/node_graph",
        "/usr/local/etc/web/file/cdsystem", "/usr/local/etc/web/controller",  "/usr/local/etc/web/file/sysvar",
        "/usr/local/etc/web/file/template", "/usr/local/etc/web/file/customer", "/usr/local/etc/web/file/modbus",
    };
    std::vector<std::string> files;
    for (const char *folder : folders) listFiles(folder, ".config", ".db", &files);
    files.push_back("/usr/local/etc/controller/kx_controller_data.db");
    for (const std::string &file : files) fprintf(f, "\n%s", file.c_str());
    fclose(f);
}

void writeAllVersions(void)
{
    FILE *f = fopen(sys("/usr/local/etc/allversions.txt").c_str(), "w");
    if (!f) return;
    char web[256] = "";
    if (FILE *readme = fopen(sys("/usr/local/etc/web/README_WEB.txt").c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, readme)) {
            const char *at = strstr(line, "VERSION=");
            if (!at) continue;
            snprintf(web, sizeof web, "%s", at + 8);
            const size_t n = strlen(web);
            if (n > 0) web[n - 1] = '\0';  // the line end, or the last character
            break;
        }
        fclose(readme);
    }
    char mc[64] = "";
    jmcGetMCVersion(mc);
    fprintf(f, "Web Version: %s\nCTL Version: %s-LA\n", web, mc);
    static char hard[8][22], firm[8][100], encoder[6][100];
    memset(hard, 0, sizeof hard);
    memset(firm, 0, sizeof firm);
    memset(encoder, 0, sizeof encoder);
    kxHalGetHardVersion(hard);
    kxHalGetFirmVersion(firm);
    kxHalGetEncoderVersion(encoder);
    for (int i = 0; i < 8; i++) fprintf(f, "SlaveHardwareVersion%d: %.21s\n", i + 1, hard[i]);
    for (int i = 0; i < 8; i++) fprintf(f, "SlaveFirmwareVersion%d: %.99s\n", i + 1, firm[i]);
    for (int i = 0; i < 6; i++) fprintf(f, "EncoderFirmwareVersion%d: %.99s\n", i + 1, encoder[i]);
    fclose(f);
}

// Steps 1 to 5 of the user-data package. -1 when a tool cannot be started.
int prepareUserData(void)
{
    static const char *const sameName[] = {"user.config",   "exaxis.config", "ex_device.config", "dhpara.config",
                                           "sysvar.config", "speed.config",  "load.config"};
    for (const char *name : sameName)
        if (packStep({"cp", sys(std::string(kController) + "/" + name), sys("/usr/local/etc/web/controller/")}) != 0)
            return -1;
    if (packStep({"cp", sys(kRobotConfig), sys("/usr/local/etc/web/file_factory/controller/robot.config")}) != 0)
        return -1;
    writeReadme();
    unlink(sys("/usr/local/etc/kx_user_data.tar.gz").c_str());
    writeAllVersions();
    return packStep({"tar",
                     "-czf",
                     sys("/usr/local/etc/kx_user_data.tar.gz"),
                     "-C",
                     sys(kEtc),
                     "README_FILE.txt",
                     "web/file/axle/",
                     "web/file/block/",
                     "web/file/node_graph/",
                     "web/file/cdsystem/",
                     "web/file/points/",
                     "web/controller/",
                     "web/file/sysvar/",
                     "web/file/template/",
                     "web/file/user/",
                     "controller/lua/",
                     "web/file/customer/",
                     "web/file/modbus/",
                     "controller/kx_controller_data.db",
                     "allversions.txt"});
}

// Removes old, packs folder of parent into it and copies it into /usr/local/etc.
int packAndCopy(const std::string &parent, const char *folder, const char *archive)
{
    const std::string packed = parent + "/" + archive;
    unlink(sys(packed).c_str());
    if (packStep({"tar", "-czf", sys(packed), "-C", sys(parent), folder}) != 0) return -1;
    return packStep({"cp", sys(packed), sys(kEtc)});
}

int prepareAllData(void)
{
    if (prepareUserData() != 0) return -1;
    if (packStep({"cp", sys("/usr/local/etc/web/log/log.db"), sys(kEtc)}) != 0) return -1;
    if (packRbLog() != 0 || packStep({"cp", sys("/usr/local/etc/controller/rblog.tar.gz"), sys(kEtc)}) != 0)
        return -1;
    jdevGetSafetyBoardLog();
    if (packStep({"cp", sys("/tmp/KX_SAFE_H7_LOG.tar.gz"), sys(kEtc)}) != 0) return -1;
    if (packAndCopy("/usr/local/etc/slave_station", "interpret_log", "interpret_log.tar.gz") != 0) return -1;
    if (packAndCopy(kController, "errordata", "errordata.tar.gz") != 0) return -1;
    static const char *const parts[] = {"kx_user_data.tar.gz", "rblog.tar.gz",         "log.db",
                                        "KX_SAFE_H7_LOG.tar.gz", "interpret_log.tar.gz", "errordata.tar.gz"};
    std::vector<std::string> args = {"tar", "-czf", sys("/usr/local/etc/alldatasources.tar.gz"), "-C", sys(kEtc)};
    for (const char *part : parts) args.push_back(part);
    const int r = packStep(args);
    for (const char *part : parts) unlink(sys(std::string(kEtc) + "/" + part).c_str());
    return r;
}

struct UpgradeRun {
    std::string script;
    std::string address;
};

void *webUpgradeBody(void *arg)
{
    UpgradeRun *run = static_cast<UpgradeRun *>(arg);
    runTool({run->script, run->address});
    delete run;
    return nullptr;
}

}  // namespace

int GetMCVersion(lua_State *L)
{
    needArgs(L, 1);
    if (typedInt(L, 1) == 1) {
        char version[64] = "";
        jmcGetMCVersion(version);
        luaResultBegin();
        luaResultAppend("%s-LA", version);
    }
    return pushOne(L);
}

int GetSoftwareVersion(lua_State *L)
{
    if (lua_gettop(L) != 0) return luaL_error(L, "robot errorcode:%d", kNumParam);
    char model[64] = "", web[64] = "", controller[64] = "";
    if (jtcGetSoftwareVersion(model, web, controller) == -1) return luaL_error(L, "robot errorcode:%d", kCmdFailure);
    luaResultBegin();
    luaResultAppend("%s,%s,%s", model, web, controller);
    lua_pushstring(L, model);
    lua_pushstring(L, web);
    lua_pushstring(L, controller);
    return 3;
}

int GetSlaveHardVersion(lua_State *L)
{
    static thread_local char versions[8][22];
    memset(versions, 0, sizeof versions);
    kxHalGetHardVersion(versions);
    return versionTexts(L, versions);
}

int GetSlaveFirmVersion(lua_State *L)
{
    static thread_local char versions[8][100];
    memset(versions, 0, sizeof versions);
    kxHalGetFirmVersion(versions);
    return versionTexts(L, versions);
}

int GetSDKVersion(lua_State *L)
{
    luaResultBegin();
    luaResultAppend("SDK 1.0.0.0");
    lua_pushstring(L, "SDK 1.0.0.0");
    return 1;
}

int GetEncoderVersion(lua_State *L)
{
    static thread_local char versions[6][100];
    memset(versions, 0, sizeof versions);
    kxHalGetEncoderVersion(versions);
    versionTexts(L, versions);
    lua_settop(L, 0);
    return pushOne(L);
}

int SetEncoderUpgrade(lua_State *L)
{
    raiseIf(L, kxHalSetEncoderUpgrade() != 0, kCmdFailure);
    return pushOne(L);
}

int WebAppUpgrade(lua_State *L)
{
    int line = 0;
    char address[256] = "";
    if (ConfigFindEntry(kRobotConfig, "eth1", "eth1_IP", &line, address) != 0)
        snprintf(address, sizeof address, "%s", kDefaultControllerAddress);
    struct in_addr parsed;
    raiseIf(L, inet_pton(AF_INET, address, &parsed) != 1, kParamValue);
    UpgradeRun *run = new UpgradeRun{sys(kWebUpgradeScript), address};
    pthread_t tid;
    if (SysThreadCreate(&tid, "webupgrade", -1, 0, 1, webUpgradeBody, run) != 0) {
        delete run;
        return luaRaiseCode(L, 0);
    }
    return pushOne(L);
}

int SoftwareUpgrade(lua_State *L)
{
    needArgs(L, 0);
    jtcWebServerOperate("1");
    return pushOne(L);
}

int SetSoftwareUpgradeState(lua_State *L)
{
    needArgs(L, 1);
    jtcSetSoftwareUpgradeState(typedInt(L, 1));
    return pushOne(L);
}

namespace {

// The new pair is made beside the old one and renamed over it, so that the
// folder's other files (authorized and known hosts) stay. 0 with the public
// key, or the code to raise. Kept apart from the built-in so that no string
// is alive when the built-in raises (a raise skips destructors).
int makeKeyPair(std::string *key)
{
    const std::string folder = sys(kSshFolder);
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 && mkdir(folder.c_str(), 0700) != 0) return kCmdFailure;
    char suffix[64];
    static int s_counter = 0;
    snprintf(suffix, sizeof suffix, "/.id_rsa.new.%d.%d", (int)getpid(), ++s_counter);
    const std::string fresh = folder + suffix;
    unlink(fresh.c_str());
    unlink((fresh + ".pub").c_str());
    if (runTool({"ssh-keygen", "-q", "-t", "rsa", "-N", "", "-f", fresh}) < 0) return kCmdFailure;
    const int fd = open((fresh + ".pub").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlink(fresh.c_str());
        return kCmdFailure;
    }
    char block[1024];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) {
        Write_Log(LOG_INFO, "count = %d", (int)n);
        key->append(block, (size_t)n);
    }
    close(fd);
    const bool renamed = rename(fresh.c_str(), (folder + "/id_rsa").c_str()) == 0 &&
                         rename((fresh + ".pub").c_str(), (folder + "/id_rsa.pub").c_str()) == 0;
    return renamed ? 0 : kCmdFailure;
}

// The copy's exit status; a new host's first key is recorded, a changed key
// refused, never a prompt.
int runRemoteCopy(int mode, const char *user, const char *host, const char *remotePath, const char *localPath)
{
    const std::string remote = std::string(user) + "@" + host + ":" + remotePath;
    std::vector<std::string> args = {"scp",
                                     "-o",
                                     "BatchMode=yes",
                                     "-o",
                                     "StrictHostKeyChecking=accept-new",
                                     "-o",
                                     "UserKnownHostsFile=" + sys(kSshFolder) + "/known_hosts",
                                     "--"};
    args.push_back(mode == 0 ? remote : localPath);
    args.push_back(mode == 0 ? localPath : remote);
    return runTool(args);
}

}  // namespace

int GetSSHKeygen(lua_State *L)
{
    int code;
    {
        std::string key;
        code = makeKeyPair(&key);
        if (code == 0) {
            Write_Log(LOG_INFO, "keygen = %s", key.c_str());
            luaResultBegin();
            luaResultAppend("%s", key.c_str());
            lua_pushstring(L, key.c_str());
        }
    }
    if (code != 0) return luaRaiseCode(L, code);
    return 1;
}

int SetSSHScpCmd(lua_State *L)
{
    needArgs(L, 5);
    const int mode = typedInt(L, 1);
    const char *user = luaL_checkstring(L, 2);
    const char *host = luaL_checkstring(L, 3);
    const char *remotePath = luaL_checkstring(L, 4);
    const char *localPath = luaL_checkstring(L, 5);
    raiseIf(L, mode != 0 && mode != 1, kParamValue);
    // A leading "-" would be read as an option of the tool.
    raiseIf(L, startsWithDash(user) || startsWithDash(host) || startsWithDash(remotePath) || startsWithDash(localPath),
            kParamValue);
    Write_Log(LOG_INFO, "scp mode %d %s@%s:%s %s", mode, user, host, remotePath, localPath);
    raiseIf(L, runRemoteCopy(mode, user, host, remotePath, localPath) != 0, kCmdFailure);
    Write_Log(LOG_DEBUG, "scp cmd success");
    return pushOne(L);
}

int ComputeFileMD5(lua_State *L)
{
    needArgs(L, 1);
    const int fd = open(sys(luaL_checkstring(L, 1)).c_str(), O_RDONLY | O_CLOEXEC);
    raiseIf(L, fd < 0, kParamValue);
    MD5_CTX ctx;
    MD5Init(&ctx);
    uint8_t block[1024];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) MD5Update(&ctx, block, (uint32_t)n);
    close(fd);
    raiseIf(L, n < 0, kCmdFailure);
    uint8_t digest[16];
    MD5Final(&ctx, digest);
    char hex[33];
    for (int i = 0; i < 16; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    luaResultBegin();
    luaResultAppend("%s", hex);
    lua_pushstring(L, hex);
    return 1;
}

int SetSafetyFirmUpgrade(lua_State *L)
{
    needArgs(L, 1);
    raiseIf(L, jexhSafetyBoardFirmUpgrade(luaL_checkstring(L, 1)) != 0, kCmdFailure);
    return pushOne(L);
}

int GetSafetyBoardLog(lua_State *L)
{
    needArgs(L, 0);
    raiseIf(L, jexhGetSafetyBoardLog() != 0, kCmdFailure);
    return pushOne(L);
}

int GetSafetyFirmVersion(lua_State *L)
{
    needArgs(L, 0);
    static thread_local char version[1024];
    memset(version, 0, sizeof version);
    raiseIf(L, jexhGetSafetyFirmVersion(version) != 0, kCmdFailure);
    version[sizeof version - 1] = '\0';
    luaResultBegin();
    luaResultAppend("%s", version);
    return pushOne(L);
}

int SetSafetyComMonitorStart(lua_State *L)
{
    needArgs(L, 0);
    jexhSetSafetyComMonitorStart();
    return pushOne(L);
}

int SetSafetyComMonitorStop(lua_State *L)
{
    needArgs(L, 0);
    jexhSetSafetyComMonitorStop();
    return pushOne(L);
}

int SetSafetyComMonitorClear(lua_State *L)
{
    needArgs(L, 0);
    jexhSetSafetyComMonitorClear();
    return pushOne(L);
}

int UpdateSystemKernelMsg(lua_State *L)
{
    std::string kernel;
    if (runTool({"dmesg"}, &kernel) >= 0) {
        const int out = open(sys("/usr/local/etc/controller/rblog/kernel_log.msg").c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out >= 0) {
            if (write(out, kernel.data(), kernel.size()) < 0) Write_Log(LOG_ERR, "kernel log write failed");
            close(out);
        }
    }
    copyPlainFile("/tmp/messages", "/usr/local/etc/controller/rblog/messages");
    luaSleepUs(L, 1000000);
    return pushOne(L);
}

int RbLogDownloadPrepare(lua_State *L)
{
    raiseIf(L, packRbLog() != 0, kCmdFailure);
    return pushOne(L);
}

int DataPackageDownloadPrepare(lua_State *L)
{
    raiseIf(L, prepareUserData() != 0, kCmdFailure);
    return pushOne(L);
}

int AllDataSourceDownloadPrepare(lua_State *L)
{
    raiseIf(L, prepareAllData() != 0, kCmdFailure);
    return pushOne(L);
}

int GetRobotSN(lua_State *L)
{
    FILE *f = fopen(sys(kSNFile).c_str(), "r");
    if (!f) {
        Write_Log(LOG_ERR, "open SNFilePath failed");
        return luaRaiseCode(L, kCmdFailure);
    }
    char line[512];
    std::string sn;
    bool failed = false;
    for (;;) {
        if (!fgets(line, 510, f)) {
            failed = ferror(f) != 0;
            break;
        }
        if (strlen(line) <= 10) continue;
        // key: "value"
        const char *colon = strchr(line, ':');
        const char *open = colon ? strchr(colon, '"') : nullptr;
        const char *close = open ? strchr(open + 1, '"') : nullptr;
        if (close) sn.assign(open + 1, close);
        break;
    }
    fclose(f);
    if (failed) {
        Write_Log(LOG_ERR, "do not fine the SN in SNFilePath ");
        return luaRaiseCode(L, kCmdFailure);
    }
    luaResultBegin();
    luaResultAppend("%s", sn.c_str());
    lua_pushstring(L, sn.c_str());
    return 1;
}

// The command line of ShutDownRobotOS, run through the shell: robot.config
// [RobotOS] SHUTDOWN_CMD, halt when it is missing or empty. The value
// robotctl-stop names the controller's own orderly stop in its place: on a
// simulated cell the host is no robot's operating system to stop.
int ShutDownRobotOS(lua_State *L)
{
    needArgs(L, 0);
    char command[256] = "";
    int line = 0;
    if (ConfigFindEntry(kRobotConfig, "RobotOS", "SHUTDOWN_CMD", &line, command) != 0 || command[0] == '\0')
        snprintf(command, sizeof command, "%s", "halt");
    if (strcmp(command, kOrderlyStopCommand) == 0) {
        Write_Log(LOG_INFO, "ShutDownRobotOS: orderly stop of robotctl");
        raiseIf(L, OrderlyStopAfter(kOrderlyStopDelayMs) != 0, kCmdFailure);
        return pushOne(L);
    }
    Write_Log(LOG_INFO, "ShutDownRobotOS: %s", command);
    // A command that exits non-zero has not shut the system down: the
    // caller must not take the controller for gone.
    const int status = runTool({"sh", "-c", command});
    if (status != 0) {
        Write_Log(LOG_ERR, "ShutDownRobotOS: %s failed, exit status %d", command, status);
        return luaRaiseCode(L, kCmdFailure);
    }
    return pushOne(L);
}
