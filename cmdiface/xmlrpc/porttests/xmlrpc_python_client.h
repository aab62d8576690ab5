#ifndef CMDIFACE_XMLRPC_PORTTESTS_XMLRPC_PYTHON_CLIENT_H
#define CMDIFACE_XMLRPC_PORTTESTS_XMLRPC_PYTHON_CLIENT_H

// Runs a check script of Python's XML-RPC client: its output and exit status.

#include <stdio.h>

#include <string>

inline std::string RunCommand(const std::string &command, int *status)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    *status = pclose(pipe);
    return out;
}

#endif
