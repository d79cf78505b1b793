#pragma once
// What a script function sees of one call from the page, free of any engine
// type: its arguments, converted by the engine before the call in the forms
// the function declared, and the one result it hands back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/NarrowText.h"

namespace quorvel {

// How the engine converts one argument before the call: the script's
// ToString, or ToInt32. A function declares one form per argument it reads,
// in order, as a string such as "tit".
enum TArgumentForm : char { afText = 't', afInteger = 'i' };

using TArgumentValue = std::variant<TUnicodeString, std::int32_t>;

class TScriptCall {
public:
    explicit TScriptCall(std::vector<TArgumentValue> Arguments) : FArguments(std::move(Arguments)) {}
    virtual ~TScriptCall() = default;
    TScriptCall(const TScriptCall&) = delete;
    TScriptCall& operator=(const TScriptCall&) = delete;

    // The text argument at Position, cut before its first NUL.
    TUnicodeString Text(std::size_t Position) const;
    // The same, narrowed to the system code set.
    TAnsiString NarrowText(std::size_t Position) const;
    std::int32_t Integer(std::size_t Position) const;

    // Runs a job that blocks (network, disk) so that the window keeps
    // repainting and the tray keeps answering until it is done. Stop is
    // requested when the page that made the call has gone: the job should
    // then end soon, and its outcome reaches nobody. Without a main loop to
    // serve, the job simply runs here.
    virtual void RunBlocking(const std::function<void(std::stop_token Stop)>& Job) const;

private:
    std::vector<TArgumentValue> FArguments;
};

// The value a script function gives back: the empty value (the page sees
// undefined), the boolean true, or a string, also when it is empty.
class TScriptResult {
public:
    enum TKind : std::uint8_t { rkEmpty, rkTrue, rkText };

    static TScriptResult Empty() { return TScriptResult(rkEmpty, {}); }
    static TScriptResult True() { return TScriptResult(rkTrue, {}); }
    // The text up to its first NUL, as the page receives it.
    static TScriptResult Text(std::u16string_view Text);

    TKind Kind() const noexcept { return FKind; }
    const TUnicodeString& TextValue() const noexcept { return FText; }
    friend bool operator==(const TScriptResult&, const TScriptResult&) = default;

private:
    TScriptResult(TKind kind, TUnicodeString text) : FKind(kind), FText(std::move(text)) {}

    TKind FKind;
    TUnicodeString FText;
};

// Handlers never throw: every failure becomes one of the results above.
using TScriptHandler = TScriptResult (*)(const TScriptCall& Call);
// Told of a call that could not be made, in words for the error log.
using TScriptErrorReporter = std::function<void(const std::string& Message)>;

struct TScriptFunction {
    std::string_view Name;
    int DeclaredCount;  // handed to the engine as is; nothing depends on it
    std::string_view ArgumentForms;
    TScriptHandler Handler;
    // What the page gets for a call that cannot be made (texts too large to
    // carry): the empty value, or the empty text for a function that
    // promises a text on every failure.
    TScriptResult::TKind FailureKind = TScriptResult::rkEmpty;
};

}  // namespace quorvel
