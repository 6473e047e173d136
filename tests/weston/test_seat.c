/* A weston module for the Wayland tests: it gives the compositor a seat
 * with a keyboard (a headless weston has none) and does what the test
 * writes to a named pipe, one command a line:
 *
 *   key NAME        NAME (Return, Escape, Tab, space) pressed, released 100 ms later
 *   shot FILE       the first output's pixels as a binary PPM, written to FILE
 *                   (through FILE.part, renamed when complete)
 *   views FILE      one line "x y width height" per mapped view, top first,
 *                   written the same way
 *   owners FILE     the same with the process id of the view's client and
 *                   the app id of its window after it: "x y width height pid
 *                   app-id" (the show's own pid for a Wayland window,
 *                   XWayland's for an X window; 0 when unknown; "-" for no
 *                   app id)
 *
 * The pipe is named by TEST_SEAT_PIPE; TEST_SEAT_CAPS=pointer gives the seat
 * a pointer and no keyboard instead (for a seat the show cannot take keys
 * from). Loaded by path: weston --modules=/path/test_seat.so
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
#include <pixman.h>
#include <wayland-server-core.h>

/* Exported by libweston but declared only in its private headers. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec,
                      const char *seat_name);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
int weston_seat_init_pointer(struct weston_seat *seat);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);

struct test_seat {
  struct weston_compositor *compositor;
  struct weston_seat seat;
  int has_keyboard;
  int fd;
  char line[4096];
  size_t used;
  uint32_t held;  /* the key to release, 0 for none */
  struct wl_event_source *release;
};

static void now(struct timespec *t) { clock_gettime(CLOCK_MONOTONIC, t); }

static uint32_t key_code(const char *name) {
  static const struct { const char *name; uint32_t code; } keys[] = {
      {"Return", KEY_ENTER}, {"Escape", KEY_ESC}, {"Tab", KEY_TAB}, {"space", KEY_SPACE},
  };
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
    if (strcmp(keys[i].name, name) == 0) return keys[i].code;
  return 0;
}

static int release_key(void *data) {
  struct test_seat *t = data;
  struct timespec time;
  if (t->held == 0) return 0;
  now(&time);
  notify_key(&t->seat, &time, t->held, WL_KEYBOARD_KEY_STATE_RELEASED, STATE_UPDATE_AUTOMATIC);
  t->held = 0;
  return 0;
}

static void press(struct test_seat *t, const char *name) {
  const uint32_t code = key_code(name);
  struct timespec time;
  if (code == 0 || !t->has_keyboard) {
    weston_log("test_seat: cannot press '%s'\n", name);
    return;
  }
  release_key(t);
  now(&time);
  notify_key(&t->seat, &time, code, WL_KEYBOARD_KEY_STATE_PRESSED, STATE_UPDATE_AUTOMATIC);
  t->held = code;
  wl_event_source_timer_update(t->release, 100);
}

/* FILE.part written in full, then renamed to FILE. */
static FILE *open_part(const char *file, char *part, size_t size) {
  if ((size_t)snprintf(part, size, "%s.part", file) >= size) return NULL;
  return fopen(part, "wb");
}
static void close_part(FILE *f, const char *part, const char *file) {
  if (fclose(f) == 0) rename(part, file);
  else unlink(part);
}

static void shoot(struct test_seat *t, const char *file) {
  struct weston_output *output;
  char part[4200];
  if (wl_list_empty(&t->compositor->output_list)) return;
  output = wl_container_of(t->compositor->output_list.next, output, link);
  const int w = output->current_mode->width, h = output->current_mode->height;
  uint32_t *pixels = malloc((size_t)w * h * 4);
  if (pixels == NULL) return;
  if (t->compositor->renderer->read_pixels(output, PIXMAN_a8r8g8b8, pixels, 0, 0, w, h) == 0) {
    FILE *f = open_part(file, part, sizeof part);
    if (f != NULL) {
      fprintf(f, "P6\n%d %d\n255\n", w, h);
      /* The GL renderer reads bottom-up; pixman top-down. */
      const int flipped = t->compositor->capabilities & WESTON_CAP_CAPTURE_YFLIP;
      for (int y = 0; y < h; ++y) {
        const uint32_t *row = pixels + (size_t)(flipped ? h - 1 - y : y) * w;
        for (int x = 0; x < w; ++x) {
          const unsigned char rgb[3] = {row[x] >> 16, row[x] >> 8, row[x]};
          fwrite(rgb, 1, 3, f);
        }
      }
      close_part(f, part, file);
    }
  }
  free(pixels);
}

/* The process id of the client a surface belongs to, 0 when unknown. */
static pid_t owner_of(struct weston_surface *surface) {
  pid_t pid = 0;
  if (surface->resource != NULL)
    wl_client_get_credentials(wl_resource_get_client(surface->resource), &pid, NULL, NULL);
  return pid;
}

/* The app id of the window a surface (or a subsurface of it, such as a
 * decoration) belongs to, "-" when it has none. */
static const char *app_id_of(struct weston_surface *surface) {
  struct weston_surface *main = weston_surface_get_main_surface(surface);
  const char *id = NULL;
  if (main != NULL && weston_surface_is_desktop_surface(main))
    id = weston_desktop_surface_get_app_id(weston_surface_get_desktop_surface(main));
  return id != NULL && *id != '\0' ? id : "-";
}

static void list_views(struct test_seat *t, const char *file, int with_owner) {
  char part[4200];
  struct weston_view *view;
  FILE *f = open_part(file, part, sizeof part);
  if (f == NULL) return;
  wl_list_for_each(view, &t->compositor->view_list, link) {
    if (!weston_view_is_mapped(view) || view->surface->width <= 1) continue;
    fprintf(f, "%d %d %d %d", (int)view->geometry.x, (int)view->geometry.y,
            view->surface->width, view->surface->height);
    if (with_owner)
      fprintf(f, " %ld %s", (long)owner_of(view->surface), app_id_of(view->surface));
    fputc('\n', f);
  }
  close_part(f, part, file);
}

static void run(struct test_seat *t, char *line) {
  char *arg = strchr(line, ' ');
  if (arg != NULL) *arg++ = '\0';
  if (arg == NULL) arg = "";
  if (strcmp(line, "key") == 0) press(t, arg);
  else if (strcmp(line, "shot") == 0) shoot(t, arg);
  else if (strcmp(line, "views") == 0) list_views(t, arg, 0);
  else if (strcmp(line, "owners") == 0) list_views(t, arg, 1);
  else weston_log("test_seat: unknown command '%s'\n", line);
}

static int on_pipe(int fd, uint32_t mask, void *data) {
  struct test_seat *t = data;
  (void)mask;
  for (;;) {
    const ssize_t n = read(fd, t->line + t->used, sizeof t->line - 1 - t->used);
    if (n <= 0) break;
    t->used += (size_t)n;
    char *end;
    while ((end = memchr(t->line, '\n', t->used)) != NULL) {
      *end = '\0';
      run(t, t->line);
      const size_t rest = t->used - (size_t)(end + 1 - t->line);
      memmove(t->line, end + 1, rest);
      t->used = rest;
    }
    if (t->used == sizeof t->line - 1) t->used = 0;  /* a line too long: dropped */
  }
  return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]) {
  (void)argc;
  (void)argv;
  const char *pipe = getenv("TEST_SEAT_PIPE");
  const char *caps = getenv("TEST_SEAT_CAPS");
  struct test_seat *t = calloc(1, sizeof *t);
  if (t == NULL || pipe == NULL) {
    weston_log("test_seat: TEST_SEAT_PIPE is not set\n");
    free(t);
    return -1;
  }
  t->compositor = compositor;
  weston_seat_init(&t->seat, compositor, "default");
  t->has_keyboard = !(caps != NULL && strcmp(caps, "pointer") == 0);
  if (t->has_keyboard) {
    if (weston_seat_init_keyboard(&t->seat, NULL) != 0) return -1;
  } else if (weston_seat_init_pointer(&t->seat) != 0) {
    return -1;
  }
  /* Opened for reading and writing: never at end of file, whoever writes. */
  t->fd = open(pipe, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (t->fd < 0) {
    weston_log("test_seat: %s: %s\n", pipe, strerror(errno));
    return -1;
  }
  struct wl_event_loop *loop = wl_display_get_event_loop(compositor->wl_display);
  t->release = wl_event_loop_add_timer(loop, release_key, t);
  wl_event_loop_add_fd(loop, t->fd, WL_EVENT_READABLE, on_pipe, t);
  return 0;
}
