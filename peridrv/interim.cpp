// Stand-ins for the safety-board frame setters that the bus cycle calls every
// cycle: they keep the words for the frame, which nothing sends yet.

#include <stdint.h>
#include <string.h>

namespace {
uint16_t g_digitalInput1, g_digitalInput2;
uint16_t g_counterId[7], g_counterCrc[7];
}  // namespace

int jdevSetDigitalInput1(uint16_t word)
{
    g_digitalInput1 = word;
    return 0;
}

int jdevSetDigitalInput2(uint16_t word)
{
    g_digitalInput2 = word;
    return 0;
}

int jdevSetEcatSlavePdoCntID(uint16_t *ids)
{
    memcpy(g_counterId, ids, sizeof g_counterId);
    return 0;
}

int jdevSetEcatSlavePdoCntCRC(uint16_t *crcs)
{
    memcpy(g_counterCrc, crcs, sizeof g_counterCrc);
    return 0;
}
