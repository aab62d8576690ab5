#ifndef FORCECTL_FORCESENSOR_SIM_FORCE_SENSOR_H
#define FORCECTL_FORCESENSOR_SIM_FORCE_SENSOR_H

// A simulated six-axis flange sensor on the tool-end board of the simulated
// bus (position 7). Before each stepped millisecond, Write() takes the
// measured flange pose (forward kinematics of the drives' actual joints)
// and writes the six sensor words (0x5033..0x5038) for maker 18, model 0:
// 0.1 N and 0.01 N*m per count, rounded, saturated to +-32767, with a fixed
// pattern in the upper half of each word that the controller must ignore.
// The wrench is the one the environment exerts on the tool, in the axes of
// the mounting frame, about its origin; it sums the parts set below. Faults:
// the tool input bits 6 and 7 and a frozen sensor. No clock: a hand's
// duration counts Write() calls.

#include <math.h>
#include <stdint.h>

#include "basetools/sharedword.h"
#include "ecrtsim.h"
#include "jubomath.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

class SimForceSensor {
public:
    // Sensor frame on the flange (mm) and the TCP in the flange frame (mm).
    TRSF mounting;
    VECT tcp{0, 0, 0};

    // A constant wrench in base axes (N, N*m about the sensor origin).
    VECT constForce{0, 0, 0}, constTorque{0, 0, 0};
    // A payload: mass (kg) and centre in the flange frame (mm); gravity
    // along base -z turned by the installation angles (degrees).
    double payloadMass = 0;
    VECT payloadCentre{0, 0, 0};
    double installY = 0, installZ = 0;
    // A contact plane: a point and its outward unit normal (base, mm), and
    // a stiffness in N/mm; a TCP below it by delta is pushed back by k*delta.
    bool contact = false;
    VECT planePoint{0, 0, 0}, planeNormal{0, 0, 1};
    double stiffness = 0;
    // A hand: a constant force for a number of calls, or a spring (N/mm)
    // towards a target point.
    VECT handForce{0, 0, 0};
    int handCalls = 0;
    double handSpring = 0;
    VECT handTarget{0, 0, 0};
    // Faults.
    bool frozen = false;
    uint16_t toolInputs = 0;

    SimForceSensor() { unitTrsf(&mounting); }

    // The flange pose of the drives' actual joints, read without stamping a
    // program line: a running controller calls this from its bus thread.
    static TRSF MeasuredFlange()
    {
        double deg[6];
        for (int j = 0; j < 6; ++j) deg[j] = SharedLoad(mpb.j6.v[j]);
        TRSF flange;
        unsigned long config = 0;
        jmcFwdKinematics(&flange, &config, deg, mcb.robotType, nullptr);
        return flange;
    }

    // The wrench of this millisecond onto the bus.
    void Write()
    {
        ecrtSimSetInput(7, 0x5F00, 0, toolInputs);
        if (frozen) return;
        const TRSF flange = MeasuredFlange();
        TRSF sensor;
        multTrsf(&sensor, &flange, &mounting);
        VECT tcpBase;
        multTrsfVect(&tcpBase, &flange, &tcp);

        VECT force = constForce, torque = constTorque;
        auto addAt = [&](const VECT &point, const VECT &f) {
            VECT arm, t;
            subtractVect(&arm, &point, &sensor.p);
            scaleVect(&arm, &arm, 1.0 / 1000.0);
            crossVect(&t, &arm, &f);
            addVect(&force, &force, &f);
            addVect(&torque, &torque, &t);
        };
        if (payloadMass != 0) {
            const double y = installY * M_PI / 180, z = installZ * M_PI / 180;
            const double w = payloadMass * 9.8;
            const VECT g{w * sin(y) * cos(z), -w * sin(y) * sin(z), -w * cos(y)};
            VECT centre;
            multTrsfVect(&centre, &flange, &payloadCentre);
            addAt(centre, g);
        }
        if (contact) {
            VECT d;
            subtractVect(&d, &planePoint, &tcpBase);
            const double delta = d.x * planeNormal.x + d.y * planeNormal.y + d.z * planeNormal.z;
            if (delta > 0) {
                VECT f;
                scaleVect(&f, &planeNormal, stiffness * delta);
                addAt(tcpBase, f);
            }
        }
        if (handCalls > 0) {
            --handCalls;
            addAt(tcpBase, handForce);
        }
        if (handSpring != 0) {
            VECT d, f;
            subtractVect(&d, &handTarget, &tcpBase);
            scaleVect(&f, &d, handSpring);
            addAt(tcpBase, f);
        }
        // Into the axes of the mounting frame.
        const ROTRSF r{sensor.n, sensor.o, sensor.a};
        ROTRSF rt;
        trsposeRotrsf(&rt, &r);
        VECT fs, ts;
        multRotrsfVect(&fs, &rt, &force);
        multRotrsfVect(&ts, &rt, &torque);
        const double values[6] = {fs.x / 0.1, fs.y / 0.1, fs.z / 0.1, ts.x / 0.01, ts.y / 0.01, ts.z / 0.01};
        for (int i = 0; i < 6; ++i) {
            double c = round(values[i]);
            c = c > 32767 ? 32767 : (c < -32767 ? -32767 : c);
            const uint32_t word = 0x5A5A0000u | ((uint32_t)(int32_t)c & 0xFFFFu);
            ecrtSimSetInput(7, (uint16_t)(0x5033 + i), 0, (int32_t)word);
        }
    }
};

#endif
