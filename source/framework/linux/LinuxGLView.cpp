#include <framework/linux/LinuxGLView.h>
#include <gr/GraphicsException.h>
#include <gr/gl/EAGLBackbufferFrameBuffer.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif
#include <dlfcn.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11)
// Mesa's GLX asks a window's size with XGetGeometry when a frame's drawing begins, and on a failed
// request goes on with whatever its own variables held: a window destroyed from outside while a
// frame is drawn gave it sizes it never got, and the run crashed. Over Xlib's own (the program
// exports it, see the library's link options), a failed request answers with an empty window.
extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y, unsigned* width,
	unsigned* height, unsigned* border, unsigned* depth)
{
	typedef Status (*Call)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
	static const Call xlib = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "XGetGeometry"));
	const Status status = xlib ? xlib(display, drawable, root, x, y, width, height, border, depth) : 0;
	if (!status)
	{
		for (int* value : {x, y})
			if (value)
				*value = 0;
		for (unsigned* value : {width, height, border, depth})
			if (value)
				*value = 0;
	}
	return status;
}
#endif

namespace framework
{
namespace
{
#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib, reached through SDL's own load of it: the engine does not link it.
typedef int (*XErrorHandlerCall)(Display*, XErrorEvent*);
typedef XErrorHandlerCall (*XSetErrorHandlerCall)(XErrorHandlerCall);
typedef int (*XSyncCall)(Display*, int);
typedef Status (*XGetWMNormalHintsCall)(Display*, Window, XSizeHints*, long*);
typedef void (*XSetWMNormalHintsCall)(Display*, Window, XSizeHints*);
typedef int (*XFlushCall)(Display*);
typedef Status (*XGetWindowAttributesCall)(Display*, Window, XWindowAttributes*);
typedef Pixmap (*XCreatePixmapCall)(Display*, Drawable, unsigned, unsigned, unsigned);
typedef XImage* (*XCreateImageCall)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int, int);
typedef GC (*XCreateGCCall)(Display*, Drawable, unsigned long, XGCValues*);
typedef int (*XPutImageCall)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
typedef int (*XFreeGCCall)(Display*, GC);
typedef int (*XSetWindowBackgroundPixmapCall)(Display*, Window, Pixmap);
typedef int (*XFreePixmapCall)(Display*, Pixmap);
typedef Atom (*XInternAtomCall)(Display*, const char*, Bool);
typedef int (*XGetWindowPropertyCall)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
	unsigned char**);
typedef int (*XFreeCall)(void*);
typedef void (*GLReadPixelsCall)(int, int, int, int, unsigned, unsigned, void*);
typedef int (*XSetClassHintCall)(Display*, Window, XClassHint*);
typedef Status (*XGetClassHintCall)(Display*, Window, XClassHint*);
typedef Display* (*XOpenDisplayCall)(const char*);
typedef int (*XCloseDisplayCall)(Display*);
typedef Status (*XQueryTreeCall)(Display*, Window, Window*, Window*, Window**, unsigned*);
typedef Status (*XSendEventCall)(Display*, Window, Bool, long, XEvent*);
typedef int (*XRaiseWindowCall)(Display*, Window);
typedef int (*XSetInputFocusCall)(Display*, Window, int, Time);
typedef Bool (*XTranslateCoordinatesCall)(Display*, Window, Window, int, int, int*, int*, Window*);

template <class F>
F xlibCall(const char* name)
{
	return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The one window whose requests may fail because something else destroyed it, and the handler before ours.
LinuxGLView* s_watched = nullptr;
XErrorHandlerCall s_previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* error)
{
	if (s_watched && error->resourceid == s_watched->x11Window() &&
		(error->error_code == BadWindow || error->error_code == BadDrawable))
	{
		s_watched->markDestroyed();
		return 0;
	}
	return s_previousHandler ? s_previousHandler(display, error) : 0;
}

bool x11WindowOf(SDL_Window* window, Display*& display, Window& x11Window)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return false;
	display = info.info.x11.display;
	x11Window = info.info.x11.window;
	return display && x11Window;
}

// A colour channel of 8 bits placed in a visual's mask, as GL writes it into the window.
unsigned long channel(unsigned char value, unsigned long mask)
{
	if (!mask)
		return 0;
	const int bits = __builtin_popcountl(mask);
	const unsigned long top = bits >= 64 ? ~0ul : (1ul << bits) - 1;
	return ((value * top + 127) / 255) << __builtin_ctzl(mask);
}

// Between its map and the first swap an X window shows its background, which SDL leaves to the screen
// below (black on a bare server). The back buffer, about to be swapped, becomes that background, so the
// server paints the first picture itself at the map. False when nothing was set.
bool putFrameBehind(SDL_Window* window)
{
	Display* display = nullptr;
	Window x11Window = 0;
	if (!x11WindowOf(window, display, x11Window))
		return false;

	const auto getAttributes = xlibCall<XGetWindowAttributesCall>("XGetWindowAttributes");
	const auto createPixmap = xlibCall<XCreatePixmapCall>("XCreatePixmap");
	const auto createImage = xlibCall<XCreateImageCall>("XCreateImage");
	const auto createGC = xlibCall<XCreateGCCall>("XCreateGC");
	const auto putImage = xlibCall<XPutImageCall>("XPutImage");
	const auto freeGC = xlibCall<XFreeGCCall>("XFreeGC");
	const auto setBackground = xlibCall<XSetWindowBackgroundPixmapCall>("XSetWindowBackgroundPixmap");
	const auto freePixmap = xlibCall<XFreePixmapCall>("XFreePixmap");
	const auto readPixels = reinterpret_cast<GLReadPixelsCall>(SDL_GL_GetProcAddress("glReadPixels"));
	if (!getAttributes || !createPixmap || !createImage || !createGC || !putImage || !freeGC || !setBackground ||
		!freePixmap || !readPixels)
		return false;
	XWindowAttributes attributes;
	// GLX may pick a DirectColor visual; SDL gives it a straight ramp, so its pixels are TrueColor's.
	if (!getAttributes(display, x11Window, &attributes) || !attributes.visual ||
		(attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor))
		return false;
	int w = 0, h = 0;
	SDL_GL_GetDrawableSize(window, &w, &h);
	// A background tiles from the window's corner: only a picture of the window's own size fits.
	if (w <= 0 || h <= 0 || w != attributes.width || h != attributes.height)
		return false;
	std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
	readPixels(0, 0, w, h, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, rgba.data());

	const unsigned depth = static_cast<unsigned>(attributes.depth);
	XImage* image = createImage(display, attributes.visual, depth, ZPixmap, 0, nullptr, w, h, 32, 0);
	if (!image)
		return false;
	image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(h)));
	if (!image->data)
	{
		XDestroyImage(image);
		return false;
	}
	const Visual* visual = attributes.visual;
	// Bits of the depth outside the colours are alpha: opaque.
	const unsigned long all = depth >= 64 ? ~0ul : (1ul << depth) - 1;
	const unsigned long alpha = all & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
	for (int y = 0; y < h; ++y)
	{
		// GL's rows start at the bottom.
		const unsigned char* p = &rgba[size_t(h - 1 - y) * size_t(w) * 4];
		for (int x = 0; x < w; ++x, p += 4)
			XPutPixel(image, x, y,
				channel(p[0], visual->red_mask) | channel(p[1], visual->green_mask) | channel(p[2], visual->blue_mask) | alpha);
	}
	const Pixmap pixmap = createPixmap(display, x11Window, w, h, depth);
	const GC gc = createGC(display, pixmap, 0, nullptr);
	putImage(display, pixmap, gc, image, 0, 0, 0, 0, w, h);
	freeGC(display, gc);
	XDestroyImage(image);
	setBackground(display, x11Window, pixmap);
	// The window holds the pixmap while it is its background.
	freePixmap(display, pixmap);
	return true;
}

// Back to no background once the swaps paint the window: a later resize or expose does not flash an old picture.
void clearBackground(SDL_Window* window)
{
	Display* display = nullptr;
	Window x11Window = 0;
	const auto setBackground = xlibCall<XSetWindowBackgroundPixmapCall>("XSetWindowBackgroundPixmap");
	const auto flush = xlibCall<XFlushCall>("XFlush");
	if (!setBackground || !x11WindowOf(window, display, x11Window))
		return;
	setBackground(display, x11Window, None);
	if (flush)
		flush(display);
}
#endif

void* createContext(SDL_Window* window, int)
{
	return SDL_GL_CreateContext(window);
}

void setAttributes(int renderer, int bits, bool depth)
{
	SDL_GL_ResetAttributes();
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, renderer == gr::Context::PLATFORM_GLES1 ? 1 : 2);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, renderer == gr::Context::PLATFORM_GLES1 ? 1 : 0);
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	SDL_GL_SetAttribute(SDL_GL_RED_SIZE, bits == 32 ? 8 : 5);
	SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, bits == 32 ? 8 : 6);
	SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, bits == 32 ? 8 : 5);
	SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, bits == 32 ? 8 : 0);
	SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth ? 16 : 0);
}
}

LinuxGLView::LinuxGLView(const std::string& title, int width, int height, int bits, bool depth,
	const std::vector<gr::Context::PlatformType>& renderers, const ContextFactory& factory) :
	m_window(nullptr),
	m_context(nullptr),
	m_selectedRenderer(gr::Context::PLATFORM_GLES1),
	m_x11Window(0),
	m_destroyed(false)
{
	// A finger must not also click.
	SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
	// The click that brings the focus is the player's first press, not a click to be dropped.
	SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
	// Under X11 GLX first: Mesa's GLX hands the server each frame in shared memory, where its EGL on X11
	// writes the whole picture down the socket. EGL where GLX gives no context (a server without it), which
	// SDL decides when its video starts; SDL itself takes EGL for ES 1.1. Other video drivers have one way.
	for (int attempt = 0; attempt < 2 && !m_context; ++attempt)
	{
		SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, attempt == 0 ? "0" : "1");
		if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
			lang::throwError(gr::GraphicsException(lang::Format("SDL video: {0}", SDL_GetError())));
		const char* driver = SDL_GetCurrentVideoDriver();
		const bool lastWay = attempt == 1 || !driver || std::string(driver) != "x11";
		makeContext(title, width, height, bits, depth, renderers, factory, lastWay);
		if (!m_context && !lastWay)
			SDL_QuitSubSystem(SDL_INIT_VIDEO);
		if (lastWay)
			break;
	}
	if (!m_context)
	{
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		lang::throwError(lang::Exception(lang::Format("No renderer was chosen")));
	}
	if (SDL_GL_MakeCurrent(m_window, m_context) != 0)
	{
		const std::string error = SDL_GetError();
		SDL_GL_DeleteContext(m_context);
		SDL_DestroyWindow(m_window);
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		lang::throwError(gr::GraphicsException(lang::Format("Cannot make the window's context current: {0}", error)));
	}
	EAGLBackbufferFrameBuffer = 0;
	// The loop paces itself by sleeping; a swap that also waited for the display would halve the rate
	// whenever the two fall out of step. Drivers that take no interval answer with an error, ignored.
	SDL_GL_SetSwapInterval(0);

	watchForDestruction();

	// On a scaled desktop the window is made smaller, so the drawable keeps the size asked for.
	const int dw = drawableWidth();
	if (dw > 0 && dw != width)
	{
		const float scale = contentScale();
		SDL_SetWindowSize(m_window, static_cast<int>(width / scale + 0.5f), static_cast<int>(height / scale + 0.5f));
	}
}

void LinuxGLView::makeContext(const std::string& title, int width, int height, int bits, bool depth,
	const std::vector<gr::Context::PlatformType>& renderers, const ContextFactory& factory, bool tell)
{
	const ContextFactory make = factory ? factory : ContextFactory(&createContext);
	for (gr::Context::PlatformType renderer : renderers)
	{
		if (renderer != gr::Context::PLATFORM_GLES1 && renderer != gr::Context::PLATFORM_GLES2)
			continue;
		setAttributes(renderer, bits, depth);
		// A fresh window per try: the pixel format is fixed when the window is made.
		m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
			SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
		if (m_window)
			m_context = make(m_window, renderer);
		if (m_context)
		{
			m_selectedRenderer = renderer;
			return;
		}
		if (tell)
			lang::Debug::printf("Renderer %d not available: %s\n", static_cast<int>(renderer), SDL_GetError());
		if (m_window)
			SDL_DestroyWindow(m_window);
		m_window = nullptr;
	}
}

LinuxGLView::~LinuxGLView()
{
	if (SDL_GL_GetCurrentContext() == m_context)
		SDL_GL_MakeCurrent(m_window, nullptr);
	SDL_GL_DeleteContext(m_context);
	SDL_DestroyWindow(m_window);
#if defined(SDL_VIDEO_DRIVER_X11)
	if (s_watched == this)
	{
		// The answers to the requests on a window that is gone arrive here, while they are still ours to drop.
		const XSyncCall sync = xlibCall<XSyncCall>("XSync");
		if (sync && m_x11Display)
			sync(static_cast<Display*>(m_x11Display), False);
		const XSetErrorHandlerCall setHandler = xlibCall<XSetErrorHandlerCall>("XSetErrorHandler");
		const XErrorHandlerCall current = setHandler ? setHandler(s_previousHandler) : nullptr;
		// Someone else's handler came after ours: it stays.
		if (setHandler && current != &onXError)
			setHandler(current);
		s_watched = nullptr;
		s_previousHandler = nullptr;
	}
#endif
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void LinuxGLView::watchForDestruction()
{
	m_x11Window = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
	Display* display = nullptr;
	Window window = 0;
	if (s_watched || !x11WindowOf(m_window, display, window))
		return;
	const XSetErrorHandlerCall setHandler = xlibCall<XSetErrorHandlerCall>("XSetErrorHandler");
	if (!setHandler)
		return;
	m_x11Window = static_cast<unsigned long>(window);
	m_x11Display = display;
	s_watched = this;
	s_previousHandler = setHandler(&onXError);
	// The window's own X events, among them its destruction.
	SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

bool LinuxGLView::isDestroyedBy(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
	if (event.type == SDL_SYSWMEVENT && event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11 && m_x11Window &&
		event.syswm.msg->msg.x11.event.type == DestroyNotify && event.syswm.msg->msg.x11.event.xdestroywindow.window == m_x11Window)
		markDestroyed();
#else
	(void)event;
#endif
	return m_destroyed;
}

bool LinuxGLView::isStateChange(const SDL_Event& event) const
{
#if defined(SDL_VIDEO_DRIVER_X11)
	if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11 || !m_x11Window)
		return false;
	const XEvent& x = event.syswm.msg->msg.x11.event;
	if (x.type != PropertyNotify || x.xproperty.window != m_x11Window)
		return false;
	static const auto internAtom = xlibCall<XInternAtomCall>("XInternAtom");
	return internAtom && x.xproperty.atom == internAtom(x.xproperty.display, "_NET_WM_STATE", True);
#else
	(void)event;
	return false;
#endif
}

bool LinuxGLView::isGone()
{
#if defined(SDL_VIDEO_DRIVER_X11)
	// A window that is gone answers with an error, which marks it (onXError).
	static const auto getAttributes = xlibCall<XGetWindowAttributesCall>("XGetWindowAttributes");
	XWindowAttributes attributes;
	if (!m_destroyed && m_x11Window && m_x11Display && getAttributes &&
		!getAttributes(static_cast<Display*>(m_x11Display), m_x11Window, &attributes))
		markDestroyed();
#endif
	return m_destroyed;
}

unsigned LinuxGLView::windowID() const
{
	return SDL_GetWindowID(m_window);
}

void LinuxGLView::show()
{
	if (m_shown)
		return;
	m_shown = true;
	// On X11 this returns once the window is mapped, so a swap after it is seen.
	SDL_ShowWindow(m_window);
	SDL_RaiseWindow(m_window);
	if (m_maximiseWhenShown)
		SDL_MaximizeWindow(m_window);
}

void LinuxGLView::limitSize(int minWidth, int minHeight, bool landscape, bool portrait)
{
	const float scale = contentScale() > 0.f ? contentScale() : 1.f;
	SDL_SetWindowMinimumSize(m_window, std::max(1, static_cast<int>(minWidth / scale + 0.5f)),
		std::max(1, static_cast<int>(minHeight / scale + 0.5f)));
#if defined(SDL_VIDEO_DRIVER_X11)
	// SDL has no word for the shape; the window manager hears it in the size hints SDL has just written.
	if (landscape == portrait || !m_x11Window || !m_x11Display)
		return;
	const XGetWMNormalHintsCall getHints = xlibCall<XGetWMNormalHintsCall>("XGetWMNormalHints");
	const XSetWMNormalHintsCall setHints = xlibCall<XSetWMNormalHintsCall>("XSetWMNormalHints");
	const XFlushCall flush = xlibCall<XFlushCall>("XFlush");
	if (!getHints || !setHints)
		return;
	Display* display = static_cast<Display*>(m_x11Display);
	XSizeHints hints = {};
	long supplied = 0;
	getHints(display, m_x11Window, &hints, &supplied);
	hints.flags |= PAspect;
	// Width over height: from square to very wide, or from very tall to square.
	hints.min_aspect.x = 1;
	hints.min_aspect.y = landscape ? 1 : 100;
	hints.max_aspect.x = landscape ? 100 : 1;
	hints.max_aspect.y = 1;
	setHints(display, m_x11Window, &hints);
	if (flush)
		flush(display);
#else
	(void)landscape;
	(void)portrait;
#endif
}

void LinuxGLView::takeFocus()
{
	// Drivers without a keyboard focus of their own answer with an error, ignored.
	SDL_SetWindowInputFocus(m_window);
}

void LinuxGLView::present()
{
	if (m_destroyed)
		return;
#if defined(SDL_VIDEO_DRIVER_X11)
	const bool behind = !m_shown && putFrameBehind(m_window);
#endif
	show();
	SDL_GL_SwapWindow(m_window);
#if defined(SDL_VIDEO_DRIVER_X11)
	// Kept until the game's second picture: a window manager may take the window down and up again
	// after the first swap (reparenting it), and without a background it would then be black until the
	// game draws again, which a game resting for its intro video does not do for seconds.
	if (behind)
		m_frameBehind = true;
	else if (m_frameBehind)
	{
		clearBackground(m_window);
		m_frameBehind = false;
	}
#endif
}

int LinuxGLView::drawableWidth() const
{
	int w = 0, h = 0;
	SDL_GL_GetDrawableSize(m_window, &w, &h);
	return w;
}

int LinuxGLView::drawableHeight() const
{
	int w = 0, h = 0;
	SDL_GL_GetDrawableSize(m_window, &w, &h);
	return h;
}

float LinuxGLView::contentScale() const
{
	int w = 0, h = 0;
	SDL_GetWindowSize(m_window, &w, &h);
	return w > 0 ? static_cast<float>(drawableWidth()) / static_cast<float>(w) : 1.f;
}

bool LinuxGLView::windowManaged() const
{
#if defined(SDL_VIDEO_DRIVER_X11)
	Display* display = nullptr;
	Window window = 0;
	const auto internAtom = xlibCall<XInternAtomCall>("XInternAtom");
	const auto getProperty = xlibCall<XGetWindowPropertyCall>("XGetWindowProperty");
	const auto free = xlibCall<XFreeCall>("XFree");
	if (!internAtom || !getProperty || !free || !x11WindowOf(m_window, display, window))
		return true;
	// A window manager names itself on the root window.
	Atom type = None;
	int format = 0;
	unsigned long items = 0, after = 0;
	unsigned char* data = nullptr;
	const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
	const bool named = getProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
						   &after, &data) == Success && data && items == 1;
	if (data)
		free(data);
	return named;
#else
	return true;
#endif
}

void LinuxGLView::setFullscreen(bool fullscreen)
{
	if (fullscreen == isFullscreen())
		return;
	// SDL asks the window manager, and takes the display's size as the window's at once: with none to
	// grant it the window kept its size while the game was laid out for the display's. Without one the
	// window covers the display itself, and the game follows the sizes it really takes.
	if (m_ownFullscreen || (fullscreen && !windowManaged()))
	{
		if (fullscreen)
		{
			SDL_Rect bounds;
			const int index = SDL_GetWindowDisplayIndex(m_window);
			if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0)
				return;
			SDL_GetWindowPosition(m_window, &m_windowedX, &m_windowedY);
			SDL_GetWindowSize(m_window, &m_windowedWidth, &m_windowedHeight);
			m_ownFullscreen = true;
			SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
			SDL_SetWindowSize(m_window, bounds.w, bounds.h);
		}
		else
		{
			m_ownFullscreen = false;
			SDL_SetWindowSize(m_window, m_windowedWidth, m_windowedHeight);
			SDL_SetWindowPosition(m_window, m_windowedX, m_windowedY);
		}
		SDL_RaiseWindow(m_window);
		return;
	}
	SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool LinuxGLView::isFullscreen() const
{
	return m_ownFullscreen || (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void LinuxGLView::maximise()
{
	// Some window managers read no state a window is mapped with: they are asked once it is shown.
	if (!m_shown)
		m_maximiseWhenShown = true;
	else
		SDL_MaximizeWindow(m_window);
}

bool LinuxGLView::isMaximised() const
{
	if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED)
		return true;
#if defined(SDL_VIDEO_DRIVER_X11)
	// SDL misses a maximise that a window manager also marks full screen (evilwm's own): the state is read here.
	Display* display = nullptr;
	Window window = 0;
	const auto internAtom = xlibCall<XInternAtomCall>("XInternAtom");
	const auto getProperty = xlibCall<XGetWindowPropertyCall>("XGetWindowProperty");
	const auto free = xlibCall<XFreeCall>("XFree");
	if (m_destroyed || !internAtom || !getProperty || !free || !x11WindowOf(m_window, display, window))
		return false;
	const Atom state = internAtom(display, "_NET_WM_STATE", True);
	const Atom vertical = internAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", True);
	const Atom horizontal = internAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", True);
	if (state == None || vertical == None || horizontal == None)
		return false;
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	if (getProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) != Success || !data)
		return false;
	bool v = false, h = false;
	if (type == XA_ATOM && format == 32)
	{
		const Atom* atoms = reinterpret_cast<const Atom*>(data);
		for (unsigned long i = 0; i < count; ++i)
		{
			v = v || atoms[i] == vertical;
			h = h || atoms[i] == horizontal;
		}
	}
	free(data);
	return v && h;
#else
	return false;
#endif
}

void LinuxGLView::setIcon(const void* rgba, int width, int height)
{
	SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
	if (!icon)
	{
		lang::Debug::printf("The window's icon cannot be set: %s\n", SDL_GetError());
		return;
	}
	SDL_SetWindowIcon(m_window, icon);
	SDL_FreeSurface(icon);
}

void LinuxGLView::setGrab(bool grab)
{
	SDL_SetWindowGrab(m_window, grab ? SDL_TRUE : SDL_FALSE);
}

bool LinuxGLView::isGrabbed() const
{
	return SDL_GetWindowGrab(m_window) == SDL_TRUE;
}

void LinuxGLView::warpMouse(int x, int y)
{
	const float scale = contentScale();
	SDL_WarpMouseInWindow(m_window, static_cast<int>((x + m_surfaceLeft) / scale), static_cast<int>((y + m_surfaceTop) / scale));
}

int LinuxGLView::showMessageBox(const std::string& title, const std::string& message, const std::vector<std::string>& buttons)
{
	std::vector<SDL_MessageBoxButtonData> data;
	for (size_t i = 0; i < buttons.size(); ++i)
		data.push_back({0, static_cast<int>(i), buttons[i].c_str()});
	const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, m_window, title.c_str(), message.c_str(),
		static_cast<int>(data.size()), data.empty() ? nullptr : data.data(), nullptr};
	int pressed = -1;
	if (SDL_ShowMessageBox(&box, &pressed) != 0)
		return -1;
	return pressed;
}

void LinuxGLView::screenPosition(int& x, int& y) const
{
	SDL_GetWindowPosition(m_window, &x, &y);
#if defined(SDL_VIDEO_DRIVER_X11)
	// SDL's place is the last one it heard of, which a window manager's frame (its border, a move)
	// leaves behind: the server knows where the window is now.
	Display* display = nullptr;
	Window window = 0;
	static const auto translate = xlibCall<XTranslateCoordinatesCall>("XTranslateCoordinates");
	Window child = 0;
	int rootX = 0, rootY = 0;
	if (!m_destroyed && translate && x11WindowOf(m_window, display, window) &&
		translate(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child))
	{
		x = rootX;
		y = rootY;
	}
#endif
}

namespace
{
// What accented Latin letters (U+00C0 to U+017F) are without their accents; null: not a letter.
const char* const kLatinLetters[] = {
	"A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", // U+00C0
	"D", "N", "O", "O", "O", "O", "O", nullptr, "O", "U", "U", "U", "U", "Y", "TH", "ss", // U+00D0
	"a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i", // U+00E0
	"d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "y", // U+00F0
	"A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d", // U+0100
	"D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g", // U+0110
	"G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i", // U+0120
	"I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L", // U+0130
	"l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o", // U+0140
	"O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s", // U+0150
	"S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u", // U+0160
	"U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s", // U+0170
};
}

std::string LinuxGLView::windowClassOf(const std::string& name)
{
	// WM_CLASS is a Latin-1 property, which desktops read as ASCII: the name's UTF-8 bytes there read
	// as other letters. Accented Latin letters lose their accents; any other character is its code
	// point ("u20ac" for the euro sign), so that names stay apart; a byte that is no UTF-8 is "_".
	std::string out;
	static const char* const hex = "0123456789abcdef";
	for (size_t i = 0; i < name.size();)
	{
		const unsigned char c = static_cast<unsigned char>(name[i]);
		if (c < 0x80)
		{
			out += static_cast<char>(c);
			++i;
			continue;
		}
		const int more = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
		unsigned long code = c & (0x3f >> more);
		bool whole = more > 0 && i + more < name.size();
		for (int k = 1; whole && k <= more; ++k)
		{
			const unsigned char next = static_cast<unsigned char>(name[i + k]);
			whole = (next >> 6) == 2;
			code = (code << 6) | (next & 0x3f);
		}
		if (!whole)
		{
			out += '_';
			++i;
			continue;
		}
		i += more + 1;
		if (code >= 0xc0 && code < 0x180 && kLatinLetters[code - 0xc0])
			out += kLatinLetters[code - 0xc0];
		else
		{
			std::string digits;
			for (unsigned long v = code; v; v >>= 4)
				digits.insert(digits.begin(), hex[v & 15]);
			while (digits.size() < 4)
				digits.insert(digits.begin(), '0');
			out += "u" + digits;
		}
	}
	return out;
}

void LinuxGLView::setWindowClass(const std::string& name)
{
#if defined(SDL_VIDEO_DRIVER_X11)
	Display* display = nullptr;
	Window window = 0;
	const auto setClass = xlibCall<XSetClassHintCall>("XSetClassHint");
	if (!setClass || !x11WindowOf(m_window, display, window))
		return;
	const std::string ascii = windowClassOf(name);
	XClassHint hint;
	hint.res_name = const_cast<char*>(ascii.c_str());
	hint.res_class = const_cast<char*>(ascii.c_str());
	setClass(display, window, &hint);
#else
	(void)name;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace
{
// The first viewable window of the class under top, the window managers' frames in between.
Window windowOfClass(Display* display, Window top, const std::string& name, int depth)
{
	static const auto queryTree = xlibCall<XQueryTreeCall>("XQueryTree");
	static const auto getClass = xlibCall<XGetClassHintCall>("XGetClassHint");
	static const auto getAttributes = xlibCall<XGetWindowAttributesCall>("XGetWindowAttributes");
	static const auto free = xlibCall<XFreeCall>("XFree");
	Window root = 0, parent = 0, *children = nullptr;
	unsigned count = 0;
	if (depth > 3 || !queryTree(display, top, &root, &parent, &children, &count))
		return 0;
	Window found = 0;
	for (unsigned i = 0; i < count && !found; ++i)
	{
		XWindowAttributes attributes;
		if (!getAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
			continue;
		XClassHint hint = {nullptr, nullptr};
		if (getClass(display, children[i], &hint))
		{
			if (hint.res_class && name == hint.res_class)
				found = children[i];
			if (hint.res_name)
				free(hint.res_name);
			if (hint.res_class)
				free(hint.res_class);
		}
		if (!found)
			found = windowOfClass(display, children[i], name, depth + 1);
	}
	if (children)
		free(children);
	return found;
}
}
#endif

bool LinuxGLView::bringForward(const std::string& name)
{
#if defined(SDL_VIDEO_DRIVER_X11)
	const auto open = xlibCall<XOpenDisplayCall>("XOpenDisplay");
	const auto close = xlibCall<XCloseDisplayCall>("XCloseDisplay");
	const auto internAtom = xlibCall<XInternAtomCall>("XInternAtom");
	const auto getProperty = xlibCall<XGetWindowPropertyCall>("XGetWindowProperty");
	const auto sendEvent = xlibCall<XSendEventCall>("XSendEvent");
	const auto raise = xlibCall<XRaiseWindowCall>("XRaiseWindow");
	const auto setFocus = xlibCall<XSetInputFocusCall>("XSetInputFocus");
	const auto free = xlibCall<XFreeCall>("XFree");
	if (!open || !close || !internAtom || !getProperty || !sendEvent || !raise || !setFocus || !free ||
		!xlibCall<XQueryTreeCall>("XQueryTree") || !xlibCall<XGetClassHintCall>("XGetClassHint"))
		return false;
	Display* display = open(nullptr);
	if (!display)
		return false;
	const Window root = DefaultRootWindow(display);
	const Window window = windowOfClass(display, root, windowClassOf(name), 0);
	if (window)
	{
		// A window manager names itself on the root window; it is asked, as a pager would, to activate the
		// window. Without one the window is raised and focused here, as nothing else would.
		Atom type = None;
		int format = 0;
		unsigned long items = 0, after = 0;
		unsigned char* data = nullptr;
		const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
		const bool managed = getProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
			data && items == 1;
		if (data)
			free(data);
		if (managed)
		{
			XEvent e = {};
			e.xclient.type = ClientMessage;
			e.xclient.window = window;
			e.xclient.message_type = internAtom(display, "_NET_ACTIVE_WINDOW", False);
			e.xclient.format = 32;
			e.xclient.data.l[0] = 2;
			e.xclient.data.l[1] = CurrentTime;
			sendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
		}
		else
		{
			raise(display, window);
			setFocus(display, window, RevertToParent, CurrentTime);
		}
	}
	close(display);
	return window != 0;
#else
	(void)name;
	return false;
#endif
}

unsigned long LinuxGLView::x11Window() const
{
	if (m_x11Window)
		return m_x11Window;
#if defined(SDL_VIDEO_DRIVER_X11)
	Display* display = nullptr;
	Window window = 0;
	if (x11WindowOf(m_window, display, window))
		return static_cast<unsigned long>(window);
#endif
	return 0;
}
}
