#ifndef FORCECTL_TORQUE_TESTS_FRESH_TORQUE_RECORDS_H
#define FORCECTL_TORQUE_TESTS_FRESH_TORQUE_RECORDS_H

// The torque library's process-wide records as a fresh process has them:
// the compensation and identification records, the joint filters with
// myfilter's histories, the friction-gain setter's first call, the friction
// sampler's rows, the joint-model choice and the torque cycle's own statics. A case that leaves identification armed (solveX.flag)
// would otherwise keep the filter reset of every later case from clearing.

#include <string.h>

#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmcdynfilter_testhooks.h"
#include "forcectl/torque/kxmcfriction.h"
#include "forcectl/torque/kxmcfriction_testhooks.h"
#include "forcectl/torque/kxmcfrictionidentify.h"
#include "forcectl/torque/kxmcfrictionidentify_testhooks.h"
#include "forcectl/torque/kxmcjointmodel.h"
#include "forcectl/torque/kxmcjointmodel_testhooks.h"
#include "forcectl/torque/kxmctorquecontrol.h"
#include "forcectl/torque/kxmctorquecontrol_testhooks.h"
#include "torquecomp_types.h"

inline void FreshTorqueRecords()
{
    memset(&cpd, 0, sizeof cpd);
    memset(&solveX, 0, sizeof solveX);
    memset(&singleJointIdentify, 0, sizeof singleJointIdentify);
    for (int r = 0; r < 7; ++r) memset(kxmcJointFilter(r), 0, sizeof(filter));
    kxmcMyFilterResetForTest();
    jmcFrictionGainResetForTest();
    kxmcFrictionIdentifyResetForTest();
    kxmcJointModelResetForTest();
    kxmcTorqueControlResetForTest();
}

#endif
