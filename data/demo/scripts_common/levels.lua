-- The levels, in the order they are played after a win, and the player's progress through them:
-- the furthest level reached (by a win of the one before it) is kept in settings.lua. The later
-- levels come with the level pack the store sells; the first two are free.
local print, type, tostring, ipairs, math = _G.print, _G.type, _G.tostring, _G.ipairs, _G.math
local demo = demo
local levels, play, store = demo.levels, demo.play, demo.store

local list = {
	{name = "level1", title = "The tower"},
	{name = "level2", title = "The windmill"},
	{name = "level3", title = "The spring", pack = true},
	{name = "level4", title = "The gravity well", pack = true},
}
levels.list = list

-- The level of that name and its place in the order.
function levels.entry(name)
	for i, entry in ipairs(list) do
		if entry.name == name then
			return entry, i
		end
	end
end

-- DEMO_LEVEL=NAME starts on that level (for tests); an unknown name is said and left alone.
levels.chosen = false
do
	local chosen = _G.os and _G.os.getenv("DEMO_LEVEL")
	if chosen and chosen ~= "" then
		if levels.entry(chosen) then
			demo.level = chosen
			levels.chosen = true
		else
			print("demo: no level named " .. chosen .. ", starting on " .. demo.level)
		end
	end
end

-- Free, or in the pack and the pack is owned.
function levels.open(name)
	local entry = levels.entry(name)
	return not (entry and entry.pack) or store.owned()
end

-- The level after the one played (the first after the last).
function levels.nextName()
	local _, i = levels.entry(demo.level)
	return list[(i or 0) % #list + 1].name
end

function levels.reachedIndex()
	local _, i = levels.entry(type(settings) == "table" and settings.reached)
	return i or 1
end

local function noteReached(name)
	local _, i = levels.entry(name)
	if not i or type(settings) ~= "table" or i <= levels.reachedIndex() then
		return
	end
	settings.reached = name
	_G.pcall(savePersistentLuaFile, "settings.lua", "settings")
	print("demo: reached " .. name)
end

-- A player's start goes on at the furthest level reached that is open (DEMO_LEVEL keeps its
-- own); true when that is another level than the first. A name the save does not know is said
-- and left alone.
function levels.continueProgress()
	if levels.chosen or type(settings) ~= "table" then
		return false
	end
	local reached = settings.reached
	if reached == nil then
		return false
	end
	local _, i = levels.entry(reached)
	if not i then
		print("demo: settings.lua names no level " .. tostring(reached) .. ", starting on " .. demo.level)
		return false
	end
	while i > 1 and not levels.open(list[i].name) do
		i = i - 1
	end
	print("demo: going on at " .. list[i].name .. ", reached " .. reached)
	if list[i].name == demo.level then
		return false
	end
	demo.level = list[i].name
	return true
end

-- A level's best: the score of its best won game, 0 before one.
function levels.best(name)
	local best = type(highscores) == "table" and highscores[name]
	return type(best) == "number" and math.floor(best) or 0
end

-- A won level: the next one is reached; after the last one the game is finished.
function levels.won()
	if demo.level == list[#list].name then
		play.state = "finished"
		print("demo: game finished")
	else
		noteReached(levels.nextName())
	end
end

demo.loaded.levels = true
