// Round trip of the relay against quorvel-tool serve on loopback, beside a
// plain libcurl POST of the same cipher text to the same server. Both open
// a fresh connection per exchange, as the relay does. After the table, each
// size prints the ratio of the median times relay / plain POST.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "crypto/AES.h"
#include "platform/process/ExecutablePath.h"
#include "relay/RelayKey.h"
#include "relay/ServerEndpoint.h"
#include "relay/uHttpClient.h"
#include "tests/relay/PeerProcess.h"

namespace quorvel {
namespace {

// Shared key for both cases: main writes it to the server's key file and installs it for the
// relay, and PlainCurlPost encrypts with it directly, so the server can read what each case sends.
const TAnsiString kKey("k!Q;w]z+Mv=(R~b");

// Repeats the 30-byte sale line until the text reaches the size, then cuts it to exactly that
// size; for 1024, 34 copies give 1020 bytes, a 35th gives 1050, and resize trims that to 1024.
std::string SampleText(std::size_t size) {
    std::string text;
    while (text.size() < size) text += "sale 0042: 3 x item 17, paid; ";
    text.resize(size);
    return text;
}

// Each iteration is one whole relay exchange; an empty answer counts as failure, and SkipWithError
// followed by return ends the case so the reporter, which skips errored runs, keeps no time for
// it.
void RelayRoundTrip(benchmark::State& state) {
    const TAnsiString text(SampleText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        if (SendToServer(text).IsEmpty()) {
            state.SkipWithError("the relay failed");
            return;
        }
    }
}

// libcurl write callback: returning count tells libcurl every byte was taken, and any other number
// would make it abort the transfer.
std::size_t Collect(char* bytes, std::size_t, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(bytes, count);
    return count;
}

// Encryption, URL and headers are built once before the loop, so only the HTTP exchange itself is
// timed.
void PlainCurlPost(benchmark::State& state) {
    const std::string payload =
        EncryptText(TAnsiString(SampleText(static_cast<std::size_t>(state.range(0)))), kKey, cks128, true).Bytes();
    // ServerIp and ServerPort are filled in by main before any case runs.
    const std::string url = "http://" + ServerIp.Bytes() + ":" + ServerPort.Bytes() + "/jfserver";
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: text/plain; charset=UTF-8"), curl_slist_free_all);
    for (auto _ : state) {
        // A new easy handle per iteration, destroyed at the end of it, so no connection is reused
        // between exchanges.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
        std::string body;
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
        // CURLOPT_POSTFIELDS does not copy the data; payload lives outside the loop and so
        // outlasts every perform.
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, payload.data());
        // The explicit length keeps libcurl from measuring the body with strlen.
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
        long status = 0;
        // A transport error, an unreadable status or any status other than 200 ends the case as
        // failed.
        if (curl_easy_perform(easy.get()) != CURLE_OK ||
            curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            state.SkipWithError("the plain POST failed");
            return;
        }
        benchmark::DoNotOptimize(body);
    }
}

// Collects each case's time so that the pairs can be compared at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps only the median aggregate of error-free cases, keyed by name and argument, e.g.
    // "round_trip/relay/1024".
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                FTimes[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\n%-24s %s\n", "case", "median time relay / plain POST");
        for (const auto& [name, relay] : FTimes) {
            auto at = name.find("/relay");
            if (at == std::string::npos) continue;
            // Pairs each relay key with its plain key by swapping the six characters of "/relay";
            // "round_trip/relay/1024" becomes "round_trip" + "/plain_curl" + "/1024". A case whose
            // partner failed prints no ratio.
            auto plain = FTimes.find(name.substr(0, at) + "/plain_curl" + name.substr(at + 6));
            if (plain != FTimes.end()) std::printf("%-24s %.3fx\n", name.c_str(), relay / plain->second);
        }
    }

private:
    std::map<std::string, double> FTimes;
};

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    using namespace quorvel;
    benchmark::Initialize(&argc, argv);
    const std::filesystem::path keyFile = std::filesystem::temp_directory_path() / "quorvel-relay-bench.key";
    std::ofstream(keyFile) << kKey.Bytes() << "\n";
    // Listening on port 0 lets the system choose a free port, which is read back through
    // server.Port().
    test::TPeerProcess server({ExecutableFolder() + "quorvel-tool", "serve", "--key-file", keyFile.string(),
                               "--listen", "127.0.0.1:0"});
    ServerIp = TAnsiString("127.0.0.1");
    ServerPort = TAnsiString(std::to_string(server.Port()));
    // The relay must encrypt with the key the server was started with.
    SetRelayKey(kKey);
    for (std::int64_t size : {1024, 65536}) {
        // Medians of repeated runs: the loopback round trip is noisy.
        using TCase = std::pair<const char*, void (*)(benchmark::State&)>;
        // Registered at run time, per size, so each pair shares its argument; with seven
        // repetitions and aggregates only, ReportRuns receives the median it keeps.
        for (auto [name, run] : {TCase{"round_trip/relay", RelayRoundTrip}, TCase{"round_trip/plain_curl", PlainCurlPost}})
            benchmark::RegisterBenchmark(name, run)->Arg(size)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // The key file is removed only after all cases have run.
    std::filesystem::remove(keyFile);
}
