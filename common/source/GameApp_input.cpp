// Keys, wheel and pinch zoom of the game application.
#include "GameApp.h"
#include <cfloat>
#include <cmath>

namespace
{
// Keeps zoom within 0.01 to 100; a NaN comes out as 0.01, since both comparisons fail.
float clampZoom(float z)
{
	return std::min(100.f, std::max(0.01f, z));
}
}

void GameApp::keyDown(KeyType key)
{
	// Edge flag, published and cleared by publishKeys once per frame.
	m_keyPressed[key] = true;
	// A tap, or the back or menu key, while a video covers the game skips it, as a player expects of
	// an intro; the press stays for the game's first frame after it.
	if (m_gameLua && (key == KEY_LBUTTON || key == KEY_BACK || key == KEY_MENU))
		m_gameLua->skipVideo();
}

void GameApp::keyUp(KeyType key)
{
	m_keyReleased[key] = true;
}

void GameApp::mouseMove(int x, int y)
{
	if (!m_gameLua)
		return;
	lua::LuaTable cursor = m_gameLua->getTable("cursor");
	cursor.setNumber("x", static_cast<float>(x));
	cursor.setNumber("y", static_cast<float>(y));
}

void GameApp::easeZoom(float dt)
{
	// Runs only while an ease is active; the negated comparison also stops on NaN time.
	if (!m_smoothZooming || !(m_zoomEaseTime > -1.f))
		return;
	m_zoomEaseTime += dt;
	// Cubic ease-out: t goes from -1 to 0, so the factor t³+1 goes from 0 to 1. Halfway, t = -0.5
	// gives 0.875 of the way from start to target.
	const float t = m_zoomEaseTime / m_zoomEaseDuration - 1.f;
	m_zoom = (t * t * t + 1.f) * (m_zoomEaseTarget - m_zoomEaseStart) + m_zoomEaseStart;
	// Past its duration the ease snaps to the target and goes idle.
	if (m_zoomEaseTime > m_zoomEaseDuration)
	{
		m_zoomEaseTime = -1.f;
		m_zoom = m_zoomEaseTarget;
	}
	m_zoom = clampZoom(m_zoom);
}

void GameApp::pinch()
{
	const std::vector<framework::TouchEvent>& t = touches();
	if (t.size() == 2)
	{
		const float dx = static_cast<float>(t[0].x) - static_cast<float>(t[1].x);
		const float dy = static_cast<float>(t[0].y) - static_cast<float>(t[1].y);
		const float distance = std::sqrt(dx * dx + dy * dy);
		// The first two-finger frame records the finger distance and the current world scale as
		// the baseline.
		if (!m_zooming)
		{
			m_zooming = true;
			m_pinchStartDistance = distance;
			m_pinchStartZoom = m_worldScale;
			m_zoom = m_worldScale;
		}
		// Guards the division; a zero or infinite start distance leaves zoom unchanged. Fingers
		// going from 100 to 150 pixels apart at scale 1 give zoom 1.5.
		if (m_pinchStartDistance > FLT_MIN && m_pinchStartDistance < FLT_MAX)
		{
			m_lastZoom = m_zoom;
			m_zoom = m_pinchStartZoom * (distance / m_pinchStartDistance);
		}
	}
	else if (m_zooming)
	{
		m_zooming = false;
		m_lastZoom = m_zoom;
	}
}

void GameApp::publishKeys()
{
	// Only these keys are published each frame; the rest keep the false the constructor set.
	static const KeyType keys[] = {KEY_LBUTTON, KEY_BACK, KEY_MENU, KEY_VOLUME_UP, KEY_VOLUME_DOWN};
	lua::LuaTable pressed = m_gameLua->getTable("keyPressed");
	lua::LuaTable released = m_gameLua->getTable("keyReleased");
	lua::LuaTable hold = m_gameLua->getTable("keyHold");
	for (KeyType k : keys)
	{
		const char* name = toString(k);
		pressed.setBoolean(name, m_keyPressed[k]);
		released.setBoolean(name, m_keyReleased[k]);
		hold.setBoolean(name, isKeyDown(k));
		m_keyPressed[k] = false;
		m_keyReleased[k] = false;
	}
}

void GameApp::volumeKey(const char* name, float step)
{
	if (!m_gameLua->getTable("keyPressed").getBoolean(name))
		return;
	float v = m_luaResources->getMasterVolume() + step;
	// Clamps to 0..1 and turns NaN into 0: from 0.95 up gives 1, from 0.05 down gives 0.
	v = v >= 0.f ? std::min(1.f, v) : 0.f;
	m_luaResources->setMasterVolume(v);
	if (m_gameLua->isTable("settings"))
		m_gameLua->getTable("settings").setNumber("volume", v);
}

void GameApp::mouseWheel(int delta)
{
	m_wheelEvent = true;
	m_wheelSeen = false;
	if (m_gameLua->isBoolean("g_usingGestureControls") && m_gameLua->getBoolean("g_usingGestureControls"))
		return;
	// Coarser steps above 1; shift scales them to 0.01 or 0.005 per notch.
	float step = m_zoom >= 1.f ? 0.2f : 0.1f;
	if (isKeyDown(KEY_SHIFT))
		step *= 0.05f;
	if (m_smoothZooming)
	{
		m_lastZoom = m_zoom;
		// A notch during a running ease in this zoom band moves the target by half a step and
		// retimes the rest: 0.2 s in, the new ease runs 0.8 s from the current zoom.
		if (m_zoomEaseTime > -1.f && m_zoom > 0.6f && m_zoom < m_maxWheelZoom)
		{
			m_zoomEaseTarget = clampZoom(m_zoomEaseTarget + step * 0.5f * static_cast<float>(delta));
			m_zoomEaseStart = m_zoom;
			m_zoomEaseDuration = 1.f - m_zoomEaseTime;
			m_zoomEaseTime = 0.f;
		}
		else
		{
			m_zoomEaseTarget = clampZoom(m_zoom + step * static_cast<float>(delta));
			m_zoomEaseStart = m_zoom;
			m_zoomEaseTime = 0.f;
			m_zoomEaseDuration = 0.5f;
		}
	}
	else if (!isKeyDown(KEY_CONTROL))
	{
		m_lastZoom = m_zoom;
		m_zoom += step * static_cast<float>(delta);
	}
	lua::LuaTable cursor = m_gameLua->getTable("cursor");
	cursor.setNumber("wheel", static_cast<float>(delta));
	cursor.setBoolean("wheelTriggered", true);
}
