/*
 * Wraps the audio side of Resources for Lua: creating output and input from channel, bit and rate
 * settings, loading clips and composing them, playing, stopping and querying by id or handle, and
 * track and master volume. Calls that name an unknown clip still go through to Resources and then
 * report the id through tellMissingSound.
 */
#include <game/LuaResources.h>
#include <audio/AudioClip.h>
#include <audio/AudioOutput.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <lua/LuaStackRestore.h>
#include <vector>

namespace game
{
void LuaResources::createAudioOutput(int channels, int bitsPerSample, int samplesPerSecond)
{
	m_resources.createAudioOutput(audio::AudioConfiguration{channels, bitsPerSample, samplesPerSecond});
}

void LuaResources::createAudioInput(int channels, int bitsPerSample, int samplesPerSecond)
{
	m_resources.createAudioInput(audio::AudioConfiguration{channels, bitsPerSample, samplesPerSecond});
}

int LuaResources::createAudio(lua::LuaState* state)
{
	const int count = state->top();
	lua::checkArgumentCount(count, 2, 3);
	const std::string file = state->toString(1);
	const std::string id = state->toString(2);
	// Two arguments mean streaming; a third argument chooses it explicitly.
	const bool stream = count == 2 ? true : state->toBoolean(3);
	m_resources.createAudio(file, id, stream);
	return 0;
}

void LuaResources::createCompositeAudio(const std::string& id, const lua::LuaTable& ids)
{
	std::vector<lang::Ptr<audio::AudioClip>> clips;
	lua_State* lua = getState()->getLua();
	// Created before anything is pushed; the loop's break leaves both the table and its last entry
	// on the stack.
	lua::LuaStackRestore restore(lua);
	lua::LuaState::pushTable(lua, &ids);
	// Entries 1, 2, ... up to the first that is not a string; a number is not a clip id.
	for (int i = 1;; ++i)
	{
		lua_rawgeti(lua, -1, i);
		if (lua_type(lua, -1) != LUA_TSTRING)
			break;
		// An unknown id is reported and left out, so the composite holds only the clips found,
		// possibly none.
		if (audio::AudioClip* clip = m_resources.getAudioClip(lua_tostring(lua, -1)))
			clips.push_back(clip);
		else
			tellMissingSound("res.createCompositeAudio", lua_tostring(lua, -1), "the composite goes without it");
		lua_pop(lua, 1);
	}
	m_resources.createCompositeAudio(id, clips);
}

int LuaResources::playAudio(lua::LuaState* state)
{
	const int count = state->top();
	lua::checkArgumentCount(count, 1, 4);
	const std::string id = state->toString(1);
	// The defaults are volume 1, no loop and track 0.
	const float volume = count >= 2 ? state->toNumber(2) : 1.f;
	const bool loop = count >= 3 ? state->toBoolean(3) : false;
	int track = 0;
	if (count >= 4)
	{
		state->toNumber(4);
		track = lua::detail::numberToInt(lua_tonumber(state->getLua(), 4));
	}
	const int handle = m_resources.playAudio(id, volume, loop, track);
	// A negative handle for a known clip is a refusal, not a missing sound, so only unknown ids
	// are reported.
	if (handle < 0 && !m_resources.getAudioClip(id))
		tellMissingSound("res.playAudio", id, "it returns -1");
	lua_pushnumber(state->getLua(), handle);
	return 1;
}

void LuaResources::stopAudio(const std::string& id)
{
	m_resources.stopAudio(id);
	// Checked after the stop: an unknown id stops nothing and is reported.
	if (!m_resources.getAudioClip(id))
		tellMissingSound("res.stopAudio", id, "nothing is stopped");
}

void LuaResources::tellMissingSound(const char* operation, const std::string& id, const char* instead)
{
	tellMissing(operation, id, "no sound is named \"" + id + "\"; " + instead);
}

void LuaResources::stopAllAudio()
{
	m_resources.stopAllAudio();
}

int LuaResources::isAudioPlaying(lua::LuaState* state)
{
	lua::checkArgumentCount(state->top(), 1, 1);
	lua_State* lua = state->getLua();
	bool playing = false;
	// The interpreter's own types: a numeric string stays a clip id.
	if (lua_type(lua, 1) == LUA_TNUMBER)
		playing = m_resources.isAudioPlaying(lua::detail::numberToInt(lua_tonumber(lua, 1)));
	else if (lua_type(lua, 1) == LUA_TSTRING)
	{
		const std::string id = lua_tostring(lua, 1);
		playing = m_resources.isAudioPlaying(id);
		if (!m_resources.getAudioClip(id))
			tellMissingSound("res.isAudioPlaying", id, "it answers false");
	}
	state->pushBoolean(playing);
	return 1;
}

void LuaResources::startAudioOutput()
{
	m_resources.startAudioOutput();
}

void LuaResources::stopAudioOutput()
{
	m_resources.stopAudioOutput();
}

void LuaResources::startAudioInput()
{
	m_resources.startAudioInput();
}

void LuaResources::stopAudioInput()
{
	m_resources.stopAudioInput();
}

void LuaResources::setMasterVolume(float volume)
{
	m_resources.setMasterVolume(volume);
}

void LuaResources::setTrackVolume(float volume, int track)
{
	// Without an output the call is ignored, and getTrackVolume answers 0.
	if (audio::AudioOutput* output = m_resources.getAudioOutput())
		output->setTrackVolume(volume, track);
}

float LuaResources::getTrackVolume(int track)
{
	audio::AudioOutput* output = m_resources.getAudioOutput();
	return output ? output->getTrackVolume(track) : 0.f;
}
}
