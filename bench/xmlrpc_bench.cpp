// Call rate of the XML-RPC server, started alone in this process, against a
// bare server of the same library with its empty method, both called by the
// same Python client in one run. Reported as counters.

#include <stdlib.h>

#include <filesystem>

#include "basetools/tests/test_root.h"
#include "bench/xmlrpc_rate.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcserver.h"
#include "exthal/kxexhaltcpcmdthread.h"

int XmlrpcRMServerThreadCreate(void);
int XmlrpcRMServerThreadRelease(void);

namespace {

using namespace xmlrpcrate;

void BM_XmlrpcCallRate(benchmark::State &state)
{
    TestRoot root;
    std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
    setenv(EXHAL_LOOPBACK_ENV, "1", 1);
    BareServer bare;
    XmlrpcRMServerThreadCreate();
    if (bare.server == nullptr || !WaitForPort(kBarePort) || !WaitForPort(20003)) {
        fprintf(stderr, "bare: %s\n", bare.env.fault_occurred ? bare.env.fault_string : "ok");
        state.SkipWithError("a server did not start (port in use?)");
        XmlrpcRMServerThreadRelease();
        return;
    }
    MeasureRates(state);
    XmlrpcRMServerThreadRelease();
    unsetenv(EXHAL_LOOPBACK_ENV);
}
BENCHMARK(BM_XmlrpcCallRate)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

