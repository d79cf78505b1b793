/*
 * Reads a key file whole and strips one trailing line break. File-open and not-a-regular-file
 * errors become EKeyFileError naming the path.
 */
#include "crypto/KeyFile.h"

#include <optional>
#include <system_error>

#include "platform/file/RegularFile.h"

namespace quorvel {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw EKeyFileError("cannot read key file \"" + path + "\": " + reason);
}

}  // namespace

TAnsiString ReadKeyFile(const std::string& path) {
    std::string bytes;
    try {
        std::optional<TRegularFile> file = TRegularFile::Open(path);
        // An empty result is reported with the standard message for a missing file.
        if (!file) Fail(path, std::make_error_code(std::errc::no_such_file_or_directory).message());
        bytes = file->ReadAll();
    } catch (const EFileError& error) {
        Fail(path, error.what());
    } catch (const ENotRegularFile& error) {
        Fail(path, error.what());
    }
    // CR LF is tested first so that both characters go: "ab\r\n" becomes "ab".
    if (bytes.ends_with("\r\n"))
        bytes.resize(bytes.size() - 2);
    else if (bytes.ends_with('\n'))
        bytes.pop_back();
    return TAnsiString(std::move(bytes));
}

}  // namespace quorvel
