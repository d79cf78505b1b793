#pragma once
// The files quorvel-tool serve hands out under --root.

#include <filesystem>

#include "platform/http/HttpServer.h"

namespace quorvel::tool {

// Answers a GET of RequestPath (percent-decoded) with the file under Root
// (canonical) and its content type, or 404. Never anything outside Root:
// "..", backslashes, drive letters and symbolic links out of it are refused.
void ServeFile(const std::filesystem::path& Root, const std::string& RequestPath, THttpResponse& Response);

}  // namespace quorvel::tool
