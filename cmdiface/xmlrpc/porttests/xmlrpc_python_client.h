#ifndef CMDIFACE_XMLRPC_PORTTESTS_XMLRPC_PYTHON_CLIENT_H
#define CMDIFACE_XMLRPC_PORTTESTS_XMLRPC_PYTHON_CLIENT_H

// Runs a check script of Python's XML-RPC client: its output and exit status.

#include <stdio.h>

#include <chrono>
#include <string>
#include <thread>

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

// Runs python3 on the script (its output and exit status), again while the
// server's thread may still be opening its socket.
inline std::string RunScriptWhenServing(const std::string &script, int *status)
{
    std::string out;
    for (int attempt = 0; attempt < 50; ++attempt) {
        out = RunCommand("python3 " + script + " 2>&1", status);
        if (*status == 0 || out.find("Connection refused") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return out;
}

#endif
