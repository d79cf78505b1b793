#include "app/UMapFile.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/instance/InstanceBlock.h"
#include "platform/instance/RuntimeFolder.h"

namespace quorvel {
namespace {

// One set per process.
TUnicodeString MapName;
std::string MapPath;
TWindowHandle MapWindowHandle = 0;
TUniqueFd MapHandle;
TUniqueFd MapOpenHandle;
TBlockView MapView;

TGuardResult Refused(const std::string& problem) {
    return {TGuardOutcome::goRefused, "cannot make sure that only one Quorvel runs: " + problem};
}

TGuardResult SendToRunningInstance(const std::string& folder, TUniqueFd block, std::uint32_t Msg) {
    TBlockView view(block, false);
    if (view.IsValid() && SendWindowMessage(folder, view.ReadHandle(), Msg, 0, 0, HandOverTimeoutMs) ==
                              TSendOutcome::soNoAnswer)
        return {TGuardOutcome::goNoAnswer, "the running Quorvel does not answer (no reply within " +
                                               std::to_string(HandOverTimeoutMs / 1000) + " s)"};
    return {TGuardOutcome::goLaterInstance, {}};
}

// Maps the block that MapHandle holds locked, through a second handle.
bool MapHeldBlock() {
    MapOpenHandle = OpenInstanceBlock(MapPath, true);
    if (!MapOpenHandle.IsValid() || !IsFileAt(MapHandle, MapPath)) return false;
    MapView = TBlockView(MapOpenHandle, true);
    return MapView.IsValid();
}

}  // namespace

TGuardResult OpenInstanceGuard(const TUnicodeString& Name, std::uint32_t Msg) {
    MapName = Name;
    std::string problem;
    std::optional<std::string> folder = RuntimeFolder(&problem);
    if (!folder) return Refused(problem);
    MapPath = *folder + "/" + Utf16ToUtf8(MapName);
    TBlockCreation creation = CreateInstanceBlock(MapPath);
    if (!creation.Handle.IsValid()) return Refused(creation.Problem);
    if (creation.AlreadyExists) {
        MapHandle = std::move(creation.Handle);
        return SendToRunningInstance(*folder, OpenInstanceBlock(MapPath, false), Msg);
    }
    // The block at the path is new to us, but the first instance may still
    // hold the one a clean-up deleted: that instance stays the only one.
    if (TUniqueFd lost = OpenLostBlockHeldElsewhere(MapPath); lost.IsValid())
        return SendToRunningInstance(*folder, std::move(lost), Msg);
    MapHandle = std::move(creation.Handle);
    if (!MapHeldBlock()) return Refused("cannot map the instance block " + MapPath);
    return {TGuardOutcome::goFirstInstance, {}};
}

void WriteGuardWindowHandle(TWindowHandle handle) {
    MapWindowHandle = handle;
    MapView.WriteHandle(handle);
}

bool RenewInstanceGuard() {
    if (!MapView.IsValid() || IsFileAt(MapHandle, MapPath)) return false;
    // Makes a removed folder under the temporary folder again.
    if (!RuntimeFolder()) return false;
    TBlockCreation creation = CreateInstanceBlock(MapPath);
    // A start that holds the new block hands over to this instance and ends;
    // the next round takes the block.
    if (!creation.Handle.IsValid() || creation.AlreadyExists) return false;
    TUniqueFd lostHandle = std::exchange(MapHandle, std::move(creation.Handle));
    TBlockView lostView = std::move(MapView);
    if (!MapHeldBlock()) {
        MapHandle = std::move(lostHandle);
        MapView = std::move(lostView);
        return false;
    }
    MapView.WriteHandle(MapWindowHandle);
    return true;
}

void CloseInstanceGuard() {
    MapView = TBlockView();
    MapOpenHandle.Reset();
    MapHandle.Reset();
}

}  // namespace quorvel
