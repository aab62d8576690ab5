/*
 * Gives a test its own directory to run in: the constructor creates it and moves the process
 * there, the destructor moves back and deletes the tree. Relative paths given to the static
 * helpers therefore resolve inside it while the object lives. The working directory belongs to the
 * whole process, so nested objects must be destroyed in reverse order.
 */
#ifndef PLCSRV_FRAMEWORK_TESTS_WORK_FOLDER_H
#define PLCSRV_FRAMEWORK_TESTS_WORK_FOLDER_H

// The framework writes under the working directory: each test runs in a
// temporary one, holding "Log/EH" unless asked not to.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class WorkFolder {
public:
    explicit WorkFolder(bool withLogFolders = true)
    {
        char tmpl[] = "/tmp/plcwork.XXXXXX";
        const char *dir = mkdtemp(tmpl);
        dir_ = dir != nullptr ? dir : "/tmp/plcwork.fallback";
        // With a null buffer getcwd allocates the result itself, hence the free after copying.
        char *old = getcwd(nullptr, 0);
        old_ = old != nullptr ? old : "/";
        free(old);
        if (withLogFolders) std::filesystem::create_directories(dir_ + "/Log/EH");
        if (chdir(dir_.c_str()) != 0) abort();
    }
    ~WorkFolder()
    {
        if (chdir(old_.c_str()) != 0) abort();
        // With an error code remove_all reports failure without throwing, as a destructor
        // requires.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    const std::string &dir() const { return dir_; }

    static std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void write(const std::string &path, const std::string &text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A sparse file of the given size.
    static void sized(const std::string &path, off_t size)
    {
        // ftruncate sets the length without writing data, so huge sizes stay cheap.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ftruncate(fd, size) != 0) abort();
        close(fd);
    }
    static off_t size(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    }

private:
    std::string dir_;
    std::string old_;
};

#endif
