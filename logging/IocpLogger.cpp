#include "logging/IocpLogger.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <shared_mutex>
#include <utility>

#include "logging/ConsoleColor.h"

namespace quorvel {
namespace {

constexpr std::u16string_view kTimeStampPattern = u"HH:NN:SS:ZZZ";

// Every occurrence of From in Text, left to right and without overlap.
TUnicodeString ReplaceAll(std::u16string_view Text, std::u16string_view From, std::u16string_view To) {
    TUnicodeString out;
    out.reserve(Text.size());
    for (std::size_t found; (found = Text.find(From)) != std::u16string_view::npos;) {
        out.append(Text.substr(0, found)).append(To);
        Text.remove_prefix(found + From.size());
    }
    return out.append(Text);
}

// Now in TimeFormat, in UTF-8. Busy threads log many lines to the
// millisecond, so each thread keeps its last stamp.
const std::string& TimeStamp(std::u16string_view TimeFormat, TDateTime Now) {
    thread_local TUnicodeString lastFormat;
    thread_local TDateTime lastNow = std::numeric_limits<TDateTime>::quiet_NaN();
    thread_local std::string stamp;
    if (Now != lastNow || TimeFormat != lastFormat) {
        stamp = Utf16ToUtf8(ThreadSafeFormatDateTime(TimeFormat, Now));
        lastNow = Now;
        lastFormat = TimeFormat;
    }
    return stamp;
}

}  // namespace

// Holds a reference for one call, following the protocol of AddRef.
class TIocpLogger::TCallReference {
public:
    explicit TCallReference(TIocpLogger& Logger) : FLogger(Logger), FHeld(Logger.AddRef()) {}
    ~TCallReference() {
        if (FHeld) FLogger.Release();
    }
    TCallReference(const TCallReference&) = delete;
    TCallReference& operator=(const TCallReference&) = delete;
    explicit operator bool() const { return FHeld; }

private:
    TIocpLogger& FLogger;
    bool FHeld;
};

TIocpLoggerRef::TIocpLoggerRef(const TIocpLoggerRef& Other) : FLogger(Other.FLogger) {
    if (FLogger != nullptr) FLogger->AddRef();
}

TIocpLoggerRef::TIocpLoggerRef(TIocpLoggerRef&& Other) noexcept : FLogger(std::exchange(Other.FLogger, nullptr)) {}

TIocpLoggerRef& TIocpLoggerRef::operator=(TIocpLoggerRef Other) noexcept {
    std::swap(FLogger, Other.FLogger);
    return *this;
}

TIocpLoggerRef::~TIocpLoggerRef() {
    if (FLogger != nullptr) FLogger->Release();
}

TIocpLoggerRef TIocpLogger::Create(std::filesystem::path LogFolder, const TLogClock& Clock) {
    return TIocpLoggerRef(new TIocpLogger(std::move(LogFolder), Clock));
}

TIocpLogger::TIocpLogger(std::filesystem::path LogFolder, const TLogClock& Clock)
    : FLogFolder(std::move(LogFolder)), FClock(Clock) {}

TIocpLogger::~TIocpLogger() {
    // Type by type from ltNormal; each writer's last flush empties it.
    for (std::unique_ptr<TCacheFileStream>& writer : FFileWriters) writer.reset();
}

bool TIocpLogger::AddRef() {
    // A count that comes back as 1 had dropped to 0: the logger is going.
    return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1 != 1;
}

void TIocpLogger::Release() {
    if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void TIocpLogger::AppendLog(std::u16string_view Log, std::u16string_view TimeFormat, TLogType LogType,
                            std::u16string_view CRLF) {
    const TCallReference call(*this);
    if (call) Append(Log, TimeFormat, LogType, CRLF);
}

void TIocpLogger::AppendLog(std::u16string_view Log, TLogType LogType, std::u16string_view CRLF) {
    const TCallReference call(*this);
    if (call) Append(Log, kTimeStampPattern, LogType, CRLF);
}

void TIocpLogger::AppendLog(std::u16string_view Fmt, TFormatArgs Args, std::u16string_view TimeFormat,
                            TLogType LogType, std::u16string_view CRLF) {
    const TCallReference call(*this);
    if (call) Append(ThreadSafeFormat(Fmt, Args), TimeFormat, LogType, CRLF);
}

void TIocpLogger::AppendLog(std::u16string_view Fmt, TFormatArgs Args, TLogType LogType, std::u16string_view CRLF) {
    const TCallReference call(*this);
    if (call) Append(ThreadSafeFormat(Fmt, Args), kTimeStampPattern, LogType, CRLF);
}

void TIocpLogger::AppendUtf8Log(std::string_view Log, TLogType LogType) {
    if (Filters().Contains(LogType)) AppendLine(Log, kTimeStampPattern, LogType);
}

void TIocpLogger::Append(std::u16string_view Log, std::u16string_view TimeFormat, TLogType LogType,
                         std::u16string_view CRLF) {
    if (!Filters().Contains(LogType)) return;
    if (CRLF.empty()) {
        AppendLine(Utf16ToUtf8(Log), TimeFormat, LogType);
    } else {
        // The second pass also sees the CRLF texts that the first one put in.
        AppendLine(Utf16ToUtf8(ReplaceAll(ReplaceAll(Log, u"\r\n", CRLF), u"\n", CRLF)), TimeFormat, LogType);
    }
}

void TIocpLogger::AppendLine(std::string_view Text, std::u16string_view TimeFormat, TLogType LogType) {
    // One reading of the clock: the line's file is that of its stamp's date.
    const TDateTime now = FClock.Now();
    const std::string& stamp = TimeStamp(TimeFormat, now);
    std::string line;
    line.reserve(stamp.size() + Text.size() + 3);
    line.append(stamp).append(" ").append(Text).append("\r\n");
    if (ShowConsole()) WriteToConsole(line, LogType);
    WriteToFile(line, LogType, now);
}

void TIocpLogger::SetShowConsole(bool Value) {
    // Under the console lock, so that no line is half way to the console.
    std::scoped_lock lock(FConsoleLocker);
    FConsoleHandle = Value ? STDOUT_FILENO : kNoConsole;
    FShowConsole.store(Value, std::memory_order_release);
}

void TIocpLogger::WriteToConsole(std::string_view Line, TLogType LogType) {
    std::scoped_lock lock(FConsoleLocker);
    if (FConsoleHandle == kNoConsole) return;  // switched off meanwhile
    const std::string text = AnsiColorSequence(FLogColor[LogType]).append(Line).append(kAnsiColorReset);
    for (std::string_view rest = text; !rest.empty();) {
        const ssize_t written = ::write(FConsoleHandle, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw EInOutError(std::string("Cannot write to the console. ") + std::strerror(errno));
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TIocpLogger::WriteToFile(std::string_view Line, TLogType LogType, TDateTime Now) {
    // Appenders share the slot; the stream orders their lines. Any change of
    // date, forward or back, opens that date's file under the slot alone.
    {
        std::shared_lock shared(FFileLocker[LogType]);
        if (TCacheFileStream* writer = FFileWriters[LogType].get(); writer && DayNumber(writer->FileTime()) == DayNumber(Now)) {
            writer->AppendStr(Line);
            return;
        }
    }
    std::scoped_lock exclusive(FFileLocker[LogType]);
    std::unique_ptr<TCacheFileStream>& writer = FFileWriters[LogType];
    if (!writer || DayNumber(writer->FileTime()) != DayNumber(Now)) {
        writer.reset();  // its last flush writes what it holds
        std::error_code ignored;
        std::filesystem::create_directories(FLogFolder, ignored);  // a failure shows when the file opens
        // From UTF-16 directly: a path made of bytes would take them in the
        // ANSI code page on Windows, not as UTF-8.
        writer = std::make_unique<TCacheFileStream>(FLogFolder / std::filesystem::path(BuildFileName(LogType, Now)),
                                                    FClock);
    }
    writer->AppendStr(Line);
}

TUnicodeString TIocpLogger::BuildFileName(TLogType LogType, TDateTime DateTime) const {
    TUnicodeString name(LogFilePrefixes[LogType]);
    if (!name.empty()) name += u'-';
    return name + ThreadSafeFormatDateTime(u"YYYY-MM-DD", DateTime) + u".log";
}

}  // namespace quorvel
