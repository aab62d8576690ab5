#ifndef CMDIFACE_LUARUNTIME_TESTS_CALLEE_FAKES_H
#define CMDIFACE_LUARUNTIME_TESTS_CALLEE_FAKES_H

// Recording fakes of the motion-library callees of the setting built-ins.
// The test program's definition of a callee comes before the library's, so
// each fake notes its call and then hands it on to the library's function,
// unless a test stubbed it with a fixed result.

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

namespace fakes {

struct Record {
    std::vector<std::string> calls;     // "name(args)" in call order
    std::map<std::string, int> stubs;   // fixed results by callee name
    std::map<std::string, long> atCycle;  // stepped cycle of the last call
};

Record &record();
void reset();
// Notes a call; true when the callee is stubbed (its result in *result).
bool note(const char *name, const std::string &args, int *result);
bool called(const std::string &call);
bool calledName(const char *name);

// The library's function that the fake self stands in for, found by the
// fake's own (mangled) symbol name.
template <class F>
F real(F self)
{
    Dl_info info;
    if (dladdr((void *)self, &info) == 0 || info.dli_sname == nullptr) return nullptr;
    return (F)dlsym(RTLD_NEXT, info.dli_sname);
}

}  // namespace fakes

#endif
