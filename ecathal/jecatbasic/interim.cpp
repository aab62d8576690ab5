// Stand-in until the drive services of the bus layer are built: with no
// drive configuration service the robot-type code is not passed on.

int kxHalSetRobotType(int robotType) {
    (void)robotType;
    return 0;
}
