/*
 * Hides the window's own title bar and builds the close, minimize and maximize buttons that sit
 * over the page, styled by one CSS provider for the whole screen. remove_title_bar installs that
 * style and tags the window with the class it targets; window_buttons returns an unparented box
 * whose buttons act on the given window.
 */
#include "platform/gtk/window_chrome.h"

#include "platform/gtk/glib_ptr.h"

namespace quillmere::platform::gtk {
namespace {

// The window's own parts in the page's colours, so that the native buttons sit on the page's title bar.
void apply_window_style() {
  static constexpr const char* kStyle =
      ".quillmere-window, .quillmere-window decoration { background-color: #0b0d12; }"
      ".quillmere-window decoration { border: none; }"
      ".quillmere-window-buttons { background: transparent; }"
      ".quillmere-window-buttons button.titlebutton {"
      "  min-width: 18px; min-height: 18px; padding: 0; margin-right: 5px; border: none;"
      "  border-radius: 50%; background: #1c2029; box-shadow: none; color: #9aa0ad; }"
      ".quillmere-window-buttons button.titlebutton:hover { background: #2a303d; color: #e7e9ee; }";
  // The flag adds the provider only once, however many windows are made; the screen keeps its own
  // reference, so the style stays after our pointer is dropped.
  static bool applied = false;
  if (applied) return;
  applied = true;
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  // A length of -1 reads up to the terminating NUL; with no error out-parameter, a rule GTK cannot
  // parse goes unreported here.
  gtk_css_provider_load_from_data(provider.get(), kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

void remove_title_bar(GtkWindow* window) {
  apply_window_style();
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window)), "quillmere-window");
  GtkWidget* no_title_bar = gtk_event_box_new();
  // A zero-height event box as the titlebar replaces GTK's drawn header, so the page reaches the
  // window's top edge; -1 keeps the natural width.
  gtk_widget_set_size_request(no_title_bar, -1, 0);
  gtk_window_set_titlebar(window, no_title_bar);
}

GtkWidget* window_buttons(GtkWindow* window) {
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(buttons), "quillmere-window-buttons");
  gtk_widget_set_halign(buttons, GTK_ALIGN_START);
  gtk_widget_set_valign(buttons, GTK_ALIGN_START);
  gtk_widget_set_margin_start(buttons, 10);
  gtk_widget_set_margin_top(buttons, 7);
  struct WindowButton {
    const char* icon;
    void (*action)(GtkWindow*);
  };
  // Each button is packed at the start, so this order is their left-to-right order.
  const WindowButton button_kinds[] = {
      {"window-close-symbolic", [](GtkWindow* target) { gtk_window_close(target); }},
      {"window-minimize-symbolic", [](GtkWindow* target) { gtk_window_iconify(target); }},
      {"window-maximize-symbolic",
       [](GtkWindow* target) {
         if (gtk_window_is_maximized(target)) gtk_window_unmaximize(target);
         else gtk_window_maximize(target);
       }},
  };
  for (const WindowButton& window_button : button_kinds) {
    GtkWidget* button = gtk_button_new_from_icon_name(window_button.icon, GTK_ICON_SIZE_MENU);
    // Three buttons must fit the 76-pixel slot that the page leaves free in its title bar.
    gtk_image_set_pixel_size(GTK_IMAGE(gtk_button_get_image(GTK_BUTTON(button))), 10);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "titlebutton");
    // Clicking a button then leaves keyboard focus with the web view.
    gtk_widget_set_can_focus(button, FALSE);
    // The captureless lambda becomes a plain function pointer stored on the button, so one shared
    // click handler can look it up, with the window passed as user data.
    g_object_set_data(G_OBJECT(button), "quillmere-action", reinterpret_cast<gpointer>(window_button.action));
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer target) {
                       auto action = reinterpret_cast<void (*)(GtkWindow*)>(
                           g_object_get_data(G_OBJECT(clicked), "quillmere-action"));
                       action(GTK_WINDOW(target));
                     }),
                     window);
    gtk_box_pack_start(GTK_BOX(buttons), button, FALSE, FALSE, 0);
  }
  return buttons;
}

}  // namespace quillmere::platform::gtk
