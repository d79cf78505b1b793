/*
 * Reads call arguments by position. A position past the end, or one holding the other type, yields
 * an empty text or 0. Texts are cut at their first NUL both when read and when returned as
 * results.
 */
#include "platform/webview/ScriptCall.h"

namespace quorvel {
namespace {

// With no NUL, find returns npos and substr keeps the whole text; u"ab\0c" becomes u"ab".
TUnicodeString UpToFirstNul(std::u16string_view text) { return TUnicodeString(text.substr(0, text.find(u'\0'))); }

}  // namespace

TUnicodeString TScriptCall::Text(std::size_t Position) const {
    if (Position >= FArguments.size()) return {};
    const auto* text = std::get_if<TUnicodeString>(&FArguments[Position]);
    return text ? UpToFirstNul(*text) : TUnicodeString();
}

TAnsiString TScriptCall::NarrowText(std::size_t Position) const { return Narrow(Text(Position)); }

std::int32_t TScriptCall::Integer(std::size_t Position) const {
    if (Position >= FArguments.size()) return 0;
    const auto* value = std::get_if<std::int32_t>(&FArguments[Position]);
    return value ? *value : 0;
}

// The default stop_token has no stop state, so a stop can never be requested and the job runs to
// its end on this thread.
void TScriptCall::RunBlocking(const std::function<void(std::stop_token Stop)>& Job) const { Job({}); }

TScriptResult TScriptResult::Text(std::u16string_view Text) { return TScriptResult(rkText, UpToFirstNul(Text)); }

}  // namespace quorvel
