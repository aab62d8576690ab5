#ifndef MOTIONCTL_CONTROLLER_TESTS_SAVED_RECORDING_H
#define MOTIONCTL_CONTROLLER_TESTS_SAVED_RECORDING_H

// A recording for playback tests: from joints from, each joint turned by its
// share of by along a smooth start and stop, count samples timeInterval ms
// apart, saved under name as the recording thread saves one (the root's
// program folder must be there). False if the save could not start; *last
// (if given) is the last sample's joints as stored.

#include <math.h>
#include <stdio.h>

#include <memory>

#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "motionctl/controller/tests/robpos_at.h"

// The samples of such a recording into r, with its joints and poses: over
// share of the start and stop (below 1 it ends while still moving).
inline void FillSmoothRecording(TPD_RECORD_INFO *r, const JNTS &from, const double (&by)[6], int count,
                                int timeInterval, double share = 1, JNTS *last = nullptr)
{
    r->tpd.num = count;
    r->tpd.ptype = 1;
    r->tpd.timeInterval = timeInterval;
    for (int i = 0; i < count; ++i) {
        const double f = 0.5 - 0.5 * cos(M_PI * share * i / (count - 1));
        JNTS j = from;
        for (int k = 0; k < 6; ++k) j.v[k] += by[k] * f;
        const ROBPOS pose = RobPosAt(j);
        TPDPOS &p = r->tpd.tpdpos[i];
        p.j1 = (float)j.v[0], p.j2 = (float)j.v[1], p.j3 = (float)j.v[2];
        p.j4 = (float)j.v[3], p.j5 = (float)j.v[4], p.j6 = (float)j.v[5];
        p.x = (float)pose.a1, p.y = (float)pose.a2, p.z = (float)pose.a3;
        p.a = (float)pose.a4, p.b = (float)pose.a5, p.c = (float)pose.a6;
        if (last != nullptr)
            for (int k = 0; k < 6; ++k) last->v[k] = (float)j.v[k];
    }
}

// Saves r under name as the recording thread saves one; false if the save
// could not start.
inline bool SaveRecording(const char *name, TPD_RECORD_INFO *r)
{
    snprintf(r->tpd_name, sizeof r->tpd_name, "%s", name);
    jciSetTPDRecordInfo(r);
    if (jciTPDSaveRecordThreadStart() != 0) return false;
    jciTPDSaveRecordWait();
    return true;
}

inline bool SaveSmoothRecording(const char *name, const JNTS &from, const double (&by)[6], int count,
                                int timeInterval, JNTS *last = nullptr)
{
    std::unique_ptr<TPD_RECORD_INFO> r(new TPD_RECORD_INFO());
    FillSmoothRecording(r.get(), from, by, count, timeInterval, 1, last);
    return SaveRecording(name, r.get());
}

#endif
