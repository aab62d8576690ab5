// Stand-in until force control is built: no force-control mode can be on.

// resetForceControlPara
int resetForceControlPara(void) { return 0; }
