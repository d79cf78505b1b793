// The main window's shell on Windows without its web view: the guard, the
// window, the tray icon and the file chooser, each with the behaviour of the
// program's own main window, for the tests to drive under Wine.
//   ShellProbe          runs as the program does: one instance per logon
//   ShellProbe choose   shows a window and its open-file dialog, and prints
//                       the chosen path (or "cancelled")
//   ShellProbe stale    takes the guard with the handle of a window that it
//                       then destroys, prints "stale" and runs on, windowless
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/UMapFile.h"
#include "platform/tray/TrayIcon.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/Form.h"

using namespace quorvel;

namespace {

constexpr char16_t GuardName[] = u"8F521016-2B4F-4951-9244-45138466D685}webtavo";
constexpr std::uint32_t RestoreMessage = 6032;

class TProbeForm : public TForm {
public:
    TProbeForm() {
        SetCaption("Quorvel");
        HideMaximizeButton();
        SetOuterSize(1346, 846);
    }

    void ShowIcons() {
        SetIcons(FIcons);
        FTray = std::make_unique<TTrayIcon>("Quorvel", FIcons, [this] { TrayClick(); });
        FTray->AddMenuItem("退出", [this] {
            FIsClose = true;
            Close();
        });
    }

private:
    void FormShow() override {
        std::printf("shown\n");
        std::fflush(stdout);
    }
    bool FormClose() override {
        if (FIsClose) return true;
        Minimize();
        return false;
    }
    std::uint32_t WndProc(std::uint32_t msg) override {
        if (msg == RestoreMessage) Restore();
        return 0;
    }
    void TrayClick() {
        if (Visible())
            Hide();
        else
            Restore();
    }
    void Restore() {
        Show();
        if (Minimized()) Unminimize();
        SetTopmost(true);
        SetTopmost(false);
        Activate();
    }

    TApplicationIcons FIcons;
    std::unique_ptr<TTrayIcon> FTray;
    bool FIsClose = false;
};

int ChooseFile() {
    if (!InitializeApplication("quorvel")) return 1;
    TProbeForm form;
    form.Show();
    std::optional<std::string> path = ChooseOpenFile(form);
    std::printf("%s\n", path ? ("chosen: " + *path).c_str() : "cancelled");
    return 0;
}

int RunAsTheProgram() {
    TGuardResult guard = OpenInstanceGuard(GuardName, RestoreMessage);
    if (guard.Outcome == TGuardOutcome::goLaterInstance) return 0;
    if (guard.Outcome != TGuardOutcome::goFirstInstance) {
        std::fprintf(stderr, "ShellProbe: %s\n", guard.Problem.c_str());
        return 1;
    }
    if (!InitializeApplication("quorvel")) return 1;
    {
        TProbeForm form;
        WriteGuardWindowHandle(form.Handle());
        form.Show();
        form.ShowIcons();
        RunApplication();
        CloseInstanceGuard();
    }
    return 0;
}

int HoldStaleGuard() {
    if (OpenInstanceGuard(GuardName, RestoreMessage).Outcome != TGuardOutcome::goFirstInstance) return 1;
    if (!InitializeApplication("quorvel")) return 1;
    {
        TProbeForm form;
        WriteGuardWindowHandle(form.Handle());
    }
    std::printf("stale\n");
    std::fflush(stdout);
    RunApplication();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "choose") == 0) return ChooseFile();
    if (argc > 1 && std::strcmp(argv[1], "stale") == 0) return HoldStaleGuard();
    return RunAsTheProgram();
}
