#pragma once
// A private folder for one test, removed with everything in it afterwards
// (write permission is given back first, so read-only leftovers go too).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::test {

class TScratchFolder {
public:
    TScratchFolder() {
        // A name nobody else has made, as mkdtemp picks one, on every system.
        std::random_device random;
        for (int attempt = 0; FPath.empty(); ++attempt) {
            const auto path = std::filesystem::temp_directory_path() / ("quorvel-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path)) FPath = path;
            if (attempt == 100) throw std::runtime_error("cannot make a scratch folder");
        }
        GiveWriteBack(FPath);  // and nothing to others: 0700, as mkdtemp makes it
    }
    ~TScratchFolder() {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(FPath, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory(error)) GiveWriteBack(it->path());
        GiveWriteBack(FPath);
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
        for (const auto& entry : std::filesystem::directory_iterator(FPath)) names.push_back(entry.path().filename().string());
        return names;
    }

private:
    // 0700: write permission back, so that read-only leftovers go too.
    static void GiveWriteBack(const std::filesystem::path& Folder) {
        std::error_code error;
        std::filesystem::permissions(Folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     error);
    }

    std::filesystem::path FPath;
};

}  // namespace quorvel::test
