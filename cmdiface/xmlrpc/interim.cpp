// Stand-in until the XML-RPC server is built: its thread ends at once.

void *XmlrpcRMServerThread(void *) { return nullptr; }
