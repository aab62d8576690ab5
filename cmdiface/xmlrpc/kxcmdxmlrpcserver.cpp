// The XML-RPC server thread: registers every method and serves them on TCP
// port 20003 until the client-link release terminates it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <string_view>

#include <xmlrpc-c/abyss.h>
#include <xmlrpc-c/base.h>
#include <xmlrpc-c/server.h>
#include <xmlrpc-c/server_abyss.h>

#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcinterface.h"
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

// Element nesting a call may have: the library's own limit of 64 nested
// values takes three elements a level, the call's frame four more. Deeper
// bodies are refused before the library parses them: it builds and frees
// its element tree recursively and would run out of stack long before its
// value nesting limit applies.
constexpr int kMaxElementDepth = 256;
const char kTooDeep[] = "element nesting deeper than 256 levels";
static_assert(kMaxElementDepth == 256, "the refusal names the depth");
// Stack of a connection thread: it survives bodies of some 15 000 nested
// elements, so the deepest one let through uses a small part of it; the
// handlers and their Lua states take the rest.
constexpr size_t kConnectionStack = 1024 * 1024;
// Connections served at once (SDK clients, each with its own connection,
// and peers that only hold one open) and waiting to be accepted. Once all
// are taken the library looks for a free one only every second or so: a
// crowd of idle peers smaller than the limit delays nobody.
constexpr unsigned int kMaxConnections = 256;
constexpr unsigned int kConnectionBacklog = 1024;
// Seconds a connection may wait for the start of a request (its first one
// too), and for the rest of one: an idle or slow peer holds its slot no
// longer. The library counts the rest of a request in whole seconds of the
// clock: with 1 a sound call now and then got a 408 answer, 2 leaves it at
// least a whole second.
constexpr unsigned int kKeepaliveTimeoutS = 1;
constexpr unsigned int kRequestTimeoutS = 2;
// Requests on one kept-alive connection before the server closes it.
constexpr unsigned int kKeepaliveMaxRequests = 10000;
// The motion and bus CPU and that of the cyclic tasks (thread CPU numbers):
// the connection threads and the Lua-state helper run on any other.
const int kRealtimeCpus[] = {2, 3};

// The running server, so that the release can terminate it.
std::mutex g_serverMutex;
TServer *g_server = nullptr;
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

// Skips from pos past the next end mark; false when the body ends first.
bool SkipPast(const std::string_view &body, size_t *pos, const char *mark)
{
    const size_t at = body.find(mark, *pos);
    if (at == std::string_view::npos) return false;
    *pos = at + strlen(mark);
    return true;
}

// The fault a body gets without being parsed: nesting deeper than the
// server allows, or a document type or entity declaration (a call needs
// neither, and entities expand without bound). Anything else the parser
// judges, malformed bodies included.
const char *BodyRefusal(const char *xml, size_t len, int *faultCode)
{
    const std::string_view body(xml, len);
    int depth = 0;
    size_t pos = 0;
    while ((pos = body.find('<', pos)) != std::string_view::npos) {
        ++pos;
        if (pos >= len) break;
        const std::string_view rest = body.substr(pos);
        bool closed = true;
        if (rest[0] == '?') {
            closed = SkipPast(body, &pos, "?>");
        } else if (rest.compare(0, 3, "!--") == 0) {
            closed = SkipPast(body, &pos, "-->");
        } else if (rest.compare(0, 8, "![CDATA[") == 0) {
            closed = SkipPast(body, &pos, "]]>");
        } else if (rest[0] == '!') {
            *faultCode = XMLRPC_PARSE_ERROR;
            return "document type and entity declarations are not accepted";
        } else if (rest[0] == '/') {
            if (depth > 0) --depth;
            closed = SkipPast(body, &pos, ">");
        } else {
            // A start tag ends at the first '>' outside its quoted values.
            char quote = 0;
            while (pos < len && (quote != 0 || body[pos] != '>')) {
                if (quote == 0 && (body[pos] == '"' || body[pos] == '\'')) quote = body[pos];
                else if (quote != 0 && body[pos] == quote) quote = 0;
                ++pos;
            }
            closed = pos < len;
            if (closed && body[pos - 1] != '/' && ++depth > kMaxElementDepth) {
                *faultCode = XMLRPC_LIMIT_EXCEEDED_ERROR;
                return kTooDeep;
            }
        }
        if (!closed) break;
    }
    return nullptr;
}

void PeerText(void *callInfo, char *text, size_t size)
{
    struct in_addr peer;
    if (XmlrpcCallPeer(callInfo, &peer) != 0 || inet_ntop(AF_INET, &peer, text, (socklen_t)size) == nullptr)
        snprintf(text, size, "?");
}

// The call processor of the server's handler, on the connection thread.
void ProcessCall(xmlrpc_env *env, void *registry, const char *xml, size_t len, TSession *session,
                 xmlrpc_mem_block **response)
{
    // Connection threads start on the server thread's CPU; each call's
    // work belongs on the CPUs the real-time threads leave.
    thread_local bool placed = false;
    if (!placed) {
        placed = true;
        XmlrpcPlaceWorkerThread();
    }
    XmlrpcProcessCall(env, (xmlrpc_registry *)registry, xml, len, session, response);
}

// Sets the fault "<what> TCP port 20003: <error>" and frees the library's
// error text (it allocates them with malloc).
void FailWith(xmlrpc_env *env, const char *what, const char *error)
{
    xmlrpc_env_set_fault_formatted(env, XMLRPC_INTERNAL_ERROR, "%s TCP port %u: %s", what, kXmlrpcPort, error);
    free((void *)error);
}

// The server's listening socket; the failure text names the port.
TChanSwitch *Listen(xmlrpc_env *env)
{
    TChanSwitch *listener = nullptr;
    const char *error = nullptr;
    const bool loopback = BindLoopback();
    if (loopback) {
        // Test setting: listen on the loopback address only.
        struct sockaddr_in address;
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_port = htons(kXmlrpcPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ChanSwitchUnixCreate2(PF_INET, (const struct sockaddr *)&address, sizeof address, &listener, &error);
    } else {
        ChanSwitchUnixCreate(kXmlrpcPort, &listener, &error);
    }
    if (error != nullptr) {
        FailWith(env, "cannot listen on", error);
        printf("XML-RPC server: %s\n", env->fault_string);
        return nullptr;
    }
    return listener;
}

// The Abyss server on the listener with the limits above and the call
// processor; false with the fault set when it cannot be set up.
bool CreateServer(xmlrpc_env *env, TServer *server, TChanSwitch *listener, xmlrpc_registry *registry)
{
    const char *error = nullptr;
    ServerCreateSwitch(server, listener, &error);
    if (error != nullptr) {
        FailWith(env, "cannot serve", error);
        return false;
    }
    ServerSetMaxConn(server, kMaxConnections);
    ServerSetMaxConnBacklog(server, kConnectionBacklog);
    ServerSetTimeout(server, kRequestTimeoutS);
    ServerSetKeepaliveTimeout(server, kKeepaliveTimeoutS);
    ServerSetKeepaliveMaxConn(server, kKeepaliveMaxRequests);
    xmlrpc_server_abyss_handler_parms handler;
    memset(&handler, 0, sizeof handler);
    handler.xml_processor = ProcessCall;
    handler.xml_processor_arg = registry;
    handler.xml_processor_max_stack = kConnectionStack;
    handler.uri_path = "/RPC2";
    // The library's size macro reaches the member through a null pointer;
    // offsetof gives the same size, up to and including chunk_response.
    const size_t handlerSize =
        offsetof(xmlrpc_server_abyss_handler_parms, chunk_response) + sizeof handler.chunk_response;
    xmlrpc_server_abyss_set_handler3(env, server, &handler, handlerSize);
    if (!env->fault_occurred) xmlrpc_server_abyss_set_default_handler(server);
    if (!env->fault_occurred) {
        ServerInit2(server, &error);
        if (error != nullptr) FailWith(env, "cannot serve", error);
    }
    if (env->fault_occurred) ServerFree(server);
    return !env->fault_occurred;
}

void Serve(xmlrpc_env *env, xmlrpc_registry *registry)
{
    Write_Log(LOG_INFO, "Running XML-RPC server...");
    xmlrpc_server_abyss_global_init(env);
    if (env->fault_occurred) return;
    TChanSwitch *listener = Listen(env);
    TServer server;
    if (listener == nullptr || !CreateServer(env, &server, listener, registry)) {  // the port is taken, for one
        if (listener != nullptr) ChanSwitchDestroy(listener);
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
        g_server = &server;
    }
    // Returns once terminated and every connection has ended.
    if (run) ServerRun(&server);
    {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        g_server = nullptr;
    }
    ServerFree(&server);
    ChanSwitchDestroy(listener);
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
    if (g_server != nullptr) ServerTerminate(g_server);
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

void XmlrpcProcessCall(xmlrpc_env *env, xmlrpc_registry *registry, const char *xml, size_t len, void *callInfo,
                       xmlrpc_mem_block **response)
{
    int faultCode = 0;
    const char *refusal = BodyRefusal(xml, len, &faultCode);
    if (refusal == nullptr) {
        xmlrpc_registry_process_call2(env, registry, xml, len, callInfo, response);
        return;
    }
    char peer[INET_ADDRSTRLEN];
    PeerText(callInfo, peer, sizeof peer);
    Write_Log(LOG_WARN, "XML-RPC request of %zu bytes from %s refused: %s", len, peer, refusal);
    xmlrpc_env fault;
    xmlrpc_env_init(&fault);
    xmlrpc_env_set_fault(&fault, faultCode, refusal);
    *response = XMLRPC_MEMBLOCK_NEW(char, env, 0);
    if (!env->fault_occurred) xmlrpc_serialize_fault(env, *response, &fault);
    if (env->fault_occurred && *response != nullptr) {
        XMLRPC_MEMBLOCK_FREE(char, *response);
        *response = nullptr;
    }
    xmlrpc_env_clean(&fault);
}

void XmlrpcPlaceWorkerThread(void)
{
    SysThreadRunOutside(kRealtimeCpus, (int)(sizeof kRealtimeCpus / sizeof kRealtimeCpus[0]));
}
