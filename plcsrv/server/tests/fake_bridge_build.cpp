// The data sheet's fake bridge, built into these tests as well.
#include "../../datasheet/tests/fake_bridge.cpp"
