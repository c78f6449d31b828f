-- Music loops on track 0; effects go to track 1, where the engine lets 4 sound at once, and the
-- end of a level to track 3.
-- Effects follow the shot: its launch, its hits (louder the harder), a destroyed target and
-- the end of the level. Hits count once a shot has been launched (live), so the level settling
-- after a (re)start stays quiet.
local math, ipairs, res = _G.math, _G.ipairs, _G.res
local demo = demo
local sound = demo.sound
sound.ok, sound.live, sound.lastHit = false, false, -1

function sound.start()
	res.createAudioOutput(2, 16, 44100)
	res.createAudio(audioPath .. "/music.mp3", "music")
	for _, name in ipairs({"pop", "hit", "break", "whoosh", "lose", "jingle1", "jingle2", "jingle3"}) do
		res.createAudio(audioPath .. "/" .. name .. ".wav", name, false)
	end
	res.createCompositeAudio("jingle", {"jingle1", "jingle2", "jingle3"})
	res.startAudioOutput()
	res.playAudio("music", 0.5, true, 0)
	sound.ok = true
end

function sound.effect(name, volume, track)
	if sound.ok then
		res.playAudio(name, math.max(0, math.min(1, volume)), false, track or 1)
	end
end

-- A hit of the given impact; hits closer together than 60 ms sound once.
function sound.hit(impact)
	if sound.live and impact >= 1 and demo.time - sound.lastHit >= 0.06 then
		sound.lastHit = demo.time
		sound.effect("hit", 0.2 + impact / 10)
	end
end

demo.loaded.sound = true
