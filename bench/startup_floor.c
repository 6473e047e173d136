/* The floor of the start-up benchmark: the least a GTK 3 dialog costs, a
 * window with a line of text, a check box and a button, shown at once.
 * Its class is "Floor". */
#include <gtk/gtk.h>

int main(int argc, char **argv) {
  g_set_prgname("floor");
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("a dialog"));
  gtk_container_add(GTK_CONTAINER(box), gtk_check_button_new_with_label("a box"));
  gtk_container_add(GTK_CONTAINER(box), gtk_button_new_with_label("a button"));
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
