// User device scripts.

#include "peridrv/jdevopenlua.h"

#include <atomic>

namespace {

std::atomic<int16_t> chuckType{0};

}  // namespace

int GetCNCChuckType(int16_t *type)
{
    *type = chuckType;
    return 0;
}

int SetCNCChuckType(int16_t type)
{
    chuckType = type;
    return 0;
}
