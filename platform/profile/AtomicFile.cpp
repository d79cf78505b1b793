#include "platform/profile/AtomicFile.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/profile/AtomicFileSystem.h"

namespace quorvel {
namespace {

// Temporary files of a target are named ".<name>.<number>.tmp" beside it.
std::string TemporaryPrefix(const std::filesystem::path& target) { return "." + target.filename().string() + "."; }
constexpr std::string_view kTemporarySuffix = ".tmp";

bool IsTemporaryOf(const std::string& prefix, std::string_view name) {
    if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) return false;
    name = name.substr(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A writer makes and removes (or renames) its temporary file while it holds
// the folder's lock, so under that lock every temporary of the target is
// one whose writer was killed. Removing them is best effort.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::filesystem::path& target) {
    const std::string prefix = TemporaryPrefix(target);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (IsTemporaryOf(prefix, it->path().filename().string())) std::filesystem::remove(it->path(), ignored);
    }
}

// A temporary file beside the target; removed unless it was moved there.
class TTemporaryFile {
public:
    TTemporaryFile(const std::filesystem::path& target, bool isPrivate) {
        std::random_device random;
        for (int attempt = 0; !FFile.IsValid(); ++attempt) {
            const std::string name = TemporaryPrefix(target) + std::to_string(random()) + std::string(kTemporarySuffix);
            FPath = target.parent_path() / name;
            FFile = CreateNewFile(FPath, isPrivate);
            if (!FFile.IsValid() && attempt == 100) throw EFileReplaceError("cannot create a temporary file");
        }
    }
    ~TTemporaryFile() {
        if (FMoved) return;
        FFile.Reset();  // Windows removes no file that is open
        std::error_code ignored;
        std::filesystem::remove(FPath, ignored);
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    const TSystemHandle& Handle() const noexcept { return FFile; }
    void Commit(const std::filesystem::path& target) {
        FlushAndMove(std::move(FFile), FPath, target);
        FMoved = true;
    }

private:
    std::filesystem::path FPath;
    TSystemHandle FFile;
    bool FMoved = false;
};

[[noreturn]] void FailToFollow(const std::string& reason) {
    throw EFileReplaceError("cannot follow the symbolic link: " + reason);
}

// The file that a chain of symbolic links ends at, whether it exists or not:
// a link made before its target (as a deployment makes them) gets the target
// on the first write instead of being replaced by a file of its own.
std::filesystem::path ResolveTarget(std::filesystem::path path) {
    constexpr int kMaxLinks = 40;  // as the kernel's own limit
    std::error_code error;
    for (int links = 0; std::filesystem::is_symlink(path, error); ++links) {
        if (links == kMaxLinks) FailToFollow(std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
        std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) FailToFollow(error.message());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path) {
    try {
        std::optional<TRegularFile> file = TRegularFile::Open(path);
        if (!file) return std::nullopt;
        return file->ReadAll();
    } catch (const EFileError&) {
        return std::nullopt;
    }
}

void ReplaceFile(const std::string& path, const std::function<std::string(const std::string&)>& edit) {
    std::filesystem::path target = ResolveTarget(path);
    std::filesystem::path folderPath = target.has_parent_path() ? target.parent_path() : ".";
    TFolderLock folder(folderPath);

    std::string current;
    std::optional<TRegularFile> file = TRegularFile::Open(target);
    if (file) {
        CheckWritable(target, *file);
        current = file->ReadAll();
    }

    std::string edited = edit(current);
    if (file && edited == current) return;

    RemoveStaleTemporaries(folderPath, target);
    TTemporaryFile temporary(target, file.has_value());
    WriteAll(temporary.Handle(), edited);
    if (file) KeepIdentity(temporary.Handle(), *file);
    file.reset();  // Windows replaces no file that is open
    temporary.Commit(target);
    folder.Flush();
}

}  // namespace quorvel
