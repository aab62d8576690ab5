// Text received on the file port (8082): the frame splitter and the file
// commands that name a Lua program or a recorded trajectory and send its
// content. Names come from any client, so after every input each file under
// the root must lie where the commands may write.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "fuzz_support.h"

namespace {

const char kLuaFolder[] = "/usr/local/etc/controller/lua";
const char kTpdFolder[] = "/kxtpd";
const char kSettings[] = "/usr/local/etc/controller/ex_device.config";
const char kLogFolder[] = "/usr/local/etc/controller/rblog";

bool IsPlainFileIn(const std::string &path, const std::string &folder)
{
    return path.compare(0, folder.size() + 1, folder + "/") == 0 &&
           path.find('/', folder.size() + 1) == std::string::npos;
}

bool IsUnder(const std::string &path, const std::string &folder)
{
    return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Every entry under the root is a folder on the way, the settings file, a
// log file, a file of the Lua folder or of one of its sub-folders (programs
// may be filed there), or a plain file of the trajectory folder.
void CheckWrittenPlaces(FuzzRoot &root)
{
    const std::string top = root.path("/");
    const std::string lua = root.path(kLuaFolder), tpd = root.path(kTpdFolder);
    const std::string settings = root.path(kSettings), log = root.path(kLogFolder);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        if (it->is_directory() && !it->is_symlink()) continue;
        const bool allowed = path == settings || path.compare(0, log.size(), log) == 0 ||
                             IsUnder(path, lua) || IsPlainFileIn(path, tpd);
        if (!allowed) fprintf(stderr, "written outside the file folders: %s\n", path.c_str());
        FUZZ_CHECK(allowed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRoot &root = FuzzWorld();
    static const char settingsText[] = "[TM_INIT]\nTM_LAST_PROG_NAME = \n";
    root.writeFile(kSettings, settingsText, strlen(settingsText));
    memset(GetFileInfo(), 0, sizeof(FILEINFO));

    const char *buffer = FuzzReceivedText(data, size);
    FuzzDeliverReceived(buffer, TASK_MSG_TYPE_file_8082);

    CheckWrittenPlaces(root);
    std::error_code ec;
    std::filesystem::remove_all(root.path(kLuaFolder), ec);
    std::filesystem::remove_all(root.path(kTpdFolder), ec);
    return 0;
}
