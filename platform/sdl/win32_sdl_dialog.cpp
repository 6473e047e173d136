// The modal dialog and the message box over GTK 3.
//
// DialogBoxParamA builds the dialog from the template that resources/ keeps
// under the resource id, lays its controls out in dialog units turned into
// pixels by the template's font, and runs its own loop until EndDialog. The
// dialog procedure sees what a Windows dialog manager would send: first
// WM_INITDIALOG, then WM_COMMAND for button clicks and check box toggles,
// IDOK for Enter, IDCANCEL for Escape or closing the dialog.
//
// GTK is started alone, before SDL's video: its connection is the only one
// the dialog needs, made quietly and tried again for about a second (see
// platform/sdl/window_system.h); SDL's video starts once the dialog is on
// screen, and the fonts are loaded on a thread of their own meanwhile
// (platform/sdl/font_warmup.h). GTK's pending events are run after a dialog
// is destroyed, so that it leaves the screen at once.
#include <gtk/gtk.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/api/seam.h"
#include "platform/sdl/font_warmup.h"
#include "platform/sdl/sdl_start.h"
#include "platform/sdl/window_identity.h"
#include "platform/sdl/window_system.h"
#include "platform/dialog/dialog_shared.h"
#include "platform/sdl/win32_sdl_internal.h"
#include "resources/start_dialog.h"

namespace {

using dialogshared::kDialogHandle;

struct Control : dialogshared::ControlRecord {
  GtkWidget* widget = nullptr;
};

struct Dialog {
  GtkWidget* window = nullptr;
  DLGPROC procedure = nullptr;
  std::vector<Control> controls;
  dialogshared::BaseUnits units;
  bool settingCheck = false;  // CheckDlgButton sends no notification
  bool ended = false;
  INT_PTR result = 0;
};

Dialog* current = nullptr;

bool EnsureGtk() {
  static bool ready = false;
  if (ready) return true;
  static bool tried = false;
  if (tried) return false;
  tried = true;
  const double start = win32sdl::detail::MsSinceLoad();
  // GDK_GL=disable among them, made at load already.
  sdlstart::SetEnvironment();
  // A compositor without the desktop shell, and no X beside it: GTK cannot
  // make the dialog there, nor SDL the show's window.
  if (windowsystem::SdlWantsWayland() && !windowsystem::WaylandHasDesktopShell())
    windowsystem::EndForNoDesktopShell();
  const auto deadline = start + 1000.0;
  while (!(ready = windowsystem::Quietly(windowidentity::StartGtk)) &&
         win32sdl::detail::MsSinceLoad() < deadline)
    g_usleep(50000);
  if (win32sdl::detail::DebugWanted())
    std::fprintf(stderr, "show: GTK started in %.1f ms\n", win32sdl::detail::MsSinceLoad() - start);
  if (!ready) return false;
  windowidentity::SetGtkDefaultIcon();
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) {
    // GTK has put in its own handler for a lost connection: ours again.
    win32sdl::detail::WatchDisplay();
    windowsystem::NoteX11Held();
  }
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // (GDK's seat claims a keyboard whether the compositor has one or not.)
    if (!windowsystem::WaylandSeatHasKeyboard()) windowsystem::EndForNoKeyboard();
    windowsystem::WatchCompositorInMainLoop(gdk_wayland_display_get_wl_display(display));
  }
  return true;
}

// Once the dialog is on screen and drawn, SDL's video starts, so that the
// show finds it ready after Enter.
gboolean StartVideoWhileShown(gpointer) {
  win32sdl::detail::StartVideo();
  return G_SOURCE_REMOVE;
}

gboolean OnFirstMap(GtkWidget*, GdkEvent*, gpointer) {
  g_idle_add_full(G_PRIORITY_LOW, StartVideoWhileShown, nullptr, nullptr);
  return FALSE;
}

// The dialog's first map, for the debug line.
// (FALSE: the event goes on to the other handlers, OnFirstMap among them.)
gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer) {
  std::fprintf(stderr, "show: the dialog is on screen %.1f ms after load\n",
               win32sdl::detail::MsSinceLoad());
  return FALSE;
}

void RunPendingEvents() {
  while (gtk_events_pending()) gtk_main_iteration();
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  while (gtk_events_pending()) gtk_main_iteration();
}

// The template's typeface where the system has it, else a small sans: a
// family list, which fontconfig resolves when the text is laid out (no
// listing of every installed font first).
std::string PickFamily(const char* typeface) {
  if (typeface == nullptr || *typeface == '\0') return "Sans";
  return std::string(typeface) + ",Sans";
}

// Dialog base units as Windows takes them from the dialog's font: the
// average width of the 52 letters and the height of a line.
void MeasureBaseUnits(Dialog& d, const std::string& family, int points) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  pango_font_description_set_size(font, (points > 0 ? points : 8) * PANGO_SCALE);
  PangoLayout* layout = gtk_widget_create_pango_layout(
      d.window, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  pango_layout_set_font_description(layout, font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  pango_font_description_free(font);
  d.units = dialogshared::FromLetterLine(width, height);
}

void ToPixels(const Dialog& d, RECT& r) { dialogshared::ToPixels(d.units, r); }

// Windows marks a mnemonic with '&' ("&&" for the character), GTK with '_'.
std::string Mnemonic(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c != '\0'; ++c) {
    if (*c == '_') {
      out += "__";
    } else if (*c == '&' && c[1] == '&') {
      out += '&';
      ++c;
    } else if (*c == '&') {
      out += '_';
    } else {
      out += *c;
    }
  }
  return out;
}

void Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
  if (current == nullptr || current->ended || current->procedure == nullptr) return;
  current->procedure(kDialogHandle, message, wParam, lParam);
}

void SendCommand(int id, HWND control) {
  Deliver(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

Control* FindControl(HWND dialog, int id) {
  if (dialog != kDialogHandle || current == nullptr) return nullptr;
  for (Control& c : current->controls)
    if (c.id == id) return &c;
  return nullptr;
}

HWND HandleOf(int id) {
  Control* c = FindControl(kDialogHandle, id);
  return c ? c->handle : nullptr;
}

void OnClicked(GtkButton*, gpointer data) {
  const Control* c = static_cast<const Control*>(data);
  SendCommand(c->id, c->handle);
}

void OnToggled(GtkToggleButton* button, gpointer data) {
  if (current == nullptr || current->settingCheck) return;
  const Control* c = static_cast<const Control*>(data);
  gtk_toggle_button_set_inconsistent(button, FALSE);
  SendCommand(c->id, c->handle);
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      SendCommand(IDOK, HandleOf(IDOK));
      return TRUE;
    case GDK_KEY_Escape:
      SendCommand(IDCANCEL, HandleOf(IDCANCEL));
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  SendCommand(IDCANCEL, HandleOf(IDCANCEL));
  return TRUE;  // EndDialog decides
}

void InstallStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* css = gtk_css_provider_new();
  // Controls as small as their templates say: no theme padding or minimum
  // sizes that would push them over one another.
  gtk_css_provider_load_from_data(
      css,
      "#win32-dialog button { padding: 0 2px; min-height: 0; min-width: 0; }"
      "#win32-dialog checkbutton { padding: 0; min-height: 0; }"
      "#win32-dialog checkbutton check { min-width: 10px; min-height: 10px; margin: 0 3px 0 0; }",
      -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void ApplyFont(GtkWidget* widget, const std::string& family, int points) {
  GtkCssProvider* css = gtk_css_provider_new();
  std::string families;
  for (size_t start = 0; start <= family.size();) {
    size_t end = family.find(',', start);
    if (end == std::string::npos) end = family.size();
    families += (families.empty() ? "\"" : ", \"") + family.substr(start, end - start) + "\"";
    start = end + 1;
  }
  std::string rule = "* { font-family: " + families + "; font-size: " +
                     std::to_string(points > 0 ? points : 8) + "pt; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  GtkWidget* child = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
  if (child != nullptr)
    gtk_style_context_add_provider(gtk_widget_get_style_context(child), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_unref(css);
}

void Build(Dialog& d, const DialogTemplate& t) {
  InstallStyle();
  d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(d.window);
  gtk_widget_set_name(d.window, "win32-dialog");
  gtk_window_set_title(window, t.title ? t.title : "");
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_deletable(window, (t.style & 0x00080000u) != 0);  // WS_SYSMENU
  gtk_window_set_position(window, (t.style & DS_CENTER) ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);

  const std::string family = PickFamily(t.typeface);
  const double fontsAsked = win32sdl::detail::MsSinceLoad();
  fontwarmup::AwaitFonts();
  const double fontsReady = win32sdl::detail::MsSinceLoad();
  MeasureBaseUnits(d, family, t.pointsize);
  if (win32sdl::detail::DebugWanted())
    std::fprintf(stderr, "show: fonts waited for %.1f ms, measured in %.1f ms\n",
                 fontsReady - fontsAsked, win32sdl::detail::MsSinceLoad() - fontsReady);

  GtkWidget* fixed = gtk_fixed_new();
  RECT size{0, 0, t.cx, t.cy};
  ToPixels(d, size);
  gtk_widget_set_size_request(fixed, size.right, size.bottom);
  gtk_container_add(GTK_CONTAINER(d.window), fixed);
  gtk_widget_show(fixed);

  d.controls.reserve(t.cDlgItems);  // addresses stay put for the signal handlers
  for (uint16_t i = 0; i < t.cDlgItems && t.items != nullptr; ++i) {
    const DialogItemTemplate& item = t.items[i];
    Control c;
    if (!dialogshared::ControlOf(item, i, d.units, &c)) continue;
    const std::string label = Mnemonic(item.title);
    c.widget = c.checkBox ? gtk_check_button_new_with_mnemonic(label.c_str())
                          : gtk_button_new_with_mnemonic(label.c_str());
    ApplyFont(c.widget, family, t.pointsize);
    const RECT& r = c.place;
    gtk_widget_set_size_request(c.widget, r.right - r.left, r.bottom - r.top);
    gtk_fixed_put(GTK_FIXED(fixed), c.widget, r.left, r.top);
    if (c.visible) gtk_widget_show(c.widget);
    d.controls.push_back(c);
  }
  for (Control& c : d.controls) {
    if (c.checkBox) {
      g_signal_connect(c.widget, "toggled", G_CALLBACK(OnToggled), &c);
    } else {
      g_signal_connect(c.widget, "clicked", G_CALLBACK(OnClicked), &c);
    }
  }
  g_signal_connect(d.window, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
  g_signal_connect(d.window, "delete-event", G_CALLBACK(OnDelete), nullptr);
}

}  // namespace

namespace {

INT_PTR RunDialog(LPCSTR lpTemplateName, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  if (current != nullptr || lpDialogFunc == nullptr || !IS_INTRESOURCE(lpTemplateName)) return -1;
  const DialogTemplate* t = FindDialogTemplate(LOWORD(lpTemplateName));
  if (t == nullptr || !EnsureGtk()) return -1;

  Dialog d;
  d.procedure = lpDialogFunc;
  current = &d;
  // A dialog left by an exception (no memory for its controls) goes too.
  struct Leaving {
    Dialog& d;
    ~Leaving() {
      if (current != &d) return;
      if (d.window != nullptr) gtk_widget_destroy(d.window);
      current = nullptr;
    }
  } leaving{d};
  const double built = win32sdl::detail::MsSinceLoad();
  Build(d, *t);

  HWND focus = nullptr;
  for (const Control& c : d.controls)
    if (c.tabStop && gtk_widget_get_visible(c.widget)) {
      focus = c.handle;
      break;
    }
  INT_PTR setFocus =
      d.procedure(kDialogHandle, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), dwInitParam);
  if (setFocus && focus != nullptr) {
    for (const Control& c : d.controls)
      if (c.handle == focus) gtk_widget_grab_focus(c.widget);
  }

  if (!d.ended) {
    if (win32sdl::detail::DebugWanted()) {
      std::fprintf(stderr, "show: the dialog built in %.1f ms\n",
                   win32sdl::detail::MsSinceLoad() - built);
      g_signal_connect(d.window, "map-event", G_CALLBACK(OnMapped), nullptr);
    }
    g_signal_connect(d.window, "map-event", G_CALLBACK(OnFirstMap), nullptr);
    gtk_widget_show(d.window);
    gtk_window_present(GTK_WINDOW(d.window));
    while (!d.ended) gtk_main_iteration_do(TRUE);
  }

  gtk_widget_destroy(d.window);
  current = nullptr;
  RunPendingEvents();
  return d.result;
}

}  // namespace

// No exception leaves the call (platform/api/seam.h): a dialog that cannot
// be built is -1, as where none can be made.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR lpTemplateName, HWND, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  return seam::Answer(INT_PTR{-1},
                      [&] { return RunDialog(lpTemplateName, lpDialogFunc, dwInitParam); });
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  if (hDlg != kDialogHandle || current == nullptr || current->ended) return FALSE;
  current->ended = true;
  current->result = nResult;
  gtk_widget_hide(current->window);
  return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  Control* c = FindControl(hDlg, nIDButton);
  if (c == nullptr) return FALSE;
  if (!c->checkBox) return TRUE;
  current->settingCheck = true;
  GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(c->widget);
  gtk_toggle_button_set_inconsistent(toggle, uCheck == BST_INDETERMINATE);
  gtk_toggle_button_set_active(toggle, uCheck == BST_CHECKED);
  current->settingCheck = false;
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  Control* c = FindControl(hDlg, nIDButton);
  if (c == nullptr || !c->checkBox) return BST_UNCHECKED;
  GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(c->widget);
  if (gtk_toggle_button_get_inconsistent(toggle)) return BST_INDETERMINATE;
  return gtk_toggle_button_get_active(toggle) ? BST_CHECKED : BST_UNCHECKED;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  if (hDlg != kDialogHandle || current == nullptr || lpRect == nullptr) return FALSE;
  ToPixels(*current, *lpRect);
  return TRUE;
}

namespace {
int ShowMessage(LPCSTR lpText, LPCSTR lpCaption) {
  const char* text = lpText ? lpText : "";
  const char* caption = lpCaption ? lpCaption : "Error";
  if (!EnsureGtk()) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return IDOK;
  }
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                          GTK_BUTTONS_OK, "%s", text);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);  // Enter closes it
  gtk_window_set_title(GTK_WINDOW(box), caption);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  RunPendingEvents();
  return IDOK;
}
}  // namespace

int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT) {
  return seam::Answer(0, [&] { return ShowMessage(lpText, lpCaption); });
}
