// Stand-ins until the handlers of the remaining method groups are built:
// each answers the int 14 and logs once that it is not available.

#include <atomic>

#include "basetools/tools_log.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {

xmlrpc_value *Unavailable(xmlrpc_env *env, const char *name, std::atomic<bool> *logged)
{
    if (!logged->exchange(true)) Write_Log(LOG_WARN, "xmlrpc method %s is not available", name);
    return xmlrpc_int_new(env, 14);
}

}  // namespace

#define XMLRPC_STANDIN(name)                                                      \
    xmlrpc_value *xmlrpc_##name(xmlrpc_env *env, xmlrpc_value *, void *, void *) \
    {                                                                             \
        static std::atomic<bool> logged{false};                                   \
        return Unavailable(env, #name, &logged);                                  \
    }

