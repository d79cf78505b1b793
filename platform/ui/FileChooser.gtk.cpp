/*
 * Runs a modal native open dialog on the form's window. It returns the chosen local path, or
 * nothing on cancel or when no local path comes back.
 */
#include "platform/ui/FileChooser.h"

#include "platform/ui/FormNative.gtk.h"

namespace quorvel {

std::optional<std::string> ChooseOpenFile(TForm& parent) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, TFormNative::Window(parent),
                                                               GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    std::optional<std::string> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    // Unreferenced on both paths; path was already copied into chosen before g_free.
    g_object_unref(dialog);
    return chosen;
}

}  // namespace quorvel
