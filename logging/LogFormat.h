#pragma once
// Formatting for log lines. Neither routine reads or changes shared state,
// so any thread may call them at any time.

#include <fmt/xchar.h>

#include "logging/DateTime.h"
#include "platform/text/NarrowText.h"

namespace quorvel {

// Arguments for ThreadSafeFormat: MakeFormatArgs(a, b, ...) where the call
// is made, in the libfmt notation ("{}", "{:08x}", ...).
using TFormatContext = fmt::buffer_context<char16_t>;
using TFormatArgs = fmt::basic_format_args<TFormatContext>;
template <typename... TArgs>
auto MakeFormatArgs(const TArgs&... Args) {
    return fmt::make_format_args<TFormatContext>(Args...);
}

// Raises fmt::format_error when Fmt does not fit Args.
TUnicodeString ThreadSafeFormat(std::u16string_view Fmt, TFormatArgs Args);

// Pattern letters, in either case: YYYY or YY year, MM month, DD day,
// HH hour (24-hour clock), NN minute, SS second, ZZZ millisecond; ':' is the
// time separator, a colon; everything else stands for itself. An empty
// pattern gives "YYYY-MM-DD HH:NN:SS".
TUnicodeString ThreadSafeFormatDateTime(std::u16string_view Pattern, TDateTime DateTime);

}  // namespace quorvel
