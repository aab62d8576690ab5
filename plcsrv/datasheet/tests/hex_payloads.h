#ifndef PLCSRV_DATASHEET_TESTS_HEX_PAYLOADS_H
#define PLCSRV_DATASHEET_TESTS_HEX_PAYLOADS_H

// Telegram bytes packed by an independent Python reference: the committed
// "<name> <hex>" lines read back, and the script's fresh output to compare
// them with.

#include <stdio.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

inline std::map<std::string, std::vector<unsigned char>> parseHexLines(const std::string &text)
{
    std::map<std::string, std::vector<unsigned char>> out;
    std::istringstream in(text);
    std::string name, hex;
    while (in >> name >> hex) {
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        out[name] = bytes;
    }
    return out;
}

// What "python3 <script>" prints; false when it cannot run or fails.
inline bool pythonOutput(const char *script, std::string *output)
{
    FILE *p = popen((std::string("python3 ") + script).c_str(), "r");
    if (p == nullptr)
        return false;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        output->append(buf, n);
    return pclose(p) == 0;
}

#endif
