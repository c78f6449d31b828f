/* Preloaded into the engine by x11-destroyed.sh: destroys the game's own window from a connection
 * of its own once the file $DESTROY_MID_FRAME exists, right after a poll found no more events and
 * before the frame draws, so the window is gone before the game can hear of it. Every failed
 * XGetGeometry is reported: the GL driver asks it the window's size when a frame begins, and on a
 * window that is gone it goes on with a size it never got. */
#define _GNU_SOURCE
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

static int destroyed;

Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y, unsigned* width,
	unsigned* height, unsigned* border, unsigned* depth)
{
	static Status (*real)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
	if (!real)
		real = dlsym(RTLD_NEXT, "XGetGeometry");
	Status status = real(display, drawable, root, x, y, width, height, border, depth);
	if (!status)
		fprintf(stderr, "destroy-mid-frame: XGetGeometry failed on %lx\n", (unsigned long)drawable);
	return status;
}

static void destroyWindow(void)
{
	SDL_Window* window = SDL_GL_GetCurrentWindow();
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return;
	Display* other = XOpenDisplay(NULL);
	if (!other)
		return;
	XDestroyWindow(other, info.info.x11.window);
	XSync(other, False);
	XCloseDisplay(other);
	destroyed = 1;
	fprintf(stderr, "destroy-mid-frame: destroyed %lx\n", (unsigned long)info.info.x11.window);
}

int SDL_PollEvent(SDL_Event* event)
{
	static int (*real)(SDL_Event*);
	if (!real)
		real = (int (*)(SDL_Event*))dlsym(RTLD_NEXT, "SDL_PollEvent");
	int got = real(event);
	const char* when = getenv("DESTROY_MID_FRAME");
	if (!got && !destroyed && when && access(when, F_OK) == 0)
		destroyWindow();
	return got;
}
