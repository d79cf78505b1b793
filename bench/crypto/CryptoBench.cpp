// The cipher layers beside OpenSSL doing the same work, in the same run.
// After the usual table, each case prints the throughput ratio ours/OpenSSL,
// from CPU time: the machines are shared, and wall time counts the waits.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "crypto/AES.h"
#include "crypto/Base64.h"
#include "crypto/ElAES.h"

namespace quorvel {
namespace {

// Case sizes: 16 KiB is 16384 bytes and 1 MiB is 1048576 bytes, both whole numbers of 16-byte AES
// blocks.
constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;

// The fixed seed gives every case and every run the same bytes. Each 32-bit draw is cut down to
// one char.
std::string RandomBytes(std::size_t size) {
    std::mt19937 random(1);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// What the relay carries: JSON text.
std::string SampleText(std::size_t size) {
    std::string text;
    while (text.size() < size) text += R"({"order":1042,"item":"desk lamp","qty":3,"note":"ship Friday"},)";
    // Repeats one JSON record and cuts the text at size, so the last record may end part-way
    // through.
    text.resize(size);
    return text;
}

const unsigned char kKey[16] = {'r', 'e', 'l', 'a', 'y', ' ', 'k', 'e', 'y', 7, 7, 7, 7, 7, 7, 7};

using TContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// With padding off, EVP_CipherUpdate handles whole 16-byte blocks and needs no final call, which
// matches the raw ECB work of our layer.
TContext OpenSslEcb(bool encrypt) {
    TContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, kKey, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    return context;
}

// Bytes per iteration times the iteration count lets the library report bytes per second. It runs
// after the loop because only then is the count known.
void SetBytes(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// ---- AES-128 ECB ----

void EcbOurs(benchmark::State& state, TAesEngine engine, bool encrypt) {
    TScopedAesEngine scoped(engine);
    auto size = static_cast<std::size_t>(state.range(0));
    TKeyBytes128 key;
    std::copy(std::begin(kKey), std::end(kKey), key.begin());
    TRoundKeys128 keys;
    // The round keys are expanded once, outside the timed loop, so only the block work is
    // measured. Decryption needs its own expanded schedule.
    encrypt ? ExpandKey(key, keys) : ExpandDecryptionKey(key, keys);
    TMemoryStream source(RandomBytes(size)), destination;
    for (auto _ : state) {
        // Cleared on each pass so that the destination does not grow across iterations.
        destination.Clear();
        encrypt ? EncryptStreamEcb(source, 0, keys, destination) : DecryptStreamEcb(source, 0, keys, destination);
        benchmark::DoNotOptimize(destination.Bytes().data());
    }
    SetBytes(state, size);
}

void EcbOpenSsl(benchmark::State& state, bool encrypt) {
    auto size = static_cast<std::size_t>(state.range(0));
    TContext context = OpenSslEcb(encrypt);
    // The destination is sized once, so no pass allocates. ECB carries no chaining state, so
    // reusing one context for every pass is the same work each time.
    std::string source = RandomBytes(size), destination(size, '\0');
    for (auto _ : state) {
        int length = 0;
        EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(destination.data()), &length,
                         reinterpret_cast<const unsigned char*>(source.data()), static_cast<int>(size));
        benchmark::DoNotOptimize(destination.data());
    }
    SetBytes(state, size);
}

// ---- Base64 ----

void Base64EncodeOurs(benchmark::State& state) {
    TMemoryStream input(RandomBytes(MiB)), output;
    for (auto _ : state) {
        // Rewinds the input, because a stream left at its end would give nothing to encode after
        // the first pass.
        input.SetPosition(0);
        output.Clear();
        Base64EncodeStream(input, output);
        benchmark::DoNotOptimize(output.Bytes().data());
    }
    SetBytes(state, MiB);
}

void Base64EncodeOpenSsl(benchmark::State& state) {
    // Room for the encoded text and its terminating NUL. 1048576 / 3 * 4 = 1398100, and 8 more
    // covers the 1398104 characters plus the NUL.
    std::string input = RandomBytes(MiB), output(MiB / 3 * 4 + 8, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(output.data()),
                                                 reinterpret_cast<const unsigned char*>(input.data()), MiB));
    }
    SetBytes(state, MiB);
}

void Base64DecodeOurs(benchmark::State& state) {
    TMemoryStream input(Base64Encode(RandomBytes(MiB))), output;
    for (auto _ : state) {
        input.SetPosition(0);
        output.Clear();
        Base64DecodeStream(input, output);
        benchmark::DoNotOptimize(output.Bytes().data());
    }
    SetBytes(state, MiB);
}

// OpenSSL's block decoder takes no line breaks: it gets the text without.
void Base64DecodeOpenSsl(benchmark::State& state) {
    // EVP_EncodeBlock returns the count without the NUL, and the resize keeps just that. For 1 MiB
    // this is 1398104 characters.
    std::string input(MiB / 3 * 4 + 4, '\0');
    std::string bytes = RandomBytes(MiB);
    input.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(input.data()),
                                 reinterpret_cast<const unsigned char*>(bytes.data()), MiB));
    // 1398104 / 4 * 3 = 1048578 bytes. The block decoder counts the padding bytes, so it writes
    // two more than the 1048576 that were encoded.
    std::string output(input.size() / 4 * 3, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(reinterpret_cast<unsigned char*>(output.data()),
                                                 reinterpret_cast<const unsigned char*>(input.data()),
                                                 static_cast<int>(input.size())));
    }
    SetBytes(state, MiB);
}

// ---- The string codec and the same pipeline built from OpenSSL ----

const TAnsiString kKeyText("relay key");

std::string OpenSslEncryptText(const std::string& data) {
    std::string padded = data;
    // Zero-pads up to a whole block, for example 1000 bytes to 1008. The zeros come back with the
    // decrypted text.
    padded.resize((data.size() + 15) / 16 * 16, '\0');
    TContext context = OpenSslEcb(true);
    std::string cipher(padded.size(), '\0');
    int length = 0;
    EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length,
                     reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size()));
    std::string text(Base64EncodedSize(cipher.size()), '\0');
    std::size_t used = 0;
    // Encodes 57 bytes per line, which gives 76 characters, and puts CR LF after each full line.
    // For 1024 bytes that is 17 full lines and then 55 bytes. A final line of exactly 57 bytes
    // also ends in CR LF.
    for (std::size_t line = 0; line < cipher.size(); line += 57) {
        int chunk = static_cast<int>(std::min<std::size_t>(57, cipher.size() - line));
        used += EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + used),
                                reinterpret_cast<const unsigned char*>(cipher.data() + line), chunk);
        if (chunk == 57) text[used++] = '\r', text[used++] = '\n';
    }
    text.resize(used);
    return text;
}

std::string OpenSslDecryptText(const std::string& text) {
    std::string cipher(text.size() / 4 * 3 + 3, '\0');
    std::size_t used = 0;
    // Steps 78 characters, which is 76 of text plus CR LF, and hands the decoder only the 76, so
    // the line breaks are never decoded.
    for (std::size_t line = 0; line < text.size(); line += 78) {
        int chunk = static_cast<int>(std::min<std::size_t>(76, text.size() - line));
        int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(cipher.data() + used),
                                      reinterpret_cast<const unsigned char*>(text.data() + line), chunk);
        used += decoded;
        if (chunk < 76) used -= (text[line + chunk - 1] == '=') + (text[line + chunk - 2] == '=');
    }
    cipher.resize(used);
    // Decryption keeps the zero padding, so plain is as long as the cipher text.
    TContext context = OpenSslEcb(false);
    std::string plain(cipher.size(), '\0');
    int length = 0;
    EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                     reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    return plain;
}

void EncryptTextOurs(benchmark::State& state) {
    auto size = static_cast<std::size_t>(state.range(0));
    TAnsiString data(SampleText(size));
    for (auto _ : state) benchmark::DoNotOptimize(EncryptText(data, kKeyText, cks128, true));
    SetBytes(state, size);
}

void EncryptTextOpenSsl(benchmark::State& state) {
    auto size = static_cast<std::size_t>(state.range(0));
    std::string data = SampleText(size);
    for (auto _ : state) benchmark::DoNotOptimize(OpenSslEncryptText(data));
    SetBytes(state, size);
}

void DecryptTextOurs(benchmark::State& state) {
    auto size = static_cast<std::size_t>(state.range(0));
    // The cipher text is made once, by our encoder, outside the loop, so only decryption is timed.
    TAnsiString text = EncryptText(TAnsiString(SampleText(size)), kKeyText, cks128, true);
    for (auto _ : state) benchmark::DoNotOptimize(DecryptText(text, kKeyText, cks128, true));
    SetBytes(state, size);
}

void DecryptTextOpenSsl(benchmark::State& state) {
    auto size = static_cast<std::size_t>(state.range(0));
    // The OpenSSL pipeline decrypts exactly the text our encoder made, as raw bytes.
    std::string text = EncryptText(TAnsiString(SampleText(size)), kKeyText, cks128, true).Bytes();
    for (auto _ : state) benchmark::DoNotOptimize(OpenSslDecryptText(text));
    SetBytes(state, size);
}

// Collects each case's time so that pairs can be compared at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Only error-free iteration rows are kept, keyed by their full name, for example
    // aes128_ecb_encrypt/ours/16384, holding the adjusted CPU time per iteration. The table is
    // still printed as usual.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                FTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Both cases of a pair process the same bytes, so OpenSSL's time divided by ours is our
    // throughput over theirs. For example, 3 ms for OpenSSL against 2 ms for ours prints 1.50x.
    void PrintRatios() const {
        std::printf("\n%-44s %s\n", "case", "throughput ours/OpenSSL");
        for (const auto& [name, ours] : FTimes) {
            // "what/ours[_variant][/size]" is compared with "what/openssl[/size]".
            auto at = name.find("/ours");
            // Names without /ours are the OpenSSL side of a pair and are reached only as a peer.
            if (at == std::string::npos) continue;
            auto rest = name.find('/', at + 1);
            // For aes128_ecb_encrypt/ours_portable/1048576, rest finds /1048576 and the peer is
            // aes128_ecb_encrypt/openssl/1048576. For base64_encode_1MiB/ours there is no rest, so
            // the peer is base64_encode_1MiB/openssl. A name with no peer prints no line.
            std::string peer = name.substr(0, at) + "/openssl" + (rest == std::string::npos ? "" : name.substr(rest));
            auto found = FTimes.find(peer);
            if (found != FTimes.end()) std::printf("%-44s %.2fx\n", name.c_str(), found->second / ours);
        }
    }

private:
    // A std::map, so the ratio lines come out in name order.
    std::map<std::string, double> FTimes;
};

void Register() {
    using benchmark::RegisterBenchmark;
    for (bool encrypt : {true, false}) {
        std::string what = encrypt ? "aes128_ecb_encrypt" : "aes128_ecb_decrypt";
        // Both our engines are compared with the same OpenSSL row. The instruction engine gets no
        // row on a machine without the AES instructions.
        for (auto [suffix, engine] : {std::pair{"ours", TAesEngine::Instructions}, {"ours_portable", TAesEngine::Portable}}) {
            if (engine == TAesEngine::Instructions && !AesInstructionsAvailable()) continue;
            RegisterBenchmark((what + "/" + suffix).c_str(), EcbOurs, engine, encrypt)->Arg(16 * KiB)->Arg(MiB);
        }
        // Registered once per direction, after the loop over our engines.
        RegisterBenchmark((what + "/openssl").c_str(), EcbOpenSsl, encrypt)->Arg(16 * KiB)->Arg(MiB);
    }
    RegisterBenchmark("base64_encode_1MiB/ours", Base64EncodeOurs);
    RegisterBenchmark("base64_encode_1MiB/openssl", Base64EncodeOpenSsl);
    RegisterBenchmark("base64_decode_1MiB/ours", Base64DecodeOurs);
    RegisterBenchmark("base64_decode_1MiB/openssl", Base64DecodeOpenSsl);
    RegisterBenchmark("encrypt_text/ours", EncryptTextOurs)->Arg(KiB)->Arg(MiB);
    RegisterBenchmark("encrypt_text/openssl", EncryptTextOpenSsl)->Arg(KiB)->Arg(MiB);
    RegisterBenchmark("decrypt_text/ours", DecryptTextOurs)->Arg(KiB)->Arg(MiB);
    RegisterBenchmark("decrypt_text/openssl", DecryptTextOpenSsl)->Arg(KiB)->Arg(MiB);
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    quorvel::Register();
    // The reporter collects the times during the run, so the ratios can be printed after the whole
    // table.
    quorvel::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
}
