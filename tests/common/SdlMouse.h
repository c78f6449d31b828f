#ifndef TESTS_COMMON_SDLMOUSE_H
#define TESTS_COMMON_SDLMOUSE_H

#include <SDL.h>

// A left-button press or release at x, y of the window, as SDL reports one.
inline void pushMouseButton(bool down, int x, int y)
{
	SDL_Event e = {};
	e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
	e.button.button = SDL_BUTTON_LEFT;
	e.button.x = x;
	e.button.y = y;
	SDL_PushEvent(&e);
}

// A move to x, y with the left button held.
inline void pushMotion(int x, int y)
{
	SDL_Event e = {};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = x;
	e.motion.y = y;
	e.motion.state = SDL_BUTTON_LMASK;
	SDL_PushEvent(&e);
}

#endif
