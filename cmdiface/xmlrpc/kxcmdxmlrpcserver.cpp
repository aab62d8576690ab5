// The XML-RPC server thread: registers every method and serves them on TCP
// port 20003 until the client-link release terminates it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

#include <xmlrpc-c/base.h>
#include <xmlrpc-c/server.h>
#include <xmlrpc-c/server_abyss.h>

#include "basetools/tools_log.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "exthal/kxexhaltcpcmdthread.h"

namespace {

constexpr unsigned int kXmlrpcPort = 20003;

struct MethodEntry {
    const char *name;
    xmlrpc_method2 handler;
};

#define XMLRPC_METHOD_ENTRY(name) {#name, xmlrpc_##name},
const MethodEntry kMethods[kXmlrpcMethodCount] = {XMLRPC_METHOD_NAMES(XMLRPC_METHOD_ENTRY)};
#undef XMLRPC_METHOD_ENTRY

// The running server, so that the release can terminate it.
std::mutex g_serverMutex;
xmlrpc_server_abyss_t *g_server = nullptr;
bool g_terminateRequested = false;

bool BindLoopback()
{
    return exhalBindLoopback();
}

void IgnoreBrokenPipes()
{
    struct sigaction current;
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}

void Serve(xmlrpc_env *env, xmlrpc_registry *registry)
{
    xmlrpc_server_abyss_parms parms;
    memset(&parms, 0, sizeof parms);
    parms.config_file_name = nullptr;
    parms.registryP = registry;
    parms.port_number = kXmlrpcPort;
    parms.log_file_name = nullptr;
    unsigned int parmSize = XMLRPC_APSIZE(log_file_name);
    struct sockaddr_in address;
    if (BindLoopback()) {
        // Test setting: listen on the loopback address only.
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_port = htons(kXmlrpcPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        parms.sockaddr_p = (const struct sockaddr *)&address;
        parms.sockaddrlen = sizeof address;
        parmSize = XMLRPC_APSIZE(sockaddrlen);
    }

    Write_Log(LOG_INFO, "Running XML-RPC server...");
    xmlrpc_server_abyss_global_init(env);
    if (env->fault_occurred) return;
    xmlrpc_server_abyss_t *server = nullptr;
    xmlrpc_server_abyss_create(env, &parms, parmSize, &server);
    if (env->fault_occurred) {  // the port is taken, for one
        xmlrpc_server_abyss_global_term();
        return;
    }

    // A client that goes away mid-reply must not end the process. Only
    // SIGPIPE is ignored: the library's own signal set-up would also take
    // SIGCHLD and reap every child of the controller, so that its system()
    // and pclose() callers would lose their children's exit status.
    IgnoreBrokenPipes();
    bool run = true;
    {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        if (g_terminateRequested) run = false;
        g_server = server;
    }
    if (run) xmlrpc_server_abyss_run_server(env, server);
    {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        g_server = nullptr;
    }
    xmlrpc_server_abyss_destroy(server);
    xmlrpc_server_abyss_global_term();
}

}  // namespace

void *XmlrpcRMServerThread(void *)
{
    Write_Log(LOG_INFO, "XmlrpcRMServerThread thread id is %d", (int)syscall(SYS_gettid));

    // The records stay valid for the registry's whole life.
    static xmlrpc_method_info3 methods[kXmlrpcMethodCount];
    for (int k = 0; k < kXmlrpcMethodCount; ++k) {
        memset(&methods[k], 0, sizeof methods[k]);
        methods[k].methodName = kMethods[k].name;
        methods[k].methodFunction = kMethods[k].handler;
    }

    xmlrpc_env env;
    xmlrpc_env_init(&env);
    xmlrpc_registry *registry = xmlrpc_registry_new(&env);
    if (env.fault_occurred) {
        Write_Log(LOG_ERR, "xmlrpc_registry_new() failed.  %s\n", env.fault_string);
        xmlrpc_env_clean(&env);
        return nullptr;
    }
    for (int k = 0; k < kXmlrpcMethodCount && !env.fault_occurred; ++k)
        xmlrpc_registry_add_method3(&env, registry, &methods[k]);
    if (env.fault_occurred) {
        Write_Log(LOG_ERR, "xmlrpc_registry_add_method3() failed.  %s", env.fault_string);
    } else {
        XmlrpcLuaStatesStart();
        Serve(&env, registry);
        XmlrpcLuaStatesStop();
        if (env.fault_occurred) Write_Log(LOG_ERR, "xmlrpc_server_abyss() failed.  %s", env.fault_string);
    }
    // The thread owns the registry and the fault text: a restart builds both anew.
    xmlrpc_registry_free(registry);
    xmlrpc_env_clean(&env);
    return nullptr;
}

void XmlrpcRMServerTerminate(void)
{
    std::lock_guard<std::mutex> lock(g_serverMutex);
    g_terminateRequested = true;
    if (g_server != nullptr) {
        xmlrpc_env env;
        xmlrpc_env_init(&env);
        xmlrpc_server_abyss_terminate(&env, g_server);
        xmlrpc_env_clean(&env);
    }
}

void XmlrpcRMServerTerminateDone(void)
{
    std::lock_guard<std::mutex> lock(g_serverMutex);
    g_terminateRequested = false;
}

const char *XmlrpcMethodName(int index)
{
    return index >= 0 && index < kXmlrpcMethodCount ? kMethods[index].name : nullptr;
}

xmlrpc_method2 XmlrpcMethodHandler(int index)
{
    return index >= 0 && index < kXmlrpcMethodCount ? kMethods[index].handler : nullptr;
}
