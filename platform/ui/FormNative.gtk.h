#pragma once
// A form's native window, for the GTK back end's files only: the web view
// goes into it, dialogs sit on it.

#include <gtk/gtk.h>

#include "platform/ui/Form.h"

namespace quorvel {

struct TFormNative {
    static GtkWindow* Window(const TForm& form);
};

}  // namespace quorvel
