#ifndef CMDIFACE_XMLRPC_PORTTESTS_XMLRPC_ARM_PORT_H
#define CMDIFACE_XMLRPC_PORTTESTS_XMLRPC_ARM_PORT_H

// The simulated arm with its real built-ins behind the server on port
// 20003, which binds the loopback address only; the client link starts and
// releases the server's thread.

#include <stdlib.h>

#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/xmlrpc/tests/xmlrpc_stepped_arm.h"
#include "exthal/kxexhaltcpcmdthread.h"

class XmlrpcArmPortTest : public XmlrpcArmTest {
protected:
    void SetUp() override
    {
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
        XmlrpcArmTest::SetUp();
    }
    void TearDown() override
    {
        XmlrpcArmTest::TearDown();
        unsetenv(EXHAL_LOOPBACK_ENV);
    }
};

#endif
