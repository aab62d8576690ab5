#ifndef FORCECTL_TORQUE_KXMCNATURALFREQ_H
#define FORCECTL_TORQUE_KXMCNATURALFREQ_H

// Natural-frequency estimate of the arm at a joint position: a small network
// per arm family and payload state (six normalised inputs, 30 tanh units, a
// linear output scaled back to hertz).

// The trained part of one network (hidden unit = row).
struct NaturalFreqNet {
    double inputHiddenW[30][6];
    double inputHiddenB[30];
    double hiddenOutputW[30];
};

// Sets A to L in that order; the values are generated (kxmcnaturalfreqnets.cpp).
const int kNaturalFreqNetCount = 12;
extern const NaturalFreqNet kNaturalFreqNets[kNaturalFreqNetCount];

// The network of a robot type and payload state, with its scaling.
struct NaturalFreqSelection {
    const NaturalFreqNet *net;
    int netIndex;  // 0 = set A .. 11 = set L
    double hiddenOutputB;
    double outputMax, outputMin;  // Hz
    double inputMax[6], inputMin[6];
};
void kxmcSelectNaturalFreqNet(int robotType, bool withPayload, NaturalFreqSelection *sel);

// The six input features: the joints without payload, else J2..J5, the
// payload mass (kg) and its z (mm).
void kxmcNaturalFreqFeatures(const double *JointPos, bool withPayload, double loadWeight, double loadZ,
                             double *features);

// The network's output o before scaling, and its scaling to hertz.
double kxmcNaturalFreqNetOutput(const NaturalFreqSelection *sel, const double *features);
double kxmcNaturalFreqScale(const NaturalFreqSelection *sel, double o);

// The scaled estimate of a selected network for the features: writes
// NaturalFreq; 0, or -1 when it is not above 0 or above 200.
int kxmcNaturalFreqEvaluate(const NaturalFreqSelection *sel, const double *features, double *NaturalFreq);

// Estimate in hertz at JointPos (degrees) for mcb.robotType and the payload
// of mpb (loadWeight, loadCoord.z). Writes NaturalFreq; 0, or -1 when it is
// not above 0 or above 200.
int kxmcCalculateNaturalFreq(const double *JointPos, double *NaturalFreq);

#endif
