// Log calls against spdlog writing the same lines to a file in the same run:
// calls per second from one and two threads, and the latency of one call.
// Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logging/IocpLogger.h"
#include "logging/ULogger.h"

namespace {

using namespace quorvel;

// A typical relay failure line.
const std::string kText = "SendToServer: HTTP status 502 from 10.0.0.7:8001, reply dropped";
const TUnicodeString kWideText(kText.begin(), kText.end());
const TAnsiString kNarrowText(kText);

std::filesystem::path gFolder;
std::shared_ptr<spdlog::logger> gSpdlogSync;
std::shared_ptr<spdlog::logger> gSpdlogAsync;

void CallWriteLogLine() { WriteLogLine(kNarrowText, ltError); }
void CallAppendGlobalLog() { AppendGlobalLog(kWideText, ltWarning, u""); }
void CallSpdlogSync() { gSpdlogSync->info(kText); }
void CallSpdlogAsync() { gSpdlogAsync->info(kText); }
// The same bytes as ours: "HH:NN:SS:ZZZ text" and CR LF CR LF.
std::unique_ptr<spdlog::formatter> SameFormat() {
    return std::make_unique<spdlog::pattern_formatter>("%H:%M:%S:%e %v", spdlog::pattern_time_type::local, "\r\n\r\n");
}

// Calls before measuring: each of our writers' two buffers grows to a
// second's volume once, in its first two seconds, and is reused from then
// on, as in a long run.
void WarmUp(void (*Call)()) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    while (std::chrono::steady_clock::now() < until) {
        for (int call = 0; call < 1000; ++call) Call();
    }
}

void Setup() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    gFolder = pattern;
    StartGlobalLogger(gFolder / "ours", SystemLogClock());
    gSpdlogSync = spdlog::basic_logger_mt("sync", (gFolder / "spdlog-sync.log").string());
    gSpdlogSync->set_formatter(SameFormat());
    spdlog::init_thread_pool(8192, 1);
    gSpdlogAsync = spdlog::basic_logger_mt<spdlog::async_factory>("async", (gFolder / "spdlog-async.log").string());
    gSpdlogAsync->set_formatter(SameFormat());
    for (auto call : {CallWriteLogLine, CallAppendGlobalLog, CallSpdlogSync, CallSpdlogAsync}) WarmUp(call);
}

void TearDown() {
    StopGlobalLogger();
    gSpdlogSync.reset();
    gSpdlogAsync.reset();
    spdlog::shutdown();
    std::filesystem::remove_all(gFolder);
}

template <typename TCall>
void Throughput(benchmark::State& State, TCall Call) {
    for (auto _ : State) Call();
    State.SetItemsProcessed(State.iterations());
}

// Each call timed on its own; reported as the median and the 99th
// percentile in nanoseconds.
template <typename TCall>
void Latency(benchmark::State& State, TCall Call) {
    std::vector<std::int64_t> samples;
    samples.reserve(1 << 20);
    for (auto _ : State) {
        const auto start = std::chrono::steady_clock::now();
        Call();
        const auto stop = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count());
    }
    std::sort(samples.begin(), samples.end());
    State.counters["median_ns"] = static_cast<double>(samples[samples.size() / 2]);
    State.counters["p99_ns"] = static_cast<double>(samples[samples.size() * 99 / 100]);
}


void BM_WriteLogLine(benchmark::State& State) { Throughput(State, CallWriteLogLine); }
void BM_AppendGlobalLog(benchmark::State& State) { Throughput(State, CallAppendGlobalLog); }
void BM_SpdlogSyncFile(benchmark::State& State) { Throughput(State, CallSpdlogSync); }
void BM_SpdlogAsyncFile(benchmark::State& State) { Throughput(State, CallSpdlogAsync); }
void BM_WriteLogLineLatency(benchmark::State& State) { Latency(State, CallWriteLogLine); }
void BM_SpdlogSyncFileLatency(benchmark::State& State) { Latency(State, CallSpdlogSync); }
void BM_SpdlogAsyncFileLatency(benchmark::State& State) { Latency(State, CallSpdlogAsync); }

// Each measurement spans several of our writer's one-second flushes, whose
// work it has to include; the ratios use the median of the repetitions.
void ThroughputCases(benchmark::internal::Benchmark* Case) {
    Case->Threads(1)->Threads(2)->UseRealTime()->MinTime(3)->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_WriteLogLine)->Apply(ThroughputCases);
BENCHMARK(BM_AppendGlobalLog)->Apply(ThroughputCases);
BENCHMARK(BM_SpdlogSyncFile)->Apply(ThroughputCases);
BENCHMARK(BM_SpdlogAsyncFile)->Apply(ThroughputCases);
BENCHMARK(BM_WriteLogLineLatency)->Iterations(1 << 20);
BENCHMARK(BM_SpdlogSyncFileLatency)->Iterations(1 << 20);
BENCHMARK(BM_SpdlogAsyncFileLatency)->Iterations(1 << 20);

// Keeps what the ratios need while the console shows every run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& run : Runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = Key(run.run_name);
            if (const auto rate = run.counters.find("items_per_second"); rate != run.counters.end())
                FValues[name] = rate->second;
            for (const char* counter : {"median_ns", "p99_ns"}) {
                if (const auto value = run.counters.find(counter); value != run.counters.end())
                    FValues[name + "/" + counter] = value->second;
            }
        }
    }

    void PrintRatios() const {
        std::printf("\nRatios (ours / spdlog):\n");
        for (const char* threads : {"threads:1", "threads:2"}) {
            Ratio(std::string("WriteLogLine calls/s vs sync file sink, ") + threads,
                  std::string("BM_WriteLogLine/") + threads,
                  std::string("BM_SpdlogSyncFile/") + threads, "target >= 1.0");
            Ratio(std::string("AppendGlobalLog calls/s vs sync file sink, ") + threads,
                  std::string("BM_AppendGlobalLog/") + threads,
                  std::string("BM_SpdlogSyncFile/") + threads, "");
        }
        Ratio("WriteLogLine p99 latency vs async logger", "BM_WriteLogLineLatency/p99_ns",
              "BM_SpdlogAsyncFileLatency/p99_ns", "target <= 1.0");
        Ratio("WriteLogLine median latency vs async logger", "BM_WriteLogLineLatency/median_ns",
              "BM_SpdlogAsyncFileLatency/median_ns", "");
        Ratio("WriteLogLine p99 latency vs sync file sink", "BM_WriteLogLineLatency/p99_ns",
              "BM_SpdlogSyncFileLatency/p99_ns", "");
    }

private:
    // "BM_Name" or "BM_Name/threads:N", whatever the other settings.
    static std::string Key(const benchmark::BenchmarkName& Name) {
        return Name.threads.empty() ? Name.function_name : Name.function_name + "/" + Name.threads;
    }

    void Ratio(const std::string& Label, const std::string& Ours, const std::string& Theirs,
               const char* Target) const {
        const auto ours = FValues.find(Ours), theirs = FValues.find(Theirs);
        if (ours == FValues.end() || theirs == FValues.end() || theirs->second == 0) return;
        std::printf("  %-58s %6.2f  %s\n", Label.c_str(), ours->second / theirs->second, Target);
    }

    std::map<std::string, double> FValues;
};

}  // namespace

int main(int argc, char** argv) {
    // The repetitions of all cases take turns, so that a slow spell of the
    // machine or its disk falls on both loggers alike.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    Setup();
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TearDown();
    reporter.PrintRatios();
    return 0;
}
