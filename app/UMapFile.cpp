/*
 * Keeps one running instance per user. The first start creates a named block in the runtime folder
 * and maps it for writing through a second handle. A later start finds the block, reads the window
 * handle from it and sends that window Msg. The module-level handles keep the block held until
 * CloseInstanceGuard, and WriteGuardWindowHandle needs the view that a first-instance
 * OpenInstanceGuard mapped.
 */
#include "app/UMapFile.h"

#include <optional>
#include <string>

#include "platform/instance/InstanceBlock.h"
#include "platform/instance/RuntimeFolder.h"

namespace quorvel {
namespace {

// One set per process.
TUnicodeString MapName;
TUniqueFd MapHandle;
TUniqueFd MapOpenHandle;
TBlockView MapView;

// Borrows MapOpenHandle only for the send and resets it afterwards, so a later start keeps nothing
// open but MapHandle.
void SendToRunningInstance(const std::string& folder, const std::string& path, std::uint32_t Msg) {
    MapOpenHandle = OpenInstanceBlock(path, false);
    if (!MapOpenHandle.IsValid()) return;
    TBlockView view(MapOpenHandle, false);
    if (view.IsValid()) SendWindowMessage(folder, view.ReadHandle(), Msg, 0, 0);
    MapOpenHandle.Reset();
}

}  // namespace

bool OpenInstanceGuard(const TUnicodeString& Name, std::uint32_t Msg) {
    MapName = Name;
    std::optional<std::string> folder = RuntimeFolder();
    if (!folder) return false;
    std::string path = *folder + "/" + Utf16ToUtf8(MapName);
    TBlockCreation creation = CreateInstanceBlock(path);
    MapHandle = std::move(creation.Handle);
    // A failed creation and a block that already exists both return false, so false covers a
    // handover as well as a failure.
    if (!MapHandle.IsValid() || creation.AlreadyExists) {
        SendToRunningInstance(*folder, path, Msg);
        return false;
    }
    MapOpenHandle = OpenInstanceBlock(path, true);
    if (!MapOpenHandle.IsValid()) return false;
    MapView = TBlockView(MapOpenHandle, true);
    return MapView.IsValid();
}

void WriteGuardWindowHandle(TWindowHandle handle) { MapView.WriteHandle(handle); }

void CloseInstanceGuard() {
    MapView = TBlockView();
    MapOpenHandle.Reset();
    MapHandle.Reset();
}

}  // namespace quorvel
