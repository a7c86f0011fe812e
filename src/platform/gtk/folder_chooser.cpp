#include "platform/gtk/folder_chooser.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/gtk/glib_ptr.h"
#include "platform/platform.h"

namespace quillmere::platform::gtk {
namespace {

// The chooser and what to do with its answer, kept until the answer comes.
struct PendingChoice {
  GObjectPtr<GtkFileChooserNative> chooser;
  std::function<void(std::optional<std::filesystem::path>)> chosen;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data));
  std::optional<std::filesystem::path> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Nothing for a folder the desktop can only name by a URI: the game's files need a local path.
    if (GCharsPtr name{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))}) folder = name.get();
  }
  pending->chosen(std::move(folder));
}

}  // namespace

void choose_folder_natively(GtkWindow* parent, const std::string& title, const std::filesystem::path& start,
                            std::function<void(std::optional<std::filesystem::path>)> chosen) {
#ifdef QUILLMERE_WEBDRIVER
  // Automated runs have nobody at the chooser: the folder comes from the environment instead.
  if (const char* folder = std::getenv("QUILLMERE_TEST_CHOSEN_FOLDER"); folder && *folder) {
    post_to_event_loop([chosen = std::move(chosen), path = std::filesystem::path(folder)] { chosen(path); });
    return;
  }
#endif
  auto pending = std::make_unique<PendingChoice>();
  pending->chooser.reset(
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  pending->chosen = std::move(chosen);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser.get());
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, start.c_str());
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(pending->chooser.get());
  gtk_native_dialog_set_modal(dialog, TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(dialog);
}

}  // namespace quillmere::platform::gtk
