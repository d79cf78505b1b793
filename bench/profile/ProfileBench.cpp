// Settings reads and writes beside GLib's GKeyFile doing the same work on the
// same file in the same run: load the file and look one key up; set one key
// and save the file crash-safely (g_file_set_contents also writes a
// temporary file, fsyncs and renames). After the table, each case prints the
// time ratio ours/GKeyFile.
#include "platform/profile/PrivateProfile.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quorvel {
namespace {

// A desk's settings file: the client's keys and a page's own, 60 lines.
std::string SampleSettings() {
    std::string text = "[con]\nhttpurl=http://shop.example/desk/index.html\n\n[wbsp]\nip=10.20.30.40\nport=8001\n";
    for (int section = 0; section < 4; ++section) {
        text += "\n[page" + std::to_string(section) + "]\n";
        for (int key = 0; key < 12; ++key)
            text += "key" + std::to_string(key) + "=value of key " + std::to_string(key) + " in section " +
                    std::to_string(section) + "\n";
    }
    return text;
}

class TBenchFolder {
public:
    TBenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        FPath = mkdtemp(pattern.data());
        std::ofstream(File(), std::ios::binary) << SampleSettings();
    }
    ~TBenchFolder() { std::filesystem::remove_all(FPath); }
    std::string File() const { return (FPath / "SetConfig.ini").string(); }

private:
    std::filesystem::path FPath;
};

void ReadOurs(benchmark::State& state) {
    TBenchFolder folder;
    for (auto _ : state) benchmark::DoNotOptimize(ReadPrivateProfileString(u"page3", u"key11", u"", folder.File()));
}

void ReadGKeyFile(benchmark::State& state) {
    TBenchFolder folder;
    for (auto _ : state) {
        GKeyFile* file = g_key_file_new();
        g_key_file_load_from_file(file, folder.File().c_str(), G_KEY_FILE_NONE, nullptr);
        gchar* value = g_key_file_get_string(file, "page3", "key11", nullptr);
        benchmark::DoNotOptimize(value);
        g_free(value);
        g_key_file_free(file);
    }
}

void WriteOurs(benchmark::State& state) {
    TBenchFolder folder;
    int counter = 0;
    for (auto _ : state)
        WritePrivateProfileString(u"page3", u"key11", Utf8ToUtf16(std::to_string(++counter)), folder.File());
}

void WriteGKeyFile(benchmark::State& state) {
    TBenchFolder folder;
    int counter = 0;
    for (auto _ : state) {
        GKeyFile* file = g_key_file_new();
        g_key_file_load_from_file(file, folder.File().c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
        g_key_file_set_string(file, "page3", "key11", std::to_string(++counter).c_str());
        g_key_file_save_to_file(file, folder.File().c_str(), nullptr);
        g_key_file_free(file);
    }
}

BENCHMARK(ReadOurs);
BENCHMARK(ReadGKeyFile);
// Writes wait for the disk: wall time is what a caller waits.
BENCHMARK(WriteOurs)->UseRealTime();
BENCHMARK(WriteGKeyFile)->UseRealTime();

// Keeps each case's time per iteration for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            FTimes[run.run_name.function_name] =
                run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (const char* what : {"Read", "Write"}) {
            auto ours = FTimes.find(std::string(what) + "Ours");
            auto peer = FTimes.find(std::string(what) + "GKeyFile");
            if (ours == FTimes.end() || peer == FTimes.end()) continue;
            std::printf("%s: ours/GKeyFile time ratio %.2f\n", what, ours->second / peer->second);
        }
    }

private:
    std::map<std::string, double> FTimes;
};

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    quorvel::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
}
