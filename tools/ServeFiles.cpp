#include "tools/ServeFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

namespace quorvel::tool {
namespace {

namespace fs = std::filesystem;

// The demo's texts are UTF-8; say so rather than leave it to a guess.
const std::map<std::string, std::string> kContentTypes = {
    {".html", "text/html; charset=utf-8"},        {".htm", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},          {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},   {".json", "application/json; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},        {".xml", "text/xml; charset=utf-8"},
    {".svg", "image/svg+xml"},                    {".png", "image/png"},
    {".jpg", "image/jpeg"},                       {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},                        {".webp", "image/webp"},
    {".ico", "image/x-icon"},                     {".woff", "font/woff"},
    {".woff2", "font/woff2"},                     {".ttf", "font/ttf"},
    {".wasm", "application/wasm"},                {".pdf", "application/pdf"},
};

std::string ContentType(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    const auto type = kContentTypes.find(extension);
    return type == kContentTypes.end() ? "application/octet-stream" : type->second;
}

// The path under Root that the request names, one '/'-separated name at a
// time; nothing for a name that could step out of Root or mean something
// else to the file system: "..", a NUL, a backslash (a separator on
// Windows) or a colon (a drive letter or a Windows file stream). They are
// refused on every system, so that the same request gets the same answer.
std::optional<fs::path> MappedPath(const fs::path& root, const std::string& requestPath) {
    fs::path target = root;
    std::istringstream names(requestPath);
    for (std::string name; std::getline(names, name, '/');) {
        if (name.empty() || name == ".") continue;
        if (name == ".." || name.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return std::nullopt;
        target /= fs::path(std::u8string(name.begin(), name.end()));  // URLs name files in UTF-8
    }
    if (requestPath.empty() || requestPath.ends_with('/')) target /= "index.html";
    return target;
}

// Whether Target lies inside Root once every symbolic link is followed.
bool InsideRoot(const fs::path& root, const fs::path& target) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(target, error);
    if (error) return false;
    auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    return rootEnd == root.end();
}

}  // namespace

void ServeFile(const fs::path& Root, const std::string& RequestPath, THttpResponse& Response) {
    const std::optional<fs::path> file = MappedPath(Root, RequestPath);
    std::error_code error;
    std::ifstream stream;
    if (file && InsideRoot(Root, *file) && fs::is_regular_file(*file, error)) stream.open(*file, std::ios::binary);
    if (!stream.is_open()) {
        Response.Status = 404;
        return;
    }
    Response.Status = 200;
    Response.ContentType = ContentType(*file);
    Response.Body.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

}  // namespace quorvel::tool
