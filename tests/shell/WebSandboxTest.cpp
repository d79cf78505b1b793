// The sandbox check with stand-in helper programs: each way it can fail
// gives its own reason, and a working bubblewrap gives none.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/webview/WebSandbox.h"
#include "tests/profile/ScratchFolder.h"

namespace quorvel {
namespace {

class WebSandboxTest : public ::testing::Test {
protected:
    // Writes a shell script with the given body and mode, so a helper can be made to succeed,
    // fail, kill itself or lack execute permission.
    std::string Program(const std::string& name, const std::string& body, mode_t mode) {
        FScratch.Write(name, "#!/bin/sh\n" + body + "\n");
        std::string path = FScratch.Path(name);
        chmod(path.c_str(), mode);
        return path;
    }

    test::TScratchFolder FScratch;
    const std::string FFolder = FScratch.Folder();
    // Members are initialised in declaration order, so FScratch exists before FFolder and FProxy
    // use it.
    const std::string FProxy = Program("proxy", "exit 0", 0755);
};

TEST_F(WebSandboxTest, ABubblewrapThatRunsMeansTheSandboxWorks) {
    TWebSandboxProbe probe(Program("bwrap", "exit 0", 0755).c_str(), FProxy.c_str());
    EXPECT_EQ(probe.WhyNoSandbox(), std::nullopt);
}

TEST_F(WebSandboxTest, EachFailureSaysWhy) {
    const std::string missing = FFolder + "/missing";
    const std::string noNamespaces = "bubblewrap cannot create the sandbox's namespaces";
    // Reason is checked as a prefix of the answer, so text after it may vary.
    struct TCase {
        const char* Name;
        std::string Bubblewrap;
        std::string Proxy;
        std::string Reason;
    } cases[] = {
        {"NoBubblewrap", missing, FProxy, missing + " is not installed"},
        {"NotExecutable", Program("plain", "exit 0", 0644), FProxy, FFolder + "/plain is not installed"},
        {"NoProxy", Program("bwrap", "exit 0", 0755), missing, missing + " is not installed"},
        {"NamespacesRefused", Program("refuses", "exit 1", 0755), FProxy, noNamespaces},
        {"KilledBySignal", Program("killed", "kill -9 $$", 0755), FProxy, noNamespaces},
    };
    // KilledBySignal's script kills itself with SIGKILL and must give the same reason as a plain
    // exit 1.
    for (const TCase& c : cases) {
        TWebSandboxProbe probe(c.Bubblewrap.c_str(), c.Proxy.c_str());
        std::optional<std::string> reason = probe.WhyNoSandbox();
        ASSERT_TRUE(reason) << c.Name;
        EXPECT_EQ(reason->substr(0, c.Reason.size()), c.Reason) << c.Name;
        // Asking a second time must give the same reason.
        EXPECT_EQ(probe.WhyNoSandbox(), reason) << c.Name << ": asked twice";
    }
}

}  // namespace
}  // namespace quorvel
