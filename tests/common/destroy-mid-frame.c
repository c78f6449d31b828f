/* Preloaded into the engine by x11-destroyed.sh: destroys the game's own window from a connection
 * of its own once the file $DESTROY_MID_FRAME exists, right after a poll found no more events and
 * before the frame draws, so the window is gone before the game can hear of it. With
 * DESTROY_AFTER_CHECK=1 it is destroyed later still: right after the engine's own last look found
 * the window there, so the frame's drawing meets it gone, as a window closed from outside while a
 * frame is under way does.
 *
 * Every failed XGetGeometry is reported: the GL driver asks it the window's size when a frame
 * begins. Xlib writes no size when the request fails, and the driver's variables then hold what
 * was on its stack; a failed call here leaves such a size (a width the driver takes as negative,
 * which ended the run in a crash whenever it got it) where Xlib would leave whatever was there. */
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
	{
		fprintf(stderr, "destroy-mid-frame: XGetGeometry failed on %lx\n", (unsigned long)drawable);
		*width = 3051836256u;
		*height = 1;
	}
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

/* Whether the window goes now, from the hook of that moment (after the engine's check or not). */
static int destroyNow(int afterCheck)
{
	const char* when = getenv("DESTROY_MID_FRAME");
	const char* mode = getenv("DESTROY_AFTER_CHECK");
	return !destroyed && when && access(when, F_OK) == 0 && (mode && *mode == '1') == afterCheck;
}

Status XGetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes)
{
	static Status (*real)(Display*, Window, XWindowAttributes*);
	if (!real)
		real = dlsym(RTLD_NEXT, "XGetWindowAttributes");
	Status status = real(display, window, attributes);
	if (status && destroyNow(1))
		destroyWindow();
	return status;
}

int SDL_PollEvent(SDL_Event* event)
{
	static int (*real)(SDL_Event*);
	if (!real)
		real = (int (*)(SDL_Event*))dlsym(RTLD_NEXT, "SDL_PollEvent");
	int got = real(event);
	if (!got && destroyNow(0))
		destroyWindow();
	return got;
}
