#pragma once
// A logger of four log types, each written to its own daily file through a
// TCacheFileStream, optionally echoed in colour on standard output. Any
// thread may log. The logger frees itself by reference count: the owner
// holds one reference and every public call holds one while it runs, so
// the last of them destroys it, writing every buffered line to disk.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "logging/CacheFileStream.h"
#include "logging/LogClock.h"
#include "logging/LogFormat.h"
#include "logging/LogType.h"
#include "logging/SharedMutex.h"
#include "platform/text/NarrowText.h"

namespace quorvel {

// File-name prefix per log type: "<prefix>-YYYY-MM-DD.log", or
// "YYYY-MM-DD.log" for the empty one.
inline constexpr std::u16string_view LogFilePrefixes[kLogTypeCount] = {u"", u"WAR", u"ERR", u"操作EXP"};

// The console refused a line.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIocpLogger;

// A counted reference to a logger; the last one to go destroys it.
class TIocpLoggerRef {
public:
    TIocpLoggerRef() = default;
    TIocpLoggerRef(const TIocpLoggerRef& Other);
    TIocpLoggerRef(TIocpLoggerRef&& Other) noexcept;
    TIocpLoggerRef& operator=(TIocpLoggerRef Other) noexcept;
    ~TIocpLoggerRef();

    TIocpLogger* operator->() const { return FLogger; }
    TIocpLogger& operator*() const { return *FLogger; }
    explicit operator bool() const { return FLogger != nullptr; }

private:
    friend class TIocpLogger;
    explicit TIocpLoggerRef(TIocpLogger* Adopted) : FLogger(Adopted) {}
    TIocpLogger* FLogger = nullptr;
};

class TIocpLogger {
public:
    // A logger writing into LogFolder (created with its parents on the first
    // line of a type) and reading time from Clock, which must outlive it.
    // The reference returned is the owner's.
    static TIocpLoggerRef Create(std::filesystem::path LogFolder, const TLogClock& Clock = SystemLogClock());

    TIocpLogger(const TIocpLogger&) = delete;
    TIocpLogger& operator=(const TIocpLogger&) = delete;

    // The worker: stamps Log with Now in TimeFormat (see
    // ThreadSafeFormatDateTime), replaces its line breaks by CRLF unless
    // CRLF is empty, ends it with CR LF and appends it to the day's file of
    // LogType. Raises EFileStreamError, naming the file, when the file cannot
    // be opened; the next line of that type tries again.
    void AppendLog(std::u16string_view Log, std::u16string_view TimeFormat, TLogType LogType,
                   std::u16string_view CRLF);
    // The same with the time stamp "HH:NN:SS:ZZZ".
    void AppendLog(std::u16string_view Log, TLogType LogType, std::u16string_view CRLF);
    // Log built by ThreadSafeFormat(Fmt, Args); a format that does not fit
    // its arguments raises fmt::format_error and logs nothing.
    void AppendLog(std::u16string_view Fmt, TFormatArgs Args, std::u16string_view TimeFormat, TLogType LogType,
                   std::u16string_view CRLF);
    void AppendLog(std::u16string_view Fmt, TFormatArgs Args, TLogType LogType, std::u16string_view CRLF);
    // AppendLog(Log, LogType, empty CRLF) for a Log already in UTF-8, from a
    // caller whose own reference keeps the logger alive meanwhile (the global
    // logger's holders): it takes no reference per call.
    void AppendUtf8Log(std::string_view Log, TLogType LogType);

    // Echo every line on standard output in its type's colour.
    bool ShowConsole() const { return FShowConsole.load(std::memory_order_acquire); }
    void SetShowConsole(bool Value);
    // The types that are logged; the others write nothing and open nothing.
    TLogTypeSets Filters() const { return FFilters.load(std::memory_order_acquire); }
    void SetFilters(TLogTypeSets Value) { FFilters.store(Value, std::memory_order_release); }

private:
    friend class TIocpLoggerRef;
    class TCallReference;

    TIocpLogger(std::filesystem::path LogFolder, const TLogClock& Clock);
    // Writes every buffered line of every type to disk.
    ~TIocpLogger();

    // False when the owner's reference is gone: the caller then does nothing.
    bool AddRef();
    void Release();
    // The work of AppendLog, under the caller's reference.
    void Append(std::u16string_view Log, std::u16string_view TimeFormat, TLogType LogType, std::u16string_view CRLF);
    // Stamps the UTF-8 Text of a type that the filters let through, ends it
    // with CR LF and writes it.
    void AppendLine(std::string_view Text, std::u16string_view TimeFormat, TLogType LogType);
    void WriteToConsole(std::string_view Line, TLogType LogType);
    // Appends Line, in UTF-8 (encoded before the type lock is taken), to
    // the file of LogType for Now's date.
    void WriteToFile(std::string_view Line, TLogType LogType, TDateTime Now);
    TUnicodeString BuildFileName(TLogType LogType, TDateTime DateTime) const;

    static constexpr int kNoConsole = -1;

    std::atomic<std::int32_t> FRefCount{1};
    std::array<std::unique_ptr<TCacheFileStream>, kLogTypeCount> FFileWriters;
    // Shared by appends to the slot's writer, exclusive for its replacement.
    std::array<TSharedMutex, kLogTypeCount> FFileLocker;
    // Console attributes in the Windows notation: grey, bright yellow,
    // bright red, bright magenta.
    const std::array<std::uint32_t, kLogTypeCount> FLogColor{7, 14, 12, 13};
    int FConsoleHandle = kNoConsole;  // standard output while shown; under FConsoleLocker
    std::atomic<bool> FShowConsole{false};
    std::mutex FConsoleLocker;  // console output and switching; never held with a type lock
    std::atomic<TLogTypeSets> FFilters{TLogTypeSets::All()};
    const std::filesystem::path FLogFolder;
    const TLogClock& FClock;
};

}  // namespace quorvel
