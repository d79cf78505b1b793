#pragma once
// A private folder for one test, removed with everything in it afterwards
// (write permission is given back first, so read-only leftovers go too).

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::test {

class TScratchFolder {
public:
    TScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TScratchFolder() {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(FPath, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory(error)) chmod(it->path().c_str(), 0700);
        chmod(FPath.c_str(), 0700);
        std::filesystem::remove_all(FPath, error);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Root() const { return FPath; }
    std::string Folder() const { return FPath.string(); }
    std::string Path(const std::string& name) const { return (FPath / name).string(); }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // The file's bytes; nothing when it does not exist.
    std::optional<std::string> Read(const std::string& name) const {
        std::ifstream file(Path(name), std::ios::binary);
        if (!file) return std::nullopt;
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath)) names.push_back(entry.path().filename());
        return names;
    }

private:
    std::filesystem::path FPath;
};

}  // namespace quorvel::test
