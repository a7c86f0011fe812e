#pragma once

#include <gtk/gtk.h>

// The page draws its own title bar up to the window's top edge; the window keeps its native close,
// minimise and maximise buttons, drawn over the page's top-left corner where the page leaves room.
namespace quillmere::platform::gtk {

// Takes the native title bar away and gives the window's frame the page's colours.
void remove_title_bar(GtkWindow* window);

// The close, minimise and maximise buttons of `window`, to lay over the page.
GtkWidget* window_buttons(GtkWindow* window);

}  // namespace quillmere::platform::gtk
