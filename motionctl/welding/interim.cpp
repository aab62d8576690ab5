// Stand-ins until arc welding and seam tracking are built: the weld-track
// queue stays empty and no welding mode can be on.

// jmcWtqClear
int jmcWtqClear(void) { return 1; }

// jmcWtqLength
int jmcWtqLength(void) { return 0; }

// jmcWtqIsEmpty
int jmcWtqIsEmpty(void) { return 1; }

// resetWeldControlPara
int resetWeldControlPara(void) { return 0; }
