// Stand-in until the device API is built: with no safety-board link the
// robot-type code is not mirrored.

int jfsSetRobotType(int robotType) {
    (void)robotType;
    return 0;
}

// jfsSetRobotDHCmpst: with no safety-board link the DH compensation is not
// mirrored.
int jfsSetRobotDHCmpst(float *dh) {
    (void)dh;
    return 0;
}
