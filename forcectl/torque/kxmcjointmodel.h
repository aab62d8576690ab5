#ifndef FORCECTL_TORQUE_KXMCJOINTMODEL_H
#define FORCECTL_TORQUE_KXMCJOINTMODEL_H

// The controller side of the drives' own joint-model identification (joint
// stiffness, link-side and motor inertia): switching it on and off in one
// drive, the identification type of all drives, the check of the identified
// values against the built-in references and the live value of the joint.

#include <stdint.h>

// Identification on (1) or off (0) in drive joint_num (1..6). 0 whatever
// the drive answered; -1 for another joint number (nothing recorded or sent).
int kxmcSingleJointModelOnlineOnOff(uint8_t joint_num, uint16_t flag);

// The identification type of all six drives. 0.
int kxmcSetJointModelType(uint16_t type);

// Identified values, references and reference minus identified, each in the
// order rigidity, rodIner, motorIner; status 1 when a value exceeds twice its
// reference or the drive could not be read (values then 0). 0.
int kxmcGetJointModelStatus(uint16_t *status, float *realJointModel, float *MeoJointModel, float *ErrJointModel);

// The live identification value of the selected joint (joint 1 until one is
// chosen): raw with type 1, else times 0.000001. 0.
int kxmcGetJointModelDataOnline(float *jointModelData);

#endif
