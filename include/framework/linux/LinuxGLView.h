#ifndef FRAMEWORK_LINUX_LINUXGLVIEW_H
#define FRAMEWORK_LINUX_LINUXGLVIEW_H

#include <gr/Context.h>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace framework
{
/**
 * The one window the game draws in: an SDL2 window with an OpenGL ES
 * context, chosen from the configuration's renderer list. The on-screen
 * frame buffer is the window's own (name 0).
 */
class LinuxGLView
{
public:
	/**
	 * Makes the context for the renderer being tried (0: ES 1.1, 1: ES 2.0),
	 * its attributes already set; null when that API is not available.
	 */
	typedef std::function<void*(SDL_Window* window, int renderer)> ContextFactory;

	/**
	 * Opens a hidden, resizable window whose drawable is width x height.
	 * bits 32 asks 8-bit RGBA, anything else 5/6/5 (as minimums); depth adds
	 * a 16-bit depth buffer. Throws lang::Exception "No renderer was chosen"
	 * when no entry of the list gives a context.
	 */
	LinuxGLView(const std::string& title, int width, int height, int bits, bool depth,
		const std::vector<gr::Context::PlatformType>& renderers, const ContextFactory& factory = ContextFactory());
	~LinuxGLView();

	LinuxGLView(const LinuxGLView&) = delete;
	LinuxGLView& operator=(const LinuxGLView&) = delete;

	SDL_Window* window() const { return m_window; }
	unsigned windowID() const;
	gr::Context::PlatformType selectedRenderer() const { return m_selectedRenderer; }

	/** Maps the window and raises it; nothing once shown. */
	void show();
	bool isShown() const { return m_shown; }
	/** Asks for the keyboard focus. */
	void takeFocus();
	/** Swaps the window's buffers; a window not shown yet is shown first, so that it opens on this picture. */
	void present();
	/**
	 * The sizes a window manager may give the window: at least minWidth x minHeight drawable pixels, and
	 * kept landscape (or portrait) when the game takes only that shape.
	 */
	void limitSize(int minWidth, int minHeight, bool landscape, bool portrait);

	int drawableWidth() const;
	int drawableHeight() const;
	/** Drawable pixels per window unit. */
	float contentScale() const;

	/**
	 * Full screen through the window manager; without one (X11 with none running) the window itself
	 * covers its display, and is put back where it was.
	 */
	void setFullscreen(bool fullscreen);
	bool isFullscreen() const;
	/** Asks the window manager to maximise the window (one not shown yet: once it is shown). */
	void maximise();
	bool isMaximised() const;
	/** The window's icon: width x height RGBA pixels, rows from the top. */
	void setIcon(const void* rgba, int width, int height);
	void setGrab(bool grab);
	bool isGrabbed() const;
	/** x and y in the game's surface pixels. */
	void warpMouse(int x, int y);
	/** Where the game's surface starts in the drawable (a letterbox's bars), in drawable pixels. */
	void setSurfaceOrigin(int left, int top)
	{
		m_surfaceLeft = left;
		m_surfaceTop = top;
	}
	int surfaceLeft() const { return m_surfaceLeft; }
	int surfaceTop() const { return m_surfaceTop; }

	/** A modal message box over the window; the index of the button pressed, or -1. */
	int showMessageBox(const std::string& title, const std::string& message, const std::vector<std::string>& buttons);
	/** The window's top-left on the screen. */
	void screenPosition(int& x, int& y) const;
	/**
	 * Names the window's class (X11's WM_CLASS, as desktops group and match windows) before it is
	 * shown: windowClassOf(name).
	 */
	void setWindowClass(const std::string& name);
	/** A name as a window class: in ASCII, which the property carries (accents dropped, other characters as "u20ac"). */
	static std::string windowClassOf(const std::string& name);
	/**
	 * Brings the window of the class named so (setWindowClass) on this display forward and gives it
	 * the focus: another process's, as a second copy of a game shows its running one. False when
	 * there is none (or no X11).
	 */
	static bool bringForward(const std::string& name);
	/** The window's X11 id, for drawing another toolkit's picture into it; 0 on other video drivers. */
	unsigned long x11Window() const;

	/**
	 * Whether the window has been destroyed by something else (an X11 client, a failing window
	 * manager), seen in this event or earlier. From then on nothing is drawn into it.
	 */
	bool isDestroyedBy(const SDL_Event& event);
	bool isDestroyed() const { return m_destroyed; }
	/** The window manager changed the window's state (maximised, full screen...) in this event. */
	bool isStateChange(const SDL_Event& event) const;
	/**
	 * Asks the window system whether the window is still there, before a frame draws into it: the
	 * GL driver asks the window's size when a frame begins and, on a window that is gone, goes on
	 * with a size it never got. The answer comes at once, before any event that tells of it.
	 */
	bool isGone();
	/** Its requests answer that it is gone. */
	void markDestroyed() { m_destroyed = true; }

private:
	SDL_Window* m_window;
	void* m_context;
	gr::Context::PlatformType m_selectedRenderer;
	/** Set while the window is watched for its destruction (X11 only). */
	unsigned long m_x11Window;
	void* m_x11Display = nullptr;
	bool m_destroyed;
	bool m_shown = false;
	bool m_maximiseWhenShown = false;
	// The first picture is the window's X background until the next one is on the screen.
	bool m_frameBehind = false;
	int m_surfaceLeft = 0;
	int m_surfaceTop = 0;
	/** Full screen made by the window itself, and the place and size it had before (window units). */
	bool m_ownFullscreen = false;
	int m_windowedX = 0;
	int m_windowedY = 0;
	int m_windowedWidth = 0;
	int m_windowedHeight = 0;

	/** Whether a window manager runs on the window's display (always, off X11). */
	bool windowManaged() const;

	void watchForDestruction();
	/** Walks the renderer list until one gives a window and context; tell: says why each failed. */
	void makeContext(const std::string& title, int width, int height, int bits, bool depth,
		const std::vector<gr::Context::PlatformType>& renderers, const ContextFactory& factory, bool tell);
};
}

#endif
