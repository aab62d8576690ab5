#ifndef MOTIONCTL_WELDING_TESTS_SIMSEAMSENSOR_H
#define MOTIONCTL_WELDING_TESTS_SIMSEAMSENSOR_H

// A simulated laser seam sensor behind the laser driver's calls. The seam is
// a polyline in base coordinates; the sensor's laser line lies in the x-z
// plane of the sensor frame with a view of +-30 mm across (x) and 50 to
// 150 mm in range (z). A reading is the seam's crossing of that plane, seen
// from the measured flange pose (mpb.t6) and the sensor's own mounting, in
// sensor coordinates: idenify 1 inside the view, else 0. Faults: a gap in
// the seam, a single outlier jump, a frozen reading, a reference setting
// other than 0 or 1 (the read then copies nothing and returns 1). Every
// laser, search and track request is recorded in order.

#include <math.h>
#include <string.h>

#include <utility>
#include <vector>

#include "exthal/kxexhalDrvapp.h"
#include "jubomath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

struct SimSeamSensor {
    std::vector<VECT> seam;  // polyline in base, mm
    POS_SENSOR_CTL mount;  // where the sensor really sits
    int referenceSetting = 0;  // the driver's reference setting
    double viewAcross = 30, rangeNear = 50, rangeFar = 150;
    // Faults.
    double gapFrom = -1, gapTo = -1;  // arc length along the seam without a seam, mm
    int outlierAt = -1;  // reading number (from 1) that jumps once
    double outlierJump = 8;  // mm added to x of that reading
    int freezeFrom = -1;  // from this reading number on the reading stays

    int readings = 0;
    WELD_POS frozen{};
    std::vector<std::pair<char, uint8_t>> requests;  // kind 'L', 'S', 'T' and status

    SimSeamSensor()
    {
        mount.posSensorInstall = 0;
        unitTrsf(&mount.posSensorInEnd);
        unitTrsf(&mount.posSensorInBase);
    }

    // The seam point seen from this flange pose, without faults.
    WELD_POS Measure(const TRSF &flange) const
    {
        WELD_POS r;
        memset(&r, 0, sizeof r);
        TRSF sensor = mount.posSensorInBase;
        if (mount.posSensorInstall == 0) multTrsf(&sensor, &flange, &mount.posSensorInEnd);
        TRSF inv;
        invertTrsf(&inv, &sensor);
        double along = 0;
        for (size_t i = 0; i + 1 < seam.size(); ++i) {
            VECT q0, q1;
            multTrsfVect(&q0, &inv, &seam[i]);
            multTrsfVect(&q1, &inv, &seam[i + 1]);
            const double len = Distance(seam[i], seam[i + 1]);
            if ((q0.y <= 0 && q1.y >= 0) || (q0.y >= 0 && q1.y <= 0)) {
                if (q0.y != q1.y) {
                    const double u = q0.y / (q0.y - q1.y);
                    const VECT q = {q0.x + u * (q1.x - q0.x), 0, q0.z + u * (q1.z - q0.z)};
                    const double at = along + u * len;
                    const bool inGap = at >= gapFrom && at <= gapTo;
                    if (!inGap && fabs(q.x) <= viewAcross && q.z >= rangeNear && q.z <= rangeFar) {
                        r.idenify = 1;
                        r.x = (float)q.x;
                        r.y = 0;
                        r.z = (float)q.z;
                        return r;
                    }
                }
            }
            along += len;
        }
        return r;
    }

    int Read(WELD_POS *out)
    {
        if (referenceSetting != 0 && referenceSetting != 1) return 1;
        ++readings;
        WELD_POS r = Measure(mpb.t6);
        if (freezeFrom > 0 && readings > freezeFrom) r = frozen;
        if (freezeFrom > 0 && readings == freezeFrom) frozen = r;
        if (readings == outlierAt) r.x += (float)outlierJump;
        *out = r;
        return 0;
    }

    int Count(char kind) const
    {
        int n = 0;
        for (const auto &r : requests)
            if (r.first == kind) ++n;
        return n;
    }

    // Behind the driver's calls until Remove (or the destructor).
    void Install()
    {
        s_active = this;
        jexhSetLaserSensor(ReadHook, RequestHook);
    }
    static void Remove()
    {
        s_active = nullptr;
        jexhSetLaserSensor(nullptr, nullptr);
    }
    ~SimSeamSensor()
    {
        if (s_active == this) Remove();
    }

    static double Distance(const VECT &a, const VECT &b)
    {
        return sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }

private:
    static int ReadHook(uint8_t, WELD_POS *out) { return s_active != nullptr ? s_active->Read(out) : 0; }
    static void RequestHook(char kind, uint8_t status)
    {
        if (s_active != nullptr) s_active->requests.push_back({kind, status});
    }
    static inline SimSeamSensor *s_active = nullptr;
};

#endif
