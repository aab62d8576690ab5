// Call rates over loopback of the XML-RPC server on 20003 against a bare
// server of the same library with one empty method, both called by the same
// Python client in one run: a Lua-bridged getter that does not wait
// (GetActualJointPosDegree with 1) and a direct method (ImmStopJOG).
#ifndef BENCH_XMLRPC_RATE_H
#define BENCH_XMLRPC_RATE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <xmlrpc-c/base.h>
#include <xmlrpc-c/server.h>
#include <xmlrpc-c/server_abyss.h>
#include "basetools/tests/test_paths.h"

namespace xmlrpcrate {


constexpr unsigned int kBarePort = 20093;

inline xmlrpc_value *EmptyMethod(xmlrpc_env *env, xmlrpc_value *, void *, void *) { return xmlrpc_int_new(env, 0); }

// The answer of GetActualJointPosDegree, an error code and six angles in
// full digits, with no work behind it: what the client spends reading that
// answer, beside the empty method's single integer.
inline xmlrpc_value *JointsMethod(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    static const double angles[6] = {14.25742574257425, -35.64356435643564, 71.28712871287129,
                                     -17.82178217821782, 8.91089108910891,  3.564356435643564};
    xmlrpc_value *answer = xmlrpc_array_new(env);
    xmlrpc_value *item = xmlrpc_int_new(env, 0);
    xmlrpc_array_append_item(env, answer, item);
    xmlrpc_DECREF(item);
    for (double a : angles) {
        item = xmlrpc_double_new(env, a);
        xmlrpc_array_append_item(env, answer, item);
        xmlrpc_DECREF(item);
    }
    return answer;
}

inline bool PortAnswers(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, (sockaddr *)&addr, sizeof addr) == 0;
    close(fd);
    return ok;
}

inline bool WaitForPort(int port)
{
    for (int k = 0; k < 500 && !PortAnswers(port); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return PortAnswers(port);
}

// The bare server: the library's defaults, the empty method and the
// getter's answer, loopback only. With
// manyClients it serves as many connections at once as the controller's
// server, with its time-outs, so that it stays a reference beyond the
// library's default of 16 connections.
struct BareServer {
    xmlrpc_env env;
    xmlrpc_registry *registry = nullptr;
    xmlrpc_server_abyss_t *server = nullptr;
    std::thread thread;
    sockaddr_in addr{};

    explicit BareServer(bool manyClients = false)
    {
        xmlrpc_env_init(&env);
        xmlrpc_server_abyss_global_init(&env);
        registry = xmlrpc_registry_new(&env);
        xmlrpc_method_info3 info = {"Empty", EmptyMethod, nullptr, 0, nullptr, nullptr};
        xmlrpc_registry_add_method3(&env, registry, &info);
        xmlrpc_method_info3 joints = {"Joints", JointsMethod, nullptr, 0, nullptr, nullptr};
        xmlrpc_registry_add_method3(&env, registry, &joints);
        xmlrpc_server_abyss_parms parms{};
        parms.registryP = registry;
        parms.port_number = kBarePort;
        addr.sin_family = AF_INET;
        addr.sin_port = htons(kBarePort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        parms.sockaddr_p = (const sockaddr *)&addr;
        parms.sockaddrlen = sizeof addr;
        if (manyClients) {
            parms.max_conn = 256;
            parms.max_conn_backlog = 1024;
            parms.timeout = 2;
            parms.keepalive_timeout = 1;
            parms.keepalive_max_conn = 10000;
        }
        xmlrpc_server_abyss_create(&env, &parms, manyClients ? XMLRPC_APSIZE(max_conn_backlog) : XMLRPC_APSIZE(sockaddrlen),
                                   &server);
        if (!env.fault_occurred)
            thread = std::thread([this] {
                xmlrpc_env runEnv;
                xmlrpc_env_init(&runEnv);
                xmlrpc_server_abyss_run_server(&runEnv, server);
                xmlrpc_env_clean(&runEnv);
            });
    }
    ~BareServer()
    {
        if (server != nullptr) {
            xmlrpc_server_abyss_terminate(&env, server);
            if (thread.joinable()) thread.join();
            xmlrpc_server_abyss_destroy(server);
        }
        if (registry != nullptr) xmlrpc_registry_free(registry);
        xmlrpc_env_clean(&env);
    }
};


// Runs the Python client against the bare server and 20003 (both up) and
// reports rates, ratios and 99th percentiles as counters.
inline void MeasureRates(benchmark::State &state)
{
    const std::string script = (std::filesystem::path(ROBOT_SOURCE_DIR) / "bench" / "xmlrpc_bench_client.py").string();
    std::map<std::string, double> rate, p99;
    for (auto _ : state) {
        const std::string command = "python3 " + script + " " + std::to_string(kBarePort) + " 2000";
        FILE *pipe = popen(command.c_str(), "r");
        char line[256];
        while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) {
            std::istringstream in(line);
            std::string name;
            double r = 0, p50 = 0, p = 0;
            if (in >> name >> r >> p50 >> p) {
                rate[name] = r;
                p99[name] = p;
            }
        }
        if (pipe != nullptr) pclose(pipe);
    }
    state.counters["bare_calls_per_s"] = rate["bare"];
    state.counters["getter_calls_per_s"] = rate["getter"];
    state.counters["direct_calls_per_s"] = rate["direct"];
    state.counters["getter_vs_bare"] = rate["bare"] > 0 ? rate["getter"] / rate["bare"] : 0;
    state.counters["direct_vs_bare"] = rate["bare"] > 0 ? rate["direct"] / rate["bare"] : 0;
    state.counters["getter_p99_ms"] = p99["getter"];
    state.counters["bare_p99_ms"] = p99["bare"];
}

}  // namespace xmlrpcrate

#endif
