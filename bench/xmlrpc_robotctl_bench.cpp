// Many SDK clients at once against the running controller: 1 to 64 client
// processes, each with its own connection, call robotctl's XML-RPC server
// and a bare server of the same library (in this process, serving as many
// connections at once) in alternating slots of one run. Reported as
// counters; it opens the controller's fixed ports (make bench isolates it).

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "bench/xmlrpc_rate.h"

namespace {

constexpr int kClients[] = {1, 4, 8, 12, 16, 32, 64};

struct Figure {
    double rate = 0;
    double lowestShare = 0;
};

void BM_XmlrpcManyClients(benchmark::State &state)
{
    xmlrpcrate::BareServer bare(true);
    if (bare.server == nullptr || !xmlrpcrate::WaitForPort(xmlrpcrate::kBarePort)) {
        state.SkipWithError("the bare server did not start (port in use?)");
        return;
    }
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "robotctl";
    const std::filesystem::path source = ROBOT_SOURCE_DIR;
    std::map<std::string, Figure> got;  // "<clients> <target>"
    bool done = false;
    for (auto _ : state) {
        const std::string command = "python3 '" + (source / "bench" / "xmlrpc_clients.py").string() + "' --program '" +
                                    program.string() + "' --source '" + source.string() +
                                    "' --bare-port " + std::to_string(xmlrpcrate::kBarePort);
        FILE *pipe = popen(command.c_str(), "r");
        char line[512];
        while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) {
            printf("%s", line);
            std::istringstream in(line);
            int n = 0;
            std::string target;
            Figure f;
            if (in >> n >> target >> f.rate >> f.lowestShare) got[std::to_string(n) + " " + target] = f;
            else if (std::string(line) == "done\n") done = true;
        }
        if (pipe != nullptr) pclose(pipe);
    }
    if (!done) {
        state.SkipWithError("xmlrpc_clients.py did not finish");
        return;
    }
    const double at8 = got["8 direct"].rate, bareAt8 = got["8 bare"].rate;
    double lowestVs8 = 1e9, bareLowestVs8 = 1e9, lowestShare = 1e9;
    for (int n : kClients) {
        const std::string key = std::to_string(n);
        const Figure &direct = got[key + " direct"], &bareRate = got[key + " bare"];
        state.counters["direct_" + key + "_calls_per_s"] = direct.rate;
        state.counters["bare_" + key + "_calls_per_s"] = bareRate.rate;
        state.counters["direct_vs_bare_" + key] = bareRate.rate > 0 ? direct.rate / bareRate.rate : 0;
        state.counters["lowest_client_share_" + key] = direct.lowestShare;
        // The bare server's own fall shows what the machine, shared with
        // the client processes, left of the rate.
        if (n >= 8 && at8 > 0) lowestVs8 = std::min(lowestVs8, direct.rate / at8);
        if (n >= 8 && bareAt8 > 0) bareLowestVs8 = std::min(bareLowestVs8, bareRate.rate / bareAt8);
        lowestShare = std::min(lowestShare, direct.lowestShare);
    }
    state.counters["lowest_rate_from_8_vs_8"] = lowestVs8;
    state.counters["bare_lowest_rate_from_8_vs_8"] = bareLowestVs8;
    state.counters["lowest_client_share"] = lowestShare;
    for (int n : {1, 4}) {
        const std::string key = std::to_string(n);
        const double b = got[key + " bare"].rate;
        state.counters["getter_" + key + "_calls_per_s"] = got[key + " getter"].rate;
        state.counters["getter_vs_bare_" + key] = b > 0 ? got[key + " getter"].rate / b : 0;
        // The same answer from the bare server: what is left is the bridge.
        const double joints = got[key + " bare_joints"].rate;
        state.counters["getter_vs_bare_joints_" + key] = joints > 0 ? got[key + " getter"].rate / joints : 0;
    }
}
BENCHMARK(BM_XmlrpcManyClients)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
