// Stand-in until torque supervision is built: torque recording is never on.

// kxmcResetTorqueRecordPara
int kxmcResetTorqueRecordPara(void) { return 0; }
