// The PLC bridge program: runs the PLC library on the fieldbus card's image
// and carries the PLC's commands to the controller.

#include "plcbridge/main/bridge_main.h"

int main(void) { return plcbridge::BridgeMain(); }
