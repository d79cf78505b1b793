#pragma once
// A form's native window, for the Windows back end's files only: dialogs
// sit on it.

#include <windows.h>

#include "platform/ui/Form.h"

namespace quorvel {

struct TFormNative {
    static HWND Window(const TForm& form);
};

}  // namespace quorvel
